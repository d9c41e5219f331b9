// The ODBC driver manager's functions as the ODBC driver calls them, taken from unixODBC's library
// (libodbc.so.2) when the first ODBC database is opened, and the small owners of its handles. A
// program that opens no ODBC database never loads the driver manager, nor the ODBC drivers that it
// loads in turn.
//
// Included by the ODBC driver's .cpp files only: the ODBC headers stay out of every header that
// others include. Check turns a failed call into EDatabaseError (EDatabaseBusy for the answers that
// TBusyCodes names), its message the driver's diagnostic records: each record's text and SQLSTATE.
// Handles are used by one thread at a time.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

namespace ado::odbc {

#define VUZAZUZ_ODBC_FUNCTIONS(X) \
    X(SQLAllocHandle)             \
    X(SQLBindParameter)           \
    X(SQLCancel)                  \
    X(SQLColAttribute)            \
    X(SQLColumns)                 \
    X(SQLDescribeCol)             \
    X(SQLDisconnect)              \
    X(SQLDriverConnect)           \
    X(SQLEndTran)                 \
    X(SQLExecDirect)              \
    X(SQLExecute)                 \
    X(SQLFetch)                   \
    X(SQLFreeHandle)              \
    X(SQLFreeStmt)                \
    X(SQLGetConnectAttr)          \
    X(SQLGetData)                 \
    X(SQLGetDiagRec)              \
    X(SQLGetInfo)                 \
    X(SQLGetTypeInfo)             \
    X(SQLMoreResults)             \
    X(SQLNumParams)               \
    X(SQLNumResultCols)           \
    X(SQLParamData)               \
    X(SQLPrepare)                 \
    X(SQLPrimaryKeys)             \
    X(SQLPutData)                 \
    X(SQLRowCount)                \
    X(SQLSetConnectAttr)          \
    X(SQLSetEnvAttr)              \
    X(SQLStatistics)              \
    X(SQLTables)

struct TOdbcApi {
#define VUZAZUZ_ODBC_MEMBER(name) decltype(&::name) name = nullptr;
    VUZAZUZ_ODBC_FUNCTIONS(VUZAZUZ_ODBC_MEMBER)
#undef VUZAZUZ_ODBC_MEMBER
};

// The driver manager's functions, loaded on the first call; raises EDatabaseError saying which
// library could not be loaded (or which function it lacks) and which package brings it.
const TOdbcApi& Odbc();

// The same from the library of the name given, loaded anew (for the tests of what a missing or
// wrong library says); the library stays loaded.
TOdbcApi LoadOdbc(const std::string& soname);

// One diagnostic record of a handle.
struct TDiagnostic {
    std::string State;  // the SQLSTATE, five characters
    SQLINTEGER Native = 0;
    std::string Text;
};

// The handle's diagnostic records, in order.
[[nodiscard]] std::vector<TDiagnostic> Diagnostics(SQLSMALLINT type, SQLHANDLE handle);

// The records as one line: "TEXT (SQLSTATE XXXXX); ...", each text on one line, a record repeated
// word for word told once.
[[nodiscard]] std::string DiagnosticText(const std::vector<TDiagnostic>& records);

// The answers of a data source that mean "run the transaction again": SQLSTATEs of its own and its
// native error numbers for a lock wait that timed out or a deadlock.
struct TBusyCodes {
    std::vector<std::string_view> States;
    std::vector<SQLINTEGER> Natives;
};

// Whether the records say that another transaction is in the way (a deadlock, a lock or statement
// timeout, a serialization failure): SQLSTATEs 40001, 40P01, HYT00, and what busy adds.
[[nodiscard]] bool IsBusy(const std::vector<TDiagnostic>& records, const TBusyCodes& busy);

// Raises the records as EDatabaseBusy or EDatabaseError; where there are none, the message says
// what failed (doing) and the return code.
[[noreturn]] void Raise(const std::vector<TDiagnostic>& records, const TBusyCodes& busy,
                        std::string_view doing, SQLRETURN rc);

// Raises the handle's records (what is done, when there are none) unless rc is a success.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, std::string_view doing,
           const TBusyCodes& busy = {});

// An ODBC handle of one kind, freed when it goes.
class THandle {
  public:
    THandle() = default;
    // A new handle of the type under parent (SQL_NULL_HANDLE for an environment).
    THandle(SQLSMALLINT type, SQLHANDLE parent);
    THandle(THandle&& other) noexcept : type_(other.type_), handle_(other.handle_) {
        other.handle_ = nullptr;
    }
    THandle& operator=(THandle&& other) noexcept;
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() { Free(); }

    [[nodiscard]] SQLHANDLE get() const { return handle_; }
    [[nodiscard]] SQLSMALLINT type() const { return type_; }

  private:
    void Free() noexcept;
    SQLSMALLINT type_ = SQL_HANDLE_ENV;
    SQLHANDLE handle_ = nullptr;
};

}  // namespace ado::odbc
