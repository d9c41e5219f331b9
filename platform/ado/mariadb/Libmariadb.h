// The MariaDB client library's functions as the MariaDB driver calls them, taken from libmariadb.so.3
// when the first MariaDB or MySQL database is opened. A program that opens none never loads the
// library, nor the TLS libraries it stands on. Driver-internal: only the driver's sources (and their
// tests) include this header and the client's header behind it.
#pragma once

#include <mysql.h>

#include <string>

namespace ado::mariadb {

#define VUZAZUZ_LIBMARIADB_FUNCTIONS(X) \
    X(mysql_close)                      \
    X(mysql_errno)                      \
    X(mysql_error)                      \
    X(mysql_fetch_fields)               \
    X(mysql_fetch_lengths)              \
    X(mysql_fetch_row)                  \
    X(mysql_free_result)                \
    X(mysql_get_server_info)            \
    X(mysql_get_server_version)         \
    X(mysql_init)                       \
    X(mysql_more_results)               \
    X(mysql_next_result)                \
    X(mysql_num_fields)                 \
    X(mysql_options)                    \
    X(mysql_real_connect)               \
    X(mysql_real_query)                 \
    X(mysql_server_init)                \
    X(mysql_stmt_affected_rows)         \
    X(mysql_stmt_bind_param)            \
    X(mysql_stmt_bind_result)           \
    X(mysql_stmt_close)                 \
    X(mysql_stmt_errno)                 \
    X(mysql_stmt_error)                 \
    X(mysql_stmt_execute)               \
    X(mysql_stmt_fetch)                 \
    X(mysql_stmt_fetch_column)          \
    X(mysql_stmt_field_count)           \
    X(mysql_stmt_free_result)           \
    X(mysql_stmt_init)                  \
    X(mysql_stmt_param_count)           \
    X(mysql_stmt_prepare)               \
    X(mysql_stmt_result_metadata)       \
    X(mysql_stmt_send_long_data)        \
    X(mysql_store_result)

struct TLibmariadb {
#define VUZAZUZ_LIBMARIADB_MEMBER(name) decltype(&::name) name = nullptr;
    VUZAZUZ_LIBMARIADB_FUNCTIONS(VUZAZUZ_LIBMARIADB_MEMBER)
#undef VUZAZUZ_LIBMARIADB_MEMBER
};

// The client library's functions, loaded on the first call; raises EDatabaseError saying which
// library could not be loaded (or which function it lacks) and which package brings it.
const TLibmariadb& Libmariadb();

// The same from the library of the name given, loaded anew (for the tests of what a missing or
// wrong library says); the library stays loaded.
TLibmariadb LoadLibmariadb(const std::string& soname);

}  // namespace ado::mariadb
