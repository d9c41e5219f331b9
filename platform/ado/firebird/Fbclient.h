// The Firebird client library's functions as the Firebird driver calls them (its ISC API: plain C
// functions found by name, as libpq's are, whose descriptors name each parameter's type), taken
// from libfbclient.so.2 when the first Firebird database is opened. A program that opens none never
// loads the library, nor the engine it loads in turn for a database opened without a server. Before
// the first load, where FIREBIRD is not set, the process is given a configuration root of its own
// (FIREBIRD, in XDG_RUNTIME_DIR or /tmp, private to the user) whose firebird.conf takes in the
// system's and sets ServerMode = SuperClassic, so that programs share a local file (see Fbclient.cpp).
// Only the driver's sources include this header (and with it the client's <ibase.h>). Any thread;
// the first call sets the environment variable.
#pragma once

#include <ibase.h>

#include <string>

namespace ado::firebird {

#define VUZAZUZ_FBCLIENT_FUNCTIONS(X) \
    X(fb_interpret)                   \
    X(fb_sqlstate)                    \
    X(isc_attach_database)            \
    X(isc_blob_info)                  \
    X(isc_cancel_blob)                \
    X(isc_close_blob)                 \
    X(isc_commit_transaction)         \
    X(isc_create_blob2)               \
    X(isc_create_database)            \
    X(isc_database_info)              \
    X(isc_detach_database)            \
    X(isc_dsql_allocate_statement)    \
    X(isc_dsql_describe)              \
    X(isc_dsql_describe_bind)         \
    X(isc_dsql_execute)               \
    X(isc_dsql_execute2)              \
    X(isc_dsql_fetch)                 \
    X(isc_dsql_free_statement)        \
    X(isc_dsql_prepare)               \
    X(isc_dsql_sql_info)              \
    X(isc_get_segment)                \
    X(isc_open_blob2)                 \
    X(isc_put_segment)                \
    X(isc_rollback_transaction)       \
    X(isc_start_multiple)             \
    X(isc_vax_integer)

struct TFbclient {
#define VUZAZUZ_FBCLIENT_MEMBER(name) decltype(&::name) name = nullptr;
    VUZAZUZ_FBCLIENT_FUNCTIONS(VUZAZUZ_FBCLIENT_MEMBER)
#undef VUZAZUZ_FBCLIENT_MEMBER
};

// The client library's functions, loaded on the first call; raises EDatabaseError saying which
// library could not be loaded (or which function it lacks) and which package brings it.
const TFbclient& Fbclient();

// The same from the library of the name given, loaded anew (for the tests of what a missing or
// wrong library says); the library stays loaded.
TFbclient LoadFbclient(const std::string& soname);

}  // namespace ado::firebird
