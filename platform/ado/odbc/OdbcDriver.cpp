#include "platform/ado/odbc/OdbcDriver.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ado/DriverSupport.h"
#include "platform/ado/odbc/OdbcApi.h"
#include "platform/ado/odbc/OdbcDbms.h"
#include "platform/ado/odbc/OdbcValues.h"
#include "platform/rtl/SysUtils.h"

namespace ado::odbc {

namespace {

constexpr std::string_view kScheme = "odbc:";
// A result's rows read when it opens, in bytes of their text and binary values at most.
constexpr std::size_t kReadAhead = 4 * 1024 * 1024;
// What a row costs besides its text and binary values, as the read-ahead counts it.
constexpr std::size_t kRowOverhead = 64;
// Prepared statements kept per text; beyond this many texts the one used longest ago goes.
constexpr std::size_t kStatementCacheTexts = 64;

// The words that ODBC reserves (those of SQL-92) beside the ones a data source lists
// (SQL_KEYWORDS), in upper case and in order.
constexpr std::string_view kOdbcReservedWords[] = {
    "ABSOLUTE",
    "ACTION",
    "ADA",
    "ADD",
    "ALL",
    "ALLOCATE",
    "ALTER",
    "AND",
    "ANY",
    "ARE",
    "AS",
    "ASC",
    "ASSERTION",
    "AT",
    "AUTHORIZATION",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIT",
    "BIT_LENGTH",
    "BOTH",
    "BY",
    "CASCADE",
    "CASCADED",
    "CASE",
    "CAST",
    "CATALOG",
    "CHAR",
    "CHARACTER",
    "CHARACTER_LENGTH",
    "CHAR_LENGTH",
    "CHECK",
    "CLOSE",
    "COALESCE",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "COMMIT",
    "CONNECT",
    "CONNECTION",
    "CONSTRAINT",
    "CONSTRAINTS",
    "CONTINUE",
    "CONVERT",
    "CORRESPONDING",
    "COUNT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEALLOCATE",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DEFERRABLE",
    "DEFERRED",
    "DELETE",
    "DESC",
    "DESCRIBE",
    "DESCRIPTOR",
    "DIAGNOSTICS",
    "DISCONNECT",
    "DISTINCT",
    "DOMAIN",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "END-EXEC",
    "ESCAPE",
    "EXCEPT",
    "EXCEPTION",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FIRST",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FORTRAN",
    "FOUND",
    "FROM",
    "FULL",
    "GET",
    "GLOBAL",
    "GO",
    "GOTO",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IDENTITY",
    "IMMEDIATE",
    "IN",
    "INCLUDE",
    "INDEX",
    "INDICATOR",
    "INITIALLY",
    "INNER",
    "INPUT",
    "INSENSITIVE",
    "INSERT",
    "INT",
    "INTEGER",
    "INTERSECT",
    "INTERVAL",
    "INTO",
    "IS",
    "ISOLATION",
    "JOIN",
    "KEY",
    "LANGUAGE",
    "LAST",
    "LEADING",
    "LEFT",
    "LEVEL",
    "LIKE",
    "LOCAL",
    "LOWER",
    "MATCH",
    "MAX",
    "MIN",
    "MINUTE",
    "MODULE",
    "MONTH",
    "NAMES",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NEXT",
    "NO",
    "NONE",
    "NOT",
    "NULL",
    "NULLIF",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "ON",
    "ONLY",
    "OPEN",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OUTPUT",
    "OVERLAPS",
    "PAD",
    "PARTIAL",
    "PASCAL",
    "POSITION",
    "PRECISION",
    "PREPARE",
    "PRESERVE",
    "PRIMARY",
    "PRIOR",
    "PRIVILEGES",
    "PROCEDURE",
    "PUBLIC",
    "READ",
    "REAL",
    "REFERENCES",
    "RELATIVE",
    "RESTRICT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWS",
    "SCHEMA",
    "SCROLL",
    "SECOND",
    "SECTION",
    "SELECT",
    "SESSION",
    "SESSION_USER",
    "SET",
    "SIZE",
    "SMALLINT",
    "SOME",
    "SPACE",
    "SQL",
    "SQLCA",
    "SQLCODE",
    "SQLERROR",
    "SQLSTATE",
    "SQLWARNING",
    "SUBSTRING",
    "SUM",
    "SYSTEM_USER",
    "TABLE",
    "TEMPORARY",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE",
    "TO",
    "TRAILING",
    "TRANSACTION",
    "TRANSLATE",
    "TRANSLATION",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPPER",
    "USAGE",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARCHAR",
    "VARYING",
    "VIEW",
    "WHEN",
    "WHENEVER",
    "WHERE",
    "WITH",
    "WORK",
    "WRITE",
    "YEAR",
    "ZONE",
};

static_assert(std::ranges::is_sorted(kOdbcReservedWords), "looked up by binary search");

using Row = std::vector<rtl::Variant>;

std::string Placeholder(int) {
    return "?";
}

// Whether a statement changes the tables' shape, after which the plans and column types known
// before may no longer fit.
bool IsSchemaStatement(std::string_view text) {
    const std::string t = rtl::TrimLeft(text);
    return rtl::StartsText("CREATE", t) || rtl::StartsText("ALTER", t) || rtl::StartsText("DROP", t);
}

// The column's type as the data source names it (SQL_DESC_TYPE_NAME); empty where it does not say.
std::string TypeNameOf(SQLHSTMT stmt, SQLUSMALLINT column) {
    std::string name(128, '\0');
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(Odbc().SQLColAttribute(stmt, column, SQL_DESC_TYPE_NAME, name.data(),
                                              static_cast<SQLSMALLINT>(name.size()), &length, nullptr))) {
        return {};
    }
    name.resize(std::min(name.size(), static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0))));
    return name;
}

// Whether a type name is one of text padded to its width: CHAR(n), CHARACTER(n), NCHAR(n), bpchar.
bool IsFixedWidthTypeName(std::string_view name) {
    const std::string n = rtl::UpperCase(rtl::Trim(name.substr(0, name.find('('))));
    return n == "CHAR" || n == "CHARACTER" || n == "NCHAR" || n == "NATIONAL CHAR" ||
           n == "NATIONAL CHARACTER" || n == "BPCHAR";
}

// The result's columns; textAsBytes reads text columns as their bytes (see TResultColumn).
std::vector<TResultColumn> DescribeColumns(SQLHSTMT stmt, const TBusyCodes& busy, bool textAsBytes) {
    SQLSMALLINT count = 0;
    Check(Odbc().SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "Describing a result", busy);
    std::vector<TResultColumn> columns;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++i) {
        TResultColumn c;
        std::string name(256, '\0');
        SQLSMALLINT length = 0;
        SQLSMALLINT nullable = 0;
        const auto describe = [&] {
            Check(Odbc().SQLDescribeCol(stmt, i, reinterpret_cast<SQLCHAR*>(name.data()),
                                        static_cast<SQLSMALLINT>(name.size()), &length, &c.SqlType, &c.Size,
                                        &c.Digits, &nullable),
                  SQL_HANDLE_STMT, stmt, "Describing a result", busy);
        };
        describe();
        if (length >= static_cast<SQLSMALLINT>(name.size())) {
            name.assign(static_cast<std::size_t>(length) + 1, '\0');
            describe();
        }
        name.resize(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)));
        c.Name = std::move(name);
        if (c.SqlType == SQL_VARCHAR || c.SqlType == SQL_WVARCHAR) {
            // Some drivers say "varchar" of every text column (SQLite's); the declared type says
            // whether it is padded to its width.
            if (IsFixedWidthTypeName(TypeNameOf(stmt, i))) {
                c.SqlType = c.SqlType == SQL_VARCHAR ? SQL_CHAR : SQL_WCHAR;
            }
        }
        c.Type = FieldTypeOf(c.SqlType, c.Size, c.Digits);
        c.TextAsBytes = textAsBytes;
        columns.push_back(std::move(c));
    }
    return columns;
}

// The rows of a statement's result, read ahead when it opens and then as the walk needs them. While
// rows may still come from the statement, *active points here, so that the connection can have them
// read before it runs another statement.
class OdbcRows final : public DriverResult {
  public:
    OdbcRows(OdbcRows** active, SQLHSTMT stmt, THandle owned, std::vector<TResultColumn> columns,
             const TBusyCodes& busy)
        : active_(active), stmt_(stmt), owned_(std::move(owned)), columns_(std::move(columns)), busy_(busy) {}
    ~OdbcRows() override { Finish(); }
    OdbcRows(const OdbcRows&) = delete;
    OdbcRows& operator=(const OdbcRows&) = delete;

    // Reads rows until the result ends or budget bytes of them are in memory (one row at least).
    void ReadAhead(std::size_t budget) {
        std::size_t used = 0;
        do {
            used += Fetch();
        } while (streaming_ && used < budget);
        if (streaming_) {
            *active_ = this;
        }
    }

    // Reads the rows still to come into memory: the statement is then free for others.
    void Drain() {
        while (streaming_) {
            Fetch();
        }
    }

    [[nodiscard]] int ColumnCount() const override { return static_cast<int>(columns_.size()); }
    [[nodiscard]] const std::string& ColumnName(int column) const override {
        return columns_.at(static_cast<std::size_t>(column)).Name;
    }
    [[nodiscard]] TFieldType ColumnType(int column) const override {
        return columns_.at(static_cast<std::size_t>(column)).Type;
    }
    [[nodiscard]] std::int64_t RowCount() override {
        Drain();
        return passed_ + static_cast<std::int64_t>(rows_.size());
    }
    // While rows may come, one is always read ahead: none left means the end.
    [[nodiscard]] bool Eof() const override { return rows_.empty(); }
    void Next() override {
        if (rows_.empty()) {
            return;
        }
        rows_.pop_front();
        ++passed_;
        if (rows_.empty() && streaming_) {
            Fetch();
        }
    }
    [[nodiscard]] rtl::Variant Value(int column) override { return Cell(column); }
    [[nodiscard]] bool IsNull(int column) override { return Cell(column).IsNull(); }
    void SaveToStream(int column, rtl::TStream& stream) override {
        const rtl::Variant& value = Cell(column);
        if (value.IsNull()) {
            return;
        }
        const std::string bytes = value.AsString();
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }

    // The rows as they stand, the current one first (for the connection's own look-ups).
    [[nodiscard]] const std::deque<Row>& Rows() {
        Drain();
        return rows_;
    }

  private:
    const rtl::Variant& Cell(int column) const {
        if (rows_.empty()) {
            throw EDatabaseError("The result has no current row");
        }
        return rows_.front().at(static_cast<std::size_t>(column));
    }

    // Reads one more row to the back; answers what it costs. At the end the statement is let go.
    std::size_t Fetch() {
        const SQLRETURN rc = Odbc().SQLFetch(stmt_);
        if (rc == SQL_NO_DATA) {
            Finish();
            return 0;
        }
        if (!SQL_SUCCEEDED(rc)) {
            const std::vector<TDiagnostic> records = Diagnostics(SQL_HANDLE_STMT, stmt_);
            Finish();
            Raise(records, busy_, "Reading a row", rc);
        }
        Row row;
        row.reserve(columns_.size());
        std::size_t size = kRowOverhead;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            row.push_back(ReadValue(stmt_, static_cast<SQLUSMALLINT>(i + 1), columns_[i], busy_, &size));
        }
        rows_.push_back(std::move(row));
        return size;
    }

    void Finish() noexcept {
        if (*active_ == this) {
            *active_ = nullptr;
        }
        if (!streaming_) {
            return;
        }
        streaming_ = false;
        Odbc().SQLFreeStmt(stmt_, SQL_CLOSE);
        owned_ = THandle();
    }

    OdbcRows** active_;
    SQLHSTMT stmt_;
    THandle owned_;  // the statement, where it is the result's own (not one of the connection's kept ones)
    std::vector<TResultColumn> columns_;
    const TBusyCodes& busy_;
    std::deque<Row> rows_;     // read and not yet passed, the current one first
    std::int64_t passed_ = 0;  // rows the walk has moved past
    bool streaming_ = true;    // rows (or the result's end) may still come from the statement
};

// An insert's RETURNING clause taken off: the insert, and the list of what it returns; nothing where
// the statement has none (after its last marker, outside quotes).
struct TReturning {
    ParsedSql insert;
    std::string list;
};

std::optional<TReturning> SplitReturning(const ParsedSql& sql) {
    constexpr std::string_view kWord = "RETURNING";
    const std::string& last = sql.Pieces.back();
    const auto isWordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    char quote = 0;
    for (std::size_t i = 0; i < last.size(); ++i) {
        const char c = last[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            continue;
        }
        const std::size_t end = i + kWord.size();
        if ((i == 0 || !isWordChar(last[i - 1])) &&
            rtl::StartsText(kWord, std::string_view(last).substr(i)) &&
            (end == last.size() || !isWordChar(last[end]))) {
            TReturning split{sql, rtl::Trim(last.substr(end))};
            split.insert.Pieces.back() = last.substr(0, i);
            return split;
        }
    }
    return std::nullopt;
}

// A column of a table as SQLColumns tells it.
struct TColumnInfo {
    std::string Name;
    SQLSMALLINT DataType = SQL_UNKNOWN_TYPE;
    std::string DeclaredType;
};

// A type of the data source as SQLGetTypeInfo tells it.
struct TTypeInfo {
    std::string Name;
    SQLSMALLINT DataType = SQL_UNKNOWN_TYPE;
    std::int64_t ColumnSize = 0;
    bool TakesLength = false;  // CREATE_PARAMS names one
    bool AutoUnique = false;
};

std::string TextOf(const rtl::Variant& value) {
    return value.IsNull() || value.IsEmpty() ? std::string() : value.AsString();
}

std::int64_t NumberOf(const rtl::Variant& value) {
    return value.IsNull() || value.IsEmpty() ? 0 : value.AsInt64();
}

// The declared type as a DDL statement would write it: the name, and the length or precision
// where the type takes one and the name does not already hold it.
std::string DeclaredTypeOf(std::string name, SQLSMALLINT dataType, std::int64_t size, std::int64_t digits) {
    if (name.find('(') != std::string::npos || size <= 0) {
        return name;
    }
    switch (dataType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_BINARY:
        case SQL_VARBINARY:
            return name + "(" + std::to_string(size) + ")";
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return name + "(" + std::to_string(size) + "," + std::to_string(digits) + ")";
        default:
            return name;
    }
}

class OdbcConnection final : public DriverConnection {
  public:
    OdbcConnection(std::string_view connectionString, TOpenMode mode, bool lockTable);
    ~OdbcConnection() override;
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    std::unique_ptr<DriverResult> Open(const ParsedSql& sql, std::span<const BoundValue> values) override;
    std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) override;
    void BeginTransaction(TTransactionKind kind) override;
    void Commit() override;
    void Rollback() override;
    void LockKey(std::string_view key) override;

    [[nodiscard]] std::string QuoteIdentifier(std::string_view exactName) const override;
    [[nodiscard]] TIdentifierCase IdentifierCase() const override { return identifierCase_; }
    [[nodiscard]] bool IsReservedWord(std::string_view plain) override;

    [[nodiscard]] std::vector<std::string> Tables() override;
    [[nodiscard]] std::vector<TCatalogColumn> Columns(std::string_view exactTable) override;
    [[nodiscard]] std::vector<TCatalogIndex> Indexes(std::string_view exactTable) override;
    [[nodiscard]] std::vector<std::string> PrimaryKey(std::string_view exactTable) override;

    [[nodiscard]] std::vector<std::string> CreateTableStatements(const TTableSpec& table) const override;

    [[nodiscard]] std::string LimitRows(std::string_view select, std::int64_t rows) const override {
        return odbc::LimitRows(dbms_, select, rows);
    }
    [[nodiscard]] std::string HeadExpression(std::string_view table, std::string_view exactTable,
                                             std::string_view column, std::string_view exactColumn,
                                             int length) override;
    [[nodiscard]] bool InsertReturns() const override { return insertReturns_; }
    void CheckStillThere() override {
        if (opened_) {
            CheckOpenedFile(*opened_, false, wrote_);
        }
    }

  private:
    struct Prepared {
        THandle stmt;
        std::vector<SQLSMALLINT> targets;  // per parameter, the SQL type of the column it goes to
        std::uint64_t used = 0;
    };

    // Reads the rows of a result still streaming, so that the connection is free.
    void Settle() const {
        if (streaming_ != nullptr) {
            streaming_->Drain();
        }
    }
    void DriverConnect(std::string_view text);
    [[nodiscard]] std::string Info(SQLUSMALLINT what) const;
    template <typename T>
    [[nodiscard]] T NumberInfo(SQLUSMALLINT what) const {
        T value = 0;
        Check(Odbc().SQLGetInfo(dbc_.get(), what, &value, sizeof value, nullptr), SQL_HANDLE_DBC, dbc_.get(),
              "Asking the ODBC driver", busy_);
        return value;
    }
    void SetAttribute(SQLINTEGER attribute, SQLULEN value, std::string_view doing) {
        Check(Odbc().SQLSetConnectAttr(dbc_.get(), attribute, reinterpret_cast<SQLPOINTER>(value), 0),
              SQL_HANDLE_DBC, dbc_.get(), doing, busy_);
    }

    Prepared& Prepare(const ParsedSql& sql);
    // Binds the values and runs the statement; SQL_NO_DATA when it changed no rows.
    SQLRETURN Run(Prepared& statement, const ParsedSql& sql, std::span<const BoundValue> values);
    // Runs a statement without parameters on a statement handle of its own.
    THandle Direct(std::string_view text) const;
    // The rows of a statement without parameters.
    [[nodiscard]] std::deque<Row> Query(std::string_view text) const;
    // The rows of a catalog function's result on stmt.
    [[nodiscard]] std::deque<Row> Rows(THandle stmt, SQLRETURN rc, std::string_view doing) const;
    [[nodiscard]] std::unique_ptr<OdbcRows> Result(SQLHSTMT stmt, THandle owned) const;
    void ForgetSchema();
    // An insert whose RETURNING the driver gives no result of: the insert, then its row by rowid.
    [[nodiscard]] std::unique_ptr<DriverResult> InsertThenRead(const TReturning& split,
                                                               std::span<const BoundValue> values);
    // Whether the SQLite file is in WAL mode, where readers hold up no writer.
    [[nodiscard]] bool InWalMode() const;
    // Ends a transaction at the driver and goes back to autocommit.
    void EndTransaction(SQLSMALLINT completion);
    void TakeFromLockTable(std::string_view key);
    void MakeLockRow(std::int64_t row) const;

    // Catalog arguments: the connection's catalog and schema (null where the catalog functions are
    // asked for any).
    [[nodiscard]] SQLCHAR* CatalogArgument() const {
        return catalog_.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(catalog_.c_str()));
    }
    [[nodiscard]] SQLSMALLINT CatalogLength() const {
        return catalog_.empty() ? 0 : static_cast<SQLSMALLINT>(catalog_.size());
    }
    // A name as a search pattern of the catalog functions that take one: its '_' and '%' escaped.
    [[nodiscard]] std::string Pattern(std::string_view name) const;
    [[nodiscard]] std::vector<TColumnInfo> ColumnInfo(std::string_view exactTable) const;
    // The columns of a table that a statement names as it writes it (folded as the source folds).
    [[nodiscard]] const std::vector<TColumnInfo>& StatementTableColumns(const std::string& table);
    [[nodiscard]] std::vector<SQLSMALLINT> TargetTypes(const ParsedSql& sql);
    [[nodiscard]] const std::vector<TTypeInfo>& Types() const;
    [[nodiscard]] std::string TypeFor(TColumnKind kind) const;

    std::string connectionString_;  // as given: the lock table's rows are made on a connection of their own
    THandle env_;
    THandle dbc_;
    bool connected_ = false;
    TDbms dbms_ = TDbms::Other;
    std::string dbmsName_;
    TBusyCodes busy_;
    std::string quote_;  // empty where the source quotes no identifiers
    TIdentifierCase identifierCase_ = TIdentifierCase::Insensitive;
    std::vector<std::string> keywords_;  // the source's own, upper case, in order
    std::string escape_;                 // of search patterns
    std::string catalog_;
    std::string schema_;
    SQLUINTEGER snapshotIsolation_ = 0;  // 0: the writers' level serves
    SQLUINTEGER writeIsolation_ = 0;     // 0: the driver's own, unknown
    SQLUINTEGER isolation_ = 0;          // as last set; 0: as the driver began
    TKeyLock keyLock_ = TKeyLock::LockTable;
    bool readOnly_ = false;
    bool statementTransactions_ = false;
    bool readsOutsideTransaction_ = false;  // a long run of reads on SQLite with a rollback journal
    bool textAsBytes_ = false;
    bool insertReturns_ = false;
    std::optional<TOpenedFile> opened_;  // an embedded system's file, as the connection opened it
    bool wrote_ = false;                 // whether a statement of the connection changed anything
    bool inTransaction_ = false;
    bool namedLocks_ = false;  // the transaction holds named locks, released as it ends
    mutable OdbcRows* streaming_ = nullptr;
    std::unordered_map<std::string, Prepared> prepared_;
    std::uint64_t clock_ = 0;
    std::map<std::string, std::vector<TColumnInfo>> statementTables_;
    mutable std::optional<std::vector<TTypeInfo>> types_;
};

OdbcConnection::OdbcConnection(std::string_view connectionString, TOpenMode mode, bool lockTable)
    : connectionString_(connectionString), readOnly_(mode == TOpenMode::omReadOnly) {
    std::string_view text = connectionString;
    if (rtl::StartsText(kScheme, text)) {
        text.remove_prefix(kScheme.size());
    }
    if (rtl::Trim(text).empty()) {
        throw EDatabaseError(
            "The ODBC connection string names no data source: give odbc:DSN=NAME;... or "
            "odbc:Driver=DRIVER;...");
    }
    env_ = THandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    Check(Odbc().SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                               0),
          SQL_HANDLE_ENV, env_.get(), "Setting up ODBC");
    dbc_ = THandle(SQL_HANDLE_DBC, env_.get());
    if (readOnly_) {
        // A hint that drivers may take or leave; the session statement below is what holds.
        Odbc().SQLSetConnectAttr(dbc_.get(), SQL_ATTR_ACCESS_MODE,
                                 reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    }
    DriverConnect(text);
    dbmsName_ = Info(SQL_DBMS_NAME);
    dbms_ = DbmsOf(dbmsName_);
    if (const std::string again = ConnectionStringAgain(dbms_, Info(SQL_DRIVER_NAME), text); !again.empty()) {
        Odbc().SQLDisconnect(dbc_.get());
        connected_ = false;
        DriverConnect(again);
    }
    busy_ = BusyCodesOf(dbms_);
    insertReturns_ = odbc::InsertReturns(dbms_, dbmsName_, Info(SQL_DBMS_VER));
    quote_ = rtl::Trim(Info(SQL_IDENTIFIER_QUOTE_CHAR));
    switch (NumberInfo<SQLUSMALLINT>(SQL_IDENTIFIER_CASE)) {
        case SQL_IC_UPPER:
            identifierCase_ = TIdentifierCase::FoldsUpper;
            break;
        case SQL_IC_LOWER:
            identifierCase_ = TIdentifierCase::FoldsLower;
            break;
        case SQL_IC_SENSITIVE:
            identifierCase_ = TIdentifierCase::Sensitive;
            break;
        default:
            identifierCase_ = TIdentifierCase::Insensitive;
            break;
    }
    if (dbms_ == TDbms::SQLite) {
        identifierCase_ = TIdentifierCase::Insensitive;  // its driver says "sensitive"; SQLite is not
    }
    if (const std::string_view query = TableNamesFoldQuery(dbms_); !query.empty()) {
        const std::deque<Row> rows = Query(query);
        const bool folds = !rows.empty() && !rows.front().empty() && NumberOf(rows.front().front()) != 0;
        identifierCase_ = folds ? TIdentifierCase::Insensitive : TIdentifierCase::Sensitive;
    }
    const std::string keywords = Info(SQL_KEYWORDS);
    for (std::size_t start = 0; start < keywords.size();) {
        const std::size_t comma = std::min(keywords.find(',', start), keywords.size());
        if (std::string word = rtl::UpperCase(rtl::Trim(keywords.substr(start, comma - start)));
            !word.empty()) {
            keywords_.push_back(std::move(word));
        }
        start = comma + 1;
    }
    std::ranges::sort(keywords_);
    escape_ = Info(SQL_SEARCH_PATTERN_ESCAPE);
    const auto offered = NumberInfo<SQLUINTEGER>(SQL_TXN_ISOLATION_OPTION);
    snapshotIsolation_ = SnapshotIsolation(dbms_, offered);
    // A writer reads what others committed before each of its statements, in particular after it
    // waited for a key lock (and InnoDB takes no gap locks on which two importers would deadlock).
    writeIsolation_ = (offered & SQL_TXN_READ_COMMITTED) != 0
                          ? SQL_TXN_READ_COMMITTED
                          : NumberInfo<SQLUINTEGER>(SQL_DEFAULT_TXN_ISOLATION);
    if (Info(SQL_CATALOG_NAME) == "Y") {
        catalog_ = Info(SQL_DATABASE_NAME);
    }
    if (const std::string_view query = CurrentSchemaQuery(dbms_); !query.empty()) {
        const std::deque<Row> rows = Query(query);
        schema_ = rows.empty() || rows.front().empty() ? std::string() : TextOf(rows.front().front());
    }
    // Where the file's one write lock is the key lock, a lock table could not even be made: the
    // transaction that needs its row holds the lock that making it takes.
    keyLock_ = lockTable && KeyLockOf(dbms_) != TKeyLock::WriteLock ? TKeyLock::LockTable : KeyLockOf(dbms_);
    statementTransactions_ = dbms_ == TDbms::SQLite;
    // SQLite keeps each value's own kind in any column, and its ODBC driver writes a blob as hex
    // text where the column's declared type (or, for an expression, its first row) says text.
    textAsBytes_ = dbms_ == TDbms::SQLite;
    if (dbms_ == TDbms::SQLite) {
        opened_ = OpenedFile(Info(SQL_DATABASE_NAME));
    }
    if (const std::string_view statement = SessionStatement(dbms_); !statement.empty()) {
        Direct(statement);
    }
    if (readOnly_) {
        if (const std::string_view statement = ReadOnlySessionStatement(dbms_); !statement.empty()) {
            Direct(statement);
        }
    }
}

OdbcConnection::~OdbcConnection() {
    prepared_.clear();
    if (inTransaction_ && !statementTransactions_) {
        // A driver refuses to disconnect in the middle of a transaction.
        Odbc().SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
    }
    if (connected_) {
        Odbc().SQLDisconnect(dbc_.get());
    }
}

void OdbcConnection::DriverConnect(std::string_view text) {
    SQLSMALLINT completed = 0;
    const SQLRETURN rc = Odbc().SQLDriverConnect(
        dbc_.get(), nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data())),
        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &completed, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        const std::vector<TDiagnostic> records = Diagnostics(SQL_HANDLE_DBC, dbc_.get());
        if (!GivesPassword(text) && AsksForPassword(records)) {
            throw EPasswordNeeded(DiagnosticText(records));
        }
        Raise(records, {}, "Connecting to the ODBC data source", rc);
    }
    connected_ = true;
}

std::string OdbcConnection::Info(SQLUSMALLINT what) const {
    std::string text(512, '\0');
    SQLSMALLINT length = 0;
    const auto ask = [&] {
        Check(
            Odbc().SQLGetInfo(dbc_.get(), what, text.data(), static_cast<SQLSMALLINT>(text.size()), &length),
            SQL_HANDLE_DBC, dbc_.get(), "Asking the ODBC driver", busy_);
    };
    ask();
    if (length >= static_cast<SQLSMALLINT>(text.size())) {
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
        ask();
    }
    text.resize(std::min(text.size(), static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0))));
    return text;
}

OdbcConnection::Prepared& OdbcConnection::Prepare(const ParsedSql& sql) {
    std::string text = RewriteJetDelete(sql.Render(Placeholder));
    auto it = prepared_.find(text);
    if (it == prepared_.end()) {
        if (prepared_.size() >= kStatementCacheTexts) {
            prepared_.erase(
                std::ranges::min_element(prepared_, {}, [](const auto& entry) { return entry.second.used; }));
        }
        Prepared p;
        p.stmt = THandle(SQL_HANDLE_STMT, dbc_.get());
        Check(Odbc().SQLPrepare(p.stmt.get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                static_cast<SQLINTEGER>(text.size())),
              SQL_HANDLE_STMT, p.stmt.get(), "Preparing a statement", busy_);
        p.targets = TargetTypes(sql);
        it = prepared_.emplace(std::move(text), std::move(p)).first;
    }
    it->second.used = ++clock_;
    return it->second;
}

SQLRETURN OdbcConnection::Run(Prepared& statement, const ParsedSql& sql, std::span<const BoundValue> values) {
    const SQLHSTMT stmt = statement.stmt.get();
    TParameters parameters;
    parameters.Bind(stmt, sql.Markers, values, statement.targets, textAsBytes_, busy_);
    const SQLRETURN rc = parameters.Execute(stmt, busy_);
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) {
        const std::vector<TDiagnostic> records = Diagnostics(SQL_HANDLE_STMT, stmt);
        Odbc().SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        Raise(records, busy_, "Running a statement", rc);
    }
    // The values go with this run: nothing may point at them afterwards.
    Odbc().SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    return rc;
}

THandle OdbcConnection::Direct(std::string_view text) const {
    Settle();
    THandle stmt(SQL_HANDLE_STMT, dbc_.get());
    const SQLRETURN rc =
        Odbc().SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data())),
                             static_cast<SQLINTEGER>(text.size()));
    if (rc != SQL_NO_DATA) {
        Check(rc, SQL_HANDLE_STMT, stmt.get(), "Running a statement", busy_);
    }
    return stmt;
}

std::unique_ptr<OdbcRows> OdbcConnection::Result(SQLHSTMT stmt, THandle owned) const {
    auto rows = std::make_unique<OdbcRows>(&streaming_, stmt, std::move(owned),
                                           DescribeColumns(stmt, busy_, textAsBytes_), busy_);
    rows->ReadAhead(kReadAhead);
    return rows;
}

std::deque<Row> OdbcConnection::Query(std::string_view text) const {
    THandle stmt = Direct(text);
    const SQLHSTMT raw = stmt.get();
    return Result(raw, std::move(stmt))->Rows();
}

std::deque<Row> OdbcConnection::Rows(THandle stmt, SQLRETURN rc, std::string_view doing) const {
    Check(rc, SQL_HANDLE_STMT, stmt.get(), doing, busy_);
    const SQLHSTMT raw = stmt.get();
    return Result(raw, std::move(stmt))->Rows();
}

std::unique_ptr<DriverResult> OdbcConnection::Open(const ParsedSql& sql, std::span<const BoundValue> values) {
    Settle();
    if (dbms_ == TDbms::SQLite) {
        if (const std::optional<TReturning> split = SplitReturning(sql)) {
            return InsertThenRead(*split, values);
        }
    }
    Prepared& statement = Prepare(sql);
    Run(statement, sql, values);
    const SQLHSTMT stmt = statement.stmt.get();
    std::vector<TResultColumn> columns = DescribeColumns(stmt, busy_, textAsBytes_);
    if (columns.empty()) {
        throw EDatabaseError("The statement returns no rows; run it with ExecSQL");
    }
    auto rows = std::make_unique<OdbcRows>(&streaming_, stmt, THandle(), std::move(columns), busy_);
    rows->ReadAhead(kReadAhead);
    return rows;
}

std::int64_t OdbcConnection::Execute(const ParsedSql& sql, std::span<const BoundValue> values) {
    Settle();
    if (readsOutsideTransaction_ && !inTransaction_) {
        // A long run of reads writes: from here it is a write transaction, which the run's end ends.
        Direct(readOnly_ ? "BEGIN" : "BEGIN IMMEDIATE");
        inTransaction_ = true;
    }
    if (sql.Names.empty() && IsSchemaStatement(sql.Pieces.front())) {
        // Schema statements are run as they come, never kept prepared, and make what was known of
        // the tables stale.
        ForgetSchema();
        Direct(RewriteJetDelete(sql.Pieces.front()));
        wrote_ = true;
        return 0;
    }
    Prepared& statement = Prepare(sql);
    const SQLRETURN rc = Run(statement, sql, values);
    const SQLHSTMT stmt = statement.stmt.get();
    SQLSMALLINT columns = 0;
    Check(Odbc().SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt, "Running a statement", busy_);
    if (columns > 0) {
        Odbc().SQLFreeStmt(stmt, SQL_CLOSE);
        return -1;
    }
    if (rc == SQL_NO_DATA) {
        return 0;
    }
    SQLLEN count = 0;
    Check(Odbc().SQLRowCount(stmt, &count), SQL_HANDLE_STMT, stmt, "Counting the rows changed", busy_);
    wrote_ = wrote_ || count > 0;
    return std::max<SQLLEN>(count, 0);
}

bool OdbcConnection::InWalMode() const {
    const std::deque<Row> rows = Query("PRAGMA journal_mode");
    return !rows.empty() && !rows.front().empty() && rtl::SameText(TextOf(rows.front().front()), "wal");
}

std::unique_ptr<DriverResult> OdbcConnection::InsertThenRead(const TReturning& split,
                                                             std::span<const BoundValue> values) {
    const bool one = Execute(split.insert, values) == 1;
    const std::string table = QuoteIdentifier(FindParameterTargets(split.insert).Table);
    // Rows of no other insert: none where this one made no row.
    return Open(ParseSql("SELECT " + split.list + " FROM " + table +
                         (one ? " WHERE _rowid_ = last_insert_rowid()" : " WHERE 0 = 1")),
                {});
}

void OdbcConnection::ForgetSchema() {
    prepared_.clear();
    statementTables_.clear();
}

void OdbcConnection::BeginTransaction(TTransactionKind kind) {
    Settle();
    if (statementTransactions_ && kind == TTransactionKind::tkLongRead && !InWalMode()) {
        // With a rollback journal a reader's lock keeps every writer out for as long as it lasts:
        // a long run of reads is no transaction until it writes, each read seeing the file as it is.
        readsOutsideTransaction_ = true;
        return;
    }
    if (statementTransactions_) {
        // A writer takes the file's write lock at once, so that writers queue on it; a read-only
        // session cannot take it and begins as a reader.
        Direct(kind == TTransactionKind::tkWrite && !readOnly_ ? "BEGIN IMMEDIATE" : "BEGIN");
        inTransaction_ = true;
        return;
    }
    const bool reads = kind == TTransactionKind::tkSnapshot || kind == TTransactionKind::tkLongRead;
    const SQLUINTEGER wanted = reads && snapshotIsolation_ != 0 ? snapshotIsolation_ : writeIsolation_;
    // A level is set between transactions, and only when it changes.
    if (wanted != 0 && wanted != isolation_) {
        SetAttribute(SQL_ATTR_TXN_ISOLATION, wanted, "Setting the transaction's isolation");
        isolation_ = wanted;
    }
    SetAttribute(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, "Beginning a transaction");
    inTransaction_ = true;
}

void OdbcConnection::EndTransaction(SQLSMALLINT completion) {
    Settle();
    const SQLRETURN rc = Odbc().SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), completion);
    if (!SQL_SUCCEEDED(rc)) {
        Raise(Diagnostics(SQL_HANDLE_DBC, dbc_.get()), busy_,
              completion == SQL_COMMIT ? "Committing" : "Rolling back", rc);
    }
    inTransaction_ = false;
    if (namedLocks_) {
        namedLocks_ = false;
        Direct("SELECT RELEASE_ALL_LOCKS()");
    }
    SetAttribute(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, "Ending a transaction");
}

void OdbcConnection::Commit() {
    if (std::exchange(readsOutsideTransaction_, false) && !inTransaction_) {
        return;  // a long run of reads that wrote nothing
    }
    if (statementTransactions_) {
        Direct("COMMIT");
        inTransaction_ = false;
        return;
    }
    // A commit that fails leaves the transaction to be rolled back, as after any failed statement.
    EndTransaction(SQL_COMMIT);
}

void OdbcConnection::Rollback() {
    if (std::exchange(readsOutsideTransaction_, false) && !inTransaction_) {
        return;
    }
    if (statementTransactions_) {
        inTransaction_ = false;
        Direct("ROLLBACK");
        return;
    }
    EndTransaction(SQL_ROLLBACK);
}

void OdbcConnection::LockKey(std::string_view key) {
    const std::string statement = KeyLockStatement(keyLock_, kLockTable);
    if (statement.empty() || (readOnly_ && keyLock_ == TKeyLock::LockTable)) {
        return;  // the write lock is held already; a session that writes nothing has no row to lock
    }
    if (keyLock_ == TKeyLock::LockTable) {
        TakeFromLockTable(key);
        return;
    }
    const bool named = keyLock_ == TKeyLock::NamedLock || keyLock_ == TKeyLock::AppLock;
    const rtl::Variant value =
        named ? rtl::Variant(KeyLockName(key, catalog_)) : rtl::Variant(KeyNumber(key));
    const BoundValue bound{named ? TFieldType::ftString : TFieldType::ftLargeint, &value};
    const std::unique_ptr<DriverResult> result = Open(ParseSql(statement), std::span(&bound, 1));
    if (keyLock_ == TKeyLock::NamedLock) {
        namedLocks_ = true;
    }
    if (!named) {
        return;
    }
    const rtl::Variant answer = result->Eof() ? rtl::Null() : result->Value(0);
    const bool had =
        !answer.IsNull() && (keyLock_ == TKeyLock::NamedLock ? answer.AsInt64() == 1 : answer.AsInt64() >= 0);
    if (had) {
        return;
    }
    const std::string message =
        "The lock of a key was not had in time: another transaction holds it (" + dbmsName_ + ")";
    if (answer.IsNull()) {
        throw EDatabaseError(message);
    }
    throw EDatabaseBusy(message);
}

void OdbcConnection::TakeFromLockTable(std::string_view key) {
    const ParsedSql update = ParseSql(KeyLockStatement(TKeyLock::LockTable, kLockTable));
    const std::int64_t row = static_cast<std::int64_t>(static_cast<std::uint64_t>(KeyNumber(key)) %
                                                       static_cast<std::uint64_t>(kLockRows));
    const rtl::Variant value(row);
    const BoundValue bound{TFieldType::ftInteger, &value};
    // Asked of the catalog first: a statement on a table that is not there would end the
    // transaction on some systems (PostgreSQL).
    if (!StatementTableColumns(std::string(kLockTable)).empty() &&
        Execute(update, std::span(&bound, 1)) > 0) {
        return;
    }
    MakeLockRow(row);
    statementTables_.erase(std::string(kLockTable));
    if (Execute(update, std::span(&bound, 1)) == 0) {
        throw EDatabaseError("The key lock's row " + std::to_string(row) + " of " + std::string(kLockTable) +
                             " cannot be made");
    }
}

void OdbcConnection::MakeLockRow(std::int64_t row) const {
    // On a connection of its own, committed at once: the row must be there for every transaction,
    // whatever becomes of this one, and a schema statement would end this one on some systems.
    OdbcConnection maker(connectionString_, TOpenMode::omReadWrite, true);
    const std::string table(kLockTable);
    const std::vector<std::string> tables = maker.Tables();
    const bool exists =
        std::ranges::any_of(tables, [&](const std::string& t) { return rtl::SameText(t, table); });
    if (!exists) {
        const std::string integer = maker.TypeFor(TColumnKind::Integer);
        try {
            maker.Direct("CREATE TABLE " + table + " (LOCKKEY " + integer + " NOT NULL PRIMARY KEY, TAKEN " +
                         integer + " NOT NULL)");
        } catch (const EDatabaseError&) {
            // Made by another connection in the meantime; if not, the insert below says why.
        }
    }
    const std::string number = std::to_string(row);
    try {
        maker.Direct("INSERT INTO " + table + " (LOCKKEY, TAKEN) VALUES (" + number + ", 0)");
    } catch (const EDatabaseError&) {
        // Another connection made the row first; the update then finds it.
        if (maker.Query("SELECT LOCKKEY FROM " + table + " WHERE LOCKKEY = " + number).empty()) {
            throw;
        }
    }
}

std::string OdbcConnection::QuoteIdentifier(std::string_view exactName) const {
    if (quote_.empty()) {
        return std::string(exactName);  // the source quotes no identifiers: names go in plain
    }
    const char close = quote_ == "[" ? ']' : quote_.back();
    std::string quoted = quote_;
    for (const char c : exactName) {
        quoted += c;
        if (c == close) {
            quoted += c;
        }
    }
    quoted += close;
    return quoted;
}

bool OdbcConnection::IsReservedWord(std::string_view plain) {
    const std::string word = rtl::UpperCase(plain);
    return std::ranges::binary_search(kOdbcReservedWords, std::string_view(word)) ||
           std::ranges::binary_search(keywords_, word);
}

std::string OdbcConnection::Pattern(std::string_view name) const {
    if (escape_.empty()) {
        return std::string(name);  // the answers are filtered by the exact name
    }
    std::string pattern;
    for (const char c : name) {
        if (c == '_' || c == '%' || escape_.find(c) != std::string::npos) {
            pattern += escape_;
        }
        pattern += c;
    }
    return pattern;
}

std::vector<std::string> OdbcConnection::Tables() {
    Settle();
    THandle stmt(SQL_HANDLE_STMT, dbc_.get());
    static constexpr char kTypes[] = "TABLE,VIEW";
    static constexpr char kAll[] = "%";
    const std::string schema = Pattern(schema_);
    const SQLRETURN rc = Odbc().SQLTables(
        stmt.get(), CatalogArgument(), CatalogLength(),
        schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema.c_str())),
        static_cast<SQLSMALLINT>(schema.size()), reinterpret_cast<SQLCHAR*>(const_cast<char*>(kAll)), SQL_NTS,
        reinterpret_cast<SQLCHAR*>(const_cast<char*>(kTypes)), SQL_NTS);
    std::vector<std::string> tables;
    for (const Row& row : Rows(std::move(stmt), rc, "Listing the tables")) {
        tables.push_back(TextOf(row.at(2)));
    }
    return tables;
}

std::vector<TColumnInfo> OdbcConnection::ColumnInfo(std::string_view exactTable) const {
    Settle();
    THandle stmt(SQL_HANDLE_STMT, dbc_.get());
    const std::string schema = Pattern(schema_);
    const std::string table = Pattern(exactTable);
    static constexpr char kAll[] = "%";
    const SQLRETURN rc = Odbc().SQLColumns(
        stmt.get(), CatalogArgument(), CatalogLength(),
        schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema.c_str())),
        static_cast<SQLSMALLINT>(schema.size()), reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())),
        static_cast<SQLSMALLINT>(table.size()), reinterpret_cast<SQLCHAR*>(const_cast<char*>(kAll)), SQL_NTS);
    std::vector<std::pair<std::int64_t, TColumnInfo>> ordered;
    for (const Row& row : Rows(std::move(stmt), rc, "Reading a table's columns")) {
        if (TextOf(row.at(2)) != exactTable) {
            continue;  // a pattern without escapes reaches other names too
        }
        TColumnInfo c;
        c.Name = TextOf(row.at(3));
        c.DataType = static_cast<SQLSMALLINT>(NumberOf(row.at(4)));
        c.DeclaredType =
            DeclaredTypeOf(TextOf(row.at(5)), c.DataType, NumberOf(row.at(6)), NumberOf(row.at(8)));
        ordered.emplace_back(
            row.size() > 16 ? NumberOf(row.at(16)) : static_cast<std::int64_t>(ordered.size()), std::move(c));
    }
    std::ranges::stable_sort(ordered, {}, [](const auto& entry) { return entry.first; });
    std::vector<TColumnInfo> columns;
    for (auto& [position, column] : ordered) {
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<TCatalogColumn> OdbcConnection::Columns(std::string_view exactTable) {
    std::vector<TCatalogColumn> columns;
    for (TColumnInfo& c : ColumnInfo(exactTable)) {
        columns.push_back({std::move(c.Name), std::move(c.DeclaredType)});
    }
    return columns;
}

std::vector<TCatalogIndex> OdbcConnection::Indexes(std::string_view exactTable) {
    Settle();
    THandle stmt(SQL_HANDLE_STMT, dbc_.get());
    const std::string table(exactTable);
    const SQLRETURN rc = Odbc().SQLStatistics(
        stmt.get(), CatalogArgument(), CatalogLength(),
        schema_.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema_.c_str())),
        static_cast<SQLSMALLINT>(schema_.size()),
        reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())), static_cast<SQLSMALLINT>(table.size()),
        SQL_INDEX_ALL, SQL_QUICK);
    // Rows come index by index, each index's columns in order.
    std::vector<TCatalogIndex> indexes;
    for (const Row& row : Rows(std::move(stmt), rc, "Reading a table's indexes")) {
        if (NumberOf(row.at(6)) == SQL_TABLE_STAT) {
            continue;
        }
        const std::string name = TextOf(row.at(5));
        if (indexes.empty() || indexes.back().Name != name) {
            TCatalogIndex index;
            index.Name = name;
            index.Unique = NumberOf(row.at(3)) == SQL_FALSE;
            indexes.push_back(std::move(index));
        }
        TCatalogIndex& index = indexes.back();
        const rtl::Variant& column = row.at(8);
        if (column.IsNull()) {
            index.Unique = false;  // an expression: no column of its own is unique
        }
        if (row.size() > 12 && !row.at(12).IsNull() && !TextOf(row.at(12)).empty()) {
            index.Unique = false;  // a condition: unique among some rows only
        }
        index.Columns.push_back(TextOf(column));
        index.KeyColumns = index.Columns.size();
    }
    if (const std::string_view partial = PartialIndexQuery(dbms_);
        !partial.empty() && std::ranges::any_of(indexes, &TCatalogIndex::Unique)) {
        for (const auto& row : SelectRows(*this, partial, {rtl::Variant(table)})) {
            for (TCatalogIndex& index : indexes) {
                if (index.Name == TextOf(row.at(0))) {
                    index.Unique = false;
                }
            }
        }
    }
    return indexes;
}

std::vector<std::string> OdbcConnection::PrimaryKey(std::string_view exactTable) {
    Settle();
    THandle stmt(SQL_HANDLE_STMT, dbc_.get());
    const std::string table(exactTable);
    const SQLRETURN rc = Odbc().SQLPrimaryKeys(
        stmt.get(), CatalogArgument(), CatalogLength(),
        schema_.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema_.c_str())),
        static_cast<SQLSMALLINT>(schema_.size()),
        reinterpret_cast<SQLCHAR*>(const_cast<char*>(table.c_str())), static_cast<SQLSMALLINT>(table.size()));
    std::vector<std::pair<std::int64_t, std::string>> keyed;
    for (const Row& row : Rows(std::move(stmt), rc, "Reading a table's primary key")) {
        keyed.emplace_back(NumberOf(row.at(4)), TextOf(row.at(3)));
    }
    std::ranges::stable_sort(keyed, {}, [](const auto& entry) { return entry.first; });
    std::vector<std::string> columns;
    for (auto& [sequence, column] : keyed) {
        columns.push_back(std::move(column));
    }
    if (columns.size() < 2) {
        return columns;
    }
    // Some drivers number a key's columns in the table's order (SQLite's, MariaDB's); the key's own
    // index has them in the key's.
    std::vector<std::string> wanted = columns;
    std::ranges::sort(wanted);
    for (const TCatalogIndex& index : Indexes(exactTable)) {
        std::vector<std::string> indexed = index.Columns;
        std::ranges::sort(indexed);
        if (index.Unique && indexed == wanted) {
            return index.Columns;
        }
    }
    return columns;
}

const std::vector<TColumnInfo>& OdbcConnection::StatementTableColumns(const std::string& table) {
    if (auto known = statementTables_.find(table); known != statementTables_.end()) {
        return known->second;
    }
    // A plain name means what the source folds it to; the catalog has the folded name.
    std::vector<std::string> candidates{table};
    if (identifierCase_ == TIdentifierCase::FoldsUpper) {
        candidates.push_back(rtl::UpperCase(table));
    } else if (identifierCase_ == TIdentifierCase::FoldsLower) {
        candidates.push_back(rtl::LowerCase(table));
    }
    std::vector<TColumnInfo> columns;
    for (const std::string& candidate : candidates) {
        columns = ColumnInfo(candidate);
        if (!columns.empty()) {
            break;
        }
    }
    return statementTables_.emplace(table, std::move(columns)).first->second;
}

std::vector<SQLSMALLINT> OdbcConnection::TargetTypes(const ParsedSql& sql) {
    std::vector<SQLSMALLINT> types(sql.Names.size(), SQL_UNKNOWN_TYPE);
    if (sql.Names.empty()) {
        return types;
    }
    const ParameterTargets targets = FindParameterTargets(sql);
    if (targets.Table.empty()) {
        return types;
    }
    const std::vector<TColumnInfo>& columns = StatementTableColumns(targets.Table);
    for (std::size_t i = 0; i < types.size() && i < targets.Columns.size(); ++i) {
        const auto found = std::ranges::find_if(
            columns, [&](const TColumnInfo& c) { return rtl::SameText(c.Name, targets.Columns[i]); });
        if (found != columns.end()) {
            types[i] = found->DataType;
        }
    }
    return types;
}

const std::vector<TTypeInfo>& OdbcConnection::Types() const {
    if (types_) {
        return *types_;
    }
    Settle();
    THandle stmt(SQL_HANDLE_STMT, dbc_.get());
    const SQLRETURN rc = Odbc().SQLGetTypeInfo(stmt.get(), SQL_ALL_TYPES);
    std::vector<TTypeInfo> types;
    for (const Row& row : Rows(std::move(stmt), rc, "Reading the data source's types")) {
        TTypeInfo t;
        t.Name = TextOf(row.at(0));
        t.DataType = static_cast<SQLSMALLINT>(NumberOf(row.at(1)));
        t.ColumnSize = NumberOf(row.at(2));
        t.TakesLength = !rtl::Trim(TextOf(row.at(5))).empty();
        t.AutoUnique = row.size() > 11 && NumberOf(row.at(11)) == SQL_TRUE;
        types.push_back(std::move(t));
    }
    types_ = std::move(types);
    return *types_;
}

std::string OdbcConnection::TypeFor(TColumnKind kind) const {
    const std::vector<TTypeInfo>& types = Types();
    // Within a data type, the driver lists the closest match first. A plain type is one that
    // assigns nothing, where the driver tells them apart (some say every number type may).
    const auto first = [&types](SQLSMALLINT dataType, bool autoUnique) -> const TTypeInfo* {
        const TTypeInfo* any = nullptr;
        for (const TTypeInfo& t : types) {
            if (t.DataType != dataType) {
                continue;
            }
            if (t.AutoUnique == autoUnique) {
                return &t;
            }
            if (any == nullptr && !autoUnique) {
                any = &t;
            }
        }
        return any;
    };
    switch (kind) {
        case TColumnKind::Key: {
            if (const std::string_view key = AssignedKeyType(dbms_); !key.empty()) {
                return std::string(key);
            }
            if (const TTypeInfo* t = first(SQL_INTEGER, true)) {
                return t->Name + " PRIMARY KEY";
            }
            throw EDatabaseError(
                "The data source (" + dbmsName_ +
                ") has no integer type that it assigns on insert, which an explorer key needs");
        }
        case TColumnKind::Integer: {
            const TTypeInfo* t = first(SQL_INTEGER, false);
            return t != nullptr ? t->Name : "INTEGER";
        }
        case TColumnKind::Name: {
            const TTypeInfo* t = first(SQL_VARCHAR, false);
            return t == nullptr ? "VARCHAR(255)" : t->TakesLength ? t->Name + "(255)" : t->Name;
        }
        case TColumnKind::DateTime: {
            const TTypeInfo* t = first(SQL_DOUBLE, false);
            if (t == nullptr) {
                t = first(SQL_FLOAT, false);
            }
            return t != nullptr ? t->Name : "DOUBLE PRECISION";
        }
        case TColumnKind::Blob: {
            if (dbms_ == TDbms::SQLite) {
                return "BLOB";  // a declared type that SQLite stores as it comes
            }
            // Of the long binary types the one that holds the most.
            const TTypeInfo* best = nullptr;
            for (const TTypeInfo& t : types) {
                if (t.DataType == SQL_LONGVARBINARY && (best == nullptr || t.ColumnSize > best->ColumnSize)) {
                    best = &t;
                }
            }
            return best != nullptr ? best->Name : "BLOB";
        }
    }
    return "INTEGER";
}

std::vector<std::string> OdbcConnection::CreateTableStatements(const TTableSpec& table) const {
    return {CreateTableText(table, [this](TColumnKind kind) { return TypeFor(kind); }) +
            TableOptions(dbms_, dbmsName_)};
}

std::string OdbcConnection::HeadExpression(std::string_view, std::string_view, std::string_view column,
                                           std::string_view, int length) {
    const std::string n = std::to_string(length);
    const std::string c(column);
    switch (dbms_) {
        case TDbms::PostgreSQL:
            return "substring(" + c + " from 1 for " + n + ")";
        case TDbms::SQLite:
            return "substr(" + c + ", 1, " + n + ")";
        case TDbms::Oracle:
            return "DBMS_LOB.SUBSTR(" + c + ", " + n + ", 1)";
        case TDbms::MariaDB:
        case TDbms::SqlServer:
            return "SUBSTRING(" + c + ", 1, " + n + ")";
        default:
            return "{fn SUBSTRING(" + c + ", 1, " + n + ")}";
    }
}

// The string with the password as its PWD pair (OdbcDbms.h).
std::string WithPasswordGiven(std::string_view connectionString, std::string_view password) {
    const std::size_t pairs = rtl::StartsText(kScheme, connectionString) ? kScheme.size() : 0;
    return std::string(connectionString.substr(0, pairs)) +
           odbc::WithPassword(connectionString.substr(pairs), password);
}

}  // namespace

std::unique_ptr<DriverConnection> Connect(std::string_view connectionString, TOpenMode mode) {
    return std::make_unique<OdbcConnection>(connectionString, mode, false);
}

std::unique_ptr<DriverConnection> ConnectWithLockTable(std::string_view connectionString, TOpenMode mode) {
    return std::make_unique<OdbcConnection>(connectionString, mode, true);
}

const TEngine& Engine() {
    static const TEngine engine{.Name = "ODBC",
                                .Schemes = {"odbc"},
                                .Connect = &Connect,
                                .Form = "odbc:DSN=NAME;UID=USER;PWD=PASSWORD or odbc:Driver=DRIVER;...",
                                .WithPassword = &WithPasswordGiven,
                                .FilePatterns = {},
                                .DataSourcePairs = true};
    return engine;
}

}  // namespace ado::odbc
