// libpq's functions as the PostgreSQL driver calls them, taken from the client library (libpq.so.5)
// when the first PostgreSQL database is opened. A program that opens none never loads the library,
// nor the TLS, Kerberos and LDAP libraries that it stands on and initialises at load time.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace ado::postgres {

#define VUZAZUZ_LIBPQ_FUNCTIONS(X) \
    X(PQclear)                     \
    X(PQcmdStatus)                 \
    X(PQcmdTuples)                 \
    X(PQconnectdb)                 \
    X(PQconnectionNeedsPassword)   \
    X(PQdescribePrepared)          \
    X(PQenterPipelineMode)         \
    X(PQerrorMessage)              \
    X(PQexec)                      \
    X(PQexecPrepared)              \
    X(PQexitPipelineMode)          \
    X(PQfformat)                   \
    X(PQfinish)                    \
    X(PQfname)                     \
    X(PQfreemem)                   \
    X(PQftype)                     \
    X(PQgetResult)                 \
    X(PQgetisnull)                 \
    X(PQgetlength)                 \
    X(PQgetvalue)                  \
    X(PQnfields)                   \
    X(PQnparams)                   \
    X(PQntuples)                   \
    X(PQparameterStatus)           \
    X(PQparamtype)                 \
    X(PQpipelineSync)              \
    X(PQprepare)                   \
    X(PQresultErrorField)          \
    X(PQresultStatus)              \
    X(PQsendQueryParams)           \
    X(PQsendQueryPrepared)         \
    X(PQserverVersion)             \
    X(PQsetNoticeProcessor)        \
    X(PQsetSingleRowMode)          \
    X(PQstatus)                    \
    X(PQtransactionStatus)         \
    X(PQunescapeBytea)

struct TLibpq {
#define VUZAZUZ_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    VUZAZUZ_LIBPQ_FUNCTIONS(VUZAZUZ_LIBPQ_MEMBER)
#undef VUZAZUZ_LIBPQ_MEMBER
};

// The client library's functions, loaded on the first call; raises EDatabaseError saying which
// library could not be loaded (or which function it lacks) and which package brings it.
const TLibpq& Libpq();

// The same from the library of the name given, loaded anew (for the tests of what a missing or
// wrong library says); the library stays loaded.
TLibpq LoadLibpq(const std::string& soname);

}  // namespace ado::postgres
