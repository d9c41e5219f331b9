#include "platform/ado/odbc/OdbcDbms.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "platform/ado/ConnectionString.h"

#include "platform/rtl/SysUtils.h"

namespace ado::odbc {

TDbms DbmsOf(std::string_view dbmsName) {
    const std::string name = rtl::LowerCase(dbmsName);
    const auto has = [&name](std::string_view part) { return name.find(part) != std::string::npos; };
    if (has("postgres")) {
        return TDbms::PostgreSQL;
    }
    if (has("mariadb") || has("mysql")) {
        return TDbms::MariaDB;
    }
    if (has("sqlite")) {
        return TDbms::SQLite;
    }
    if (has("sql server")) {
        return TDbms::SqlServer;
    }
    if (has("oracle")) {
        return TDbms::Oracle;
    }
    if (name == "access" || has("ms jet") || has("ace")) {
        return TDbms::Access;
    }
    return TDbms::Other;
}

TKeyLock KeyLockOf(TDbms dbms) {
    switch (dbms) {
        case TDbms::PostgreSQL:
            return TKeyLock::Advisory;
        case TDbms::MariaDB:
            return TKeyLock::NamedLock;
        case TDbms::SqlServer:
            return TKeyLock::AppLock;
        case TDbms::SQLite:
            return TKeyLock::WriteLock;
        default:
            return TKeyLock::LockTable;
    }
}

std::string KeyLockStatement(TKeyLock lock, std::string_view quotedLockTable) {
    const std::string wait = std::to_string(kLockWaitSeconds);
    switch (lock) {
        case TKeyLock::Advisory:
            return "SELECT pg_advisory_xact_lock(:KEY)";
        case TKeyLock::NamedLock:
            return "SELECT GET_LOCK(:KEY, @@innodb_lock_wait_timeout)";
        case TKeyLock::AppLock:
            return "SET NOCOUNT ON; DECLARE @got INT; EXEC @got = sp_getapplock @Resource = :KEY, @LockMode "
                   "= "
                   "'Exclusive', @LockOwner = 'Transaction', @LockTimeout = " +
                   wait + "000; SELECT @got";
        case TKeyLock::WriteLock:
            return {};
        case TKeyLock::LockTable:
            return "UPDATE " + std::string(quotedLockTable) + " SET TAKEN = 1 - TAKEN WHERE LOCKKEY = :KEY";
    }
    return {};
}

SQLUINTEGER SnapshotIsolation(TDbms dbms, SQLUINTEGER offered) {
    // SQL Server's snapshot level, as its drivers number it (not in the ODBC headers).
    constexpr SQLUINTEGER kSqlServerSnapshot = 0x00000020;
    SQLUINTEGER wanted = 0;
    switch (dbms) {
        case TDbms::PostgreSQL:
        case TDbms::MariaDB:
            wanted = SQL_TXN_REPEATABLE_READ;
            break;
        case TDbms::Oracle:
            wanted = SQL_TXN_SERIALIZABLE;
            break;
        case TDbms::SqlServer:
            wanted = kSqlServerSnapshot;
            break;
        default:
            return 0;
    }
    return (offered & wanted) != 0 ? wanted : 0;
}

TBusyCodes BusyCodesOf(TDbms dbms) {
    switch (dbms) {
        case TDbms::PostgreSQL:
            return {{"55P03"}, {}};  // lock not available (a lock_timeout that ran out)
        case TDbms::MariaDB:
            return {{}, {1205, 1213}};  // lock wait timeout, deadlock
        case TDbms::SQLite:
            return {{}, {5, 6}};  // SQLITE_BUSY, SQLITE_LOCKED
        case TDbms::SqlServer:
            return {{}, {1205, 1222, 3960}};  // deadlock victim, lock timeout, snapshot update conflict
        case TDbms::Oracle:
            return {{}, {60, 8177, 30006}};  // deadlock, cannot serialize, resource busy
        default:
            return {};
    }
}

std::string_view CurrentSchemaQuery(TDbms dbms) {
    switch (dbms) {
        case TDbms::PostgreSQL:
            return "SELECT current_schema()";
        case TDbms::SqlServer:
            return "SELECT SCHEMA_NAME()";
        case TDbms::Oracle:
            return "SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL";
        default:
            return {};
    }
}

std::string_view PartialIndexQuery(TDbms dbms) {
    switch (dbms) {
        case TDbms::PostgreSQL:
            return "SELECT ic.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = "
                   "i.indexrelid WHERE i.indrelid = to_regclass(quote_ident(:T)) AND (i.indpred IS NOT NULL "
                   "OR "
                   "i.indexprs IS NOT NULL)";
        case TDbms::SQLite:
            return "SELECT name FROM pragma_index_list(:T) WHERE partial = 1";
        case TDbms::MariaDB:
            return "SELECT DISTINCT INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                   "DATABASE() AND TABLE_NAME = :T AND SUB_PART IS NOT NULL";
        case TDbms::SqlServer:
            return "SELECT name FROM sys.indexes WHERE object_id = OBJECT_ID(QUOTENAME(:T)) AND has_filter = "
                   "1";
        default:
            return {};
    }
}

namespace {

std::string WithPair(std::string_view text, std::string_view pair) {
    std::string with(text);
    if (!with.empty() && with.back() != ';') {
        with += ';';
    }
    return with + std::string(pair);
}

}  // namespace

std::string ConnectionStringAgain(TDbms dbms, std::string_view driverName, std::string_view text) {
    if (dbms == TDbms::PostgreSQL) {
        const bool psqlodbc = rtl::LowerCase(driverName).find("psqlodbc") != std::string::npos;
        return psqlodbc && !PairValue(text, "Protocol") ? WithPair(text, "Protocol=7.4-0") : std::string();
    }
    if (dbms != TDbms::MariaDB) {
        return {};
    }
    constexpr std::int64_t kFoundRows = 2;
    const std::optional<TPairValue> option = PairValue(text, "OPTION");
    if (!option) {
        return WithPair(text, "OPTION=" + std::to_string(kFoundRows));
    }
    std::int64_t bits = 0;
    if (!rtl::TryStrToInt64(rtl::Trim(text.substr(option->First, option->Last - option->First)), bits) ||
        (bits & kFoundRows) != 0) {
        return {};
    }
    return std::string(text.substr(0, option->First)) + std::to_string(bits | kFoundRows) +
           std::string(text.substr(option->Last));
}

bool AsksForPassword(const std::vector<TDiagnostic>& records) {
    return std::ranges::any_of(records, [](const TDiagnostic& record) {
        return record.State == "28000" || record.Text.find("no password supplied") != std::string::npos;
    });
}

bool GivesPassword(std::string_view connectionString) {
    return std::ranges::any_of(
        std::initializer_list<std::string_view>{"PWD", "PASSWORD"}, [&](std::string_view key) {
            const std::optional<TPairValue> value = PairValue(connectionString, key);
            return value &&
                   !PairMeaning(connectionString.substr(value->First, value->Last - value->First)).empty();
        });
}

std::string WithPassword(std::string_view connectionString, std::string_view password) {
    if (const std::optional<TPairValue> pwd = PairValue(connectionString, "PWD")) {
        return std::string(connectionString.substr(0, pwd->First)) + PairText(password) +
               std::string(connectionString.substr(pwd->Last));
    }
    return WithPair(connectionString, "PWD=" + PairText(password));
}

std::string_view SessionStatement(TDbms dbms) {
    if (dbms == TDbms::MariaDB) {
        return "SET character_set_client = binary, character_set_connection = binary, character_set_results "
               "= "
               "NULL, sql_mode = CONCAT(@@sql_mode, ',ANSI_QUOTES,PIPES_AS_CONCAT,NO_BACKSLASH_ESCAPES,"
               "STRICT_TRANS_TABLES')";
    }
    return {};
}

std::string TableOptions(TDbms dbms, std::string_view dbmsName) {
    if (dbms != TDbms::MariaDB) {
        return {};
    }
    // MySQL has no latin1 collation without padding.
    const bool mariaDb = rtl::LowerCase(dbmsName).find("mariadb") != std::string::npos;
    return std::string(" ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=") +
           (mariaDb ? "latin1_nopad_bin" : "latin1_bin");
}

std::string_view TableNamesFoldQuery(TDbms dbms) {
    return dbms == TDbms::MariaDB ? "SELECT @@lower_case_table_names" : std::string_view();
}

std::string_view ReadOnlySessionStatement(TDbms dbms) {
    switch (dbms) {
        case TDbms::PostgreSQL:
            return "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
        case TDbms::MariaDB:
            return "SET SESSION TRANSACTION READ ONLY";
        case TDbms::SQLite:
            return "PRAGMA query_only = 1";
        default:
            return {};
    }
}

std::string_view AssignedKeyType(TDbms dbms) {
    switch (dbms) {
        case TDbms::PostgreSQL:
            return "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        case TDbms::MariaDB:
            return "INT NOT NULL AUTO_INCREMENT PRIMARY KEY";
        case TDbms::SQLite:
            // AUTOINCREMENT: an id once given is never given again, also after the newest row goes.
            return "INTEGER PRIMARY KEY AUTOINCREMENT";
        case TDbms::Oracle:
            return "NUMBER(10) GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        default:
            return {};
    }
}

bool InsertReturns(TDbms dbms, std::string_view dbmsName, std::string_view version) {
    int major = 0;
    int minor = 0;
    const std::size_t dot = version.find('.');
    if (!rtl::TryStrToInt(version.substr(0, dot), major) ||
        (dot != std::string_view::npos &&
         !rtl::TryStrToInt(version.substr(dot + 1, version.find('.', dot + 1) - dot - 1), minor))) {
        return false;
    }
    const auto atLeast = [&](int wantedMajor, int wantedMinor) {
        return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
    };
    switch (dbms) {
        case TDbms::PostgreSQL:
            return atLeast(8, 2);
        case TDbms::SQLite:
            return true;
        case TDbms::MariaDB:
            return rtl::LowerCase(dbmsName).find("mariadb") != std::string::npos && atLeast(10, 5);
        default:
            return false;
    }
}

std::string LimitRows(TDbms dbms, std::string_view select, std::int64_t rows) {
    const std::string n = std::to_string(rows);
    switch (dbms) {
        case TDbms::PostgreSQL:
        case TDbms::MariaDB:
        case TDbms::SQLite:
            return std::string(select) + " LIMIT " + n;
        case TDbms::SqlServer:
        case TDbms::Access: {
            // TOP goes right after SELECT (and DISTINCT).
            std::string text = rtl::Trim(std::string(select));
            std::size_t at = 6;
            const std::string rest = rtl::TrimLeft(text.substr(at));
            if (rtl::StartsText("DISTINCT ", rest)) {
                at = text.size() - rest.size() + 8;
            }
            return text.insert(at, " TOP " + n);
        }
        default:
            return std::string(select) + " FETCH FIRST " + n + " ROWS ONLY";
    }
}

}  // namespace ado::odbc
