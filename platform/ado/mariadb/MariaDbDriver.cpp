#include "platform/ado/mariadb/MariaDbDriver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/DriverSupport.h"
#include "platform/ado/ValueText.h"
#include "platform/ado/mariadb/Libmariadb.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ado::mariadb {

namespace {

// Server error numbers this driver tells apart.
enum : unsigned {
    kErCheckRead = 1020,        // a snapshot read overtaken by a writer (snapshot isolation)
    kErAccessDenied = 1045,     // the user, from that host, with that password (or none), refused
    kErLockWaitTimeout = 1205,  // a row lock not granted within innodb_lock_wait_timeout
    kErLockDeadlock = 1213,     // chosen as a deadlock's victim; the transaction is rolled back
    kErNeedReprepare = 1615,    // a prepared statement whose tables changed too often meanwhile
    kErUserLockDeadlock = 3058,
    kErLockNowait = 3572,
};

// The start of a write transaction: READ COMMITTED, as the session is.
constexpr std::string_view kStartWrite = "START TRANSACTION";

// Idle prepared statements kept per text; beyond this many texts the oldest are closed.
constexpr std::size_t kStatementCacheTexts = 64;

constexpr unsigned kDefaultPort = 3306;

bool IsBusy(unsigned error) {
    return error == kErCheckRead || error == kErLockWaitTimeout || error == kErLockDeadlock ||
           error == kErUserLockDeadlock || error == kErLockNowait;
}

[[noreturn]] void Raise(unsigned error, const char* message) {
    std::string text = message != nullptr && *message != '\0' ? message : "unknown MariaDB error";
    if (IsBusy(error)) {
        throw EDatabaseBusy(std::move(text));
    }
    throw EDatabaseError(std::move(text));
}

// ---- the connection string ----

constexpr std::array<std::string_view, 2> kSchemes = {"mysql://", "mariadb://"};

unsigned Number(std::string_view text, unsigned highest, std::string_view what, std::string_view url) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > highest) {
        throw EDatabaseError("The " + std::string(what) + " in \"" + DescribeConnection(url) +
                             "\" is no number up to " + std::to_string(highest));
    }
    return value;
}

// The reserved words of MariaDB 10.11, and those MySQL 8 reserves besides, which name only when
// quoted. Sorted, upper case.
// clang-format off
constexpr std::array<std::string_view, 277> kReserved = {
    "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE",
    "BETWEEN", "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE",
    "CHAR", "CHARACTER", "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE",
    "CONVERT", "CREATE", "CROSS", "CUBE", "CUME_DIST", "CURRENT_DATE", "CURRENT_ROLE",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DATABASES",
    "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE",
    "DEFAULT", "DELAYED", "DELETE", "DELETE_DOMAIN_ID", "DENSE_RANK", "DESC", "DESCRIBE",
    "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV", "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL",
    "EACH", "ELSE", "ELSEIF", "EMPTY", "ENCLOSED", "ESCAPED", "EXCEPT", "EXISTS", "EXIT", "EXPLAIN",
    "FALSE", "FETCH", "FIRST_VALUE", "FLOAT", "FLOAT4", "FLOAT8", "FOR", "FORCE", "FOREIGN", "FROM",
    "FULLTEXT", "FUNCTION", "GENERATED", "GET", "GRANT", "GROUP", "GROUPING", "GROUPS", "HAVING",
    "HIGH_PRIORITY", "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE",
    "IGNORE_DOMAIN_IDS", "IN", "INDEX", "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT",
    "INT1", "INT2", "INT3", "INT4", "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO",
    "IO_AFTER_GTIDS", "IO_BEFORE_GTIDS", "IS", "ITERATE", "JOIN", "JSON_TABLE", "KEY", "KEYS",
    "KILL", "LAG", "LAST_VALUE", "LATERAL", "LEAD", "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT",
    "LINEAR", "LINES", "LOAD", "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB",
    "LONGTEXT", "LOOP", "LOW_PRIORITY", "MASTER_BIND", "MASTER_DEMOTE_TO_REPLICA",
    "MASTER_DEMOTE_TO_SLAVE", "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH", "MAXVALUE", "MEDIUMBLOB",
    "MEDIUMINT", "MEDIUMTEXT", "MIDDLEINT", "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD",
    "MODIFIES", "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NTH_VALUE", "NTILE", "NULL", "NUMERIC",
    "OF", "OFFSET", "ON", "OPTIMIZE", "OPTIMIZER_COSTS", "OPTION", "OPTIONALLY", "OR", "ORDER",
    "OUT", "OUTER", "OUTFILE", "OVER", "PAGE_CHECKSUM", "PARSE_VCOL_EXPR", "PARTITION",
    "PERCENT_RANK", "PORTION", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE", "RANGE", "RANK",
    "READ", "READS", "READ_WRITE", "REAL", "RECURSIVE", "REFERENCES", "REF_SYSTEM_ID", "REGEXP",
    "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESTRICT", "RETURN",
    "RETURNING", "REVOKE", "RIGHT", "RLIKE", "ROW", "ROWS", "ROW_NUMBER", "SCHEMA", "SCHEMAS",
    "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL", "SMALLINT",
    "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING", "SQL_BIG_RESULT",
    "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING", "STATS_AUTO_RECALC",
    "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STORED", "STRAIGHT_JOIN", "SYSTEM", "TABLE",
    "TERMINATED", "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRUE",
    "UNDO", "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING", "UTC_DATE",
    "UTC_TIME", "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING",
    "VIRTUAL", "WHEN", "WHERE", "WHILE", "WINDOW", "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL",
};
// clang-format on
static_assert(std::is_sorted(kReserved.begin(), kReserved.end()), "kReserved is searched by halves");

// ---- values ----

bool IsDateType(TFieldType type) {
    return type == TFieldType::ftDateTime || type == TFieldType::ftDate || type == TFieldType::ftTime;
}

// A column's type as information_schema.COLUMNS names it (DATA_TYPE), for what a bound date-time
// becomes.
TFieldType TypeOfDataType(std::string_view dataType) {
    const std::string t = rtl::UpperCase(dataType);
    if (t == "DATETIME" || t == "TIMESTAMP") {
        return TFieldType::ftDateTime;
    }
    if (t == "DATE") {
        return TFieldType::ftDate;
    }
    if (t == "TIME") {
        return TFieldType::ftTime;
    }
    return TFieldType::ftUnknown;
}

bool IsBinaryField(const MYSQL_FIELD& field) {
    return field.charsetnr == 63;
}

TFieldType FieldType(const MYSQL_FIELD& field) {
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_YEAR:
            return TFieldType::ftSmallint;
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
            return (field.flags & UNSIGNED_FLAG) != 0 && field.type == MYSQL_TYPE_LONG
                       ? TFieldType::ftLargeint
                       : TFieldType::ftInteger;
        case MYSQL_TYPE_LONGLONG:
            return TFieldType::ftLargeint;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return TFieldType::ftFloat;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
            return TFieldType::ftDate;
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
            return TFieldType::ftTime;
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            return TFieldType::ftDateTime;
        case MYSQL_TYPE_STRING:
            return IsBinaryField(field) ? TFieldType::ftBytes : TFieldType::ftFixedChar;
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_ENUM:
        case MYSQL_TYPE_SET:
            return IsBinaryField(field) ? TFieldType::ftVarBytes : TFieldType::ftString;
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_JSON:
            return IsBinaryField(field) ? TFieldType::ftBlob : TFieldType::ftMemo;
        case MYSQL_TYPE_GEOMETRY:
        case MYSQL_TYPE_BIT:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftUnknown;
    }
}

// How a column's value is fetched: into a buffer of its own (numbers, dates), or as bytes read on
// demand from the row (text, binary, decimals).
enum class Fetch { Integer, Double, Time, Bytes, Nothing };

Fetch FetchOf(const MYSQL_FIELD& field) {
    switch (field.type) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_YEAR:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONGLONG:
            return Fetch::Integer;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return Fetch::Double;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_TIME2:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_DATETIME2:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIMESTAMP2:
            return Fetch::Time;
        case MYSQL_TYPE_NULL:
            return Fetch::Nothing;
        default:
            return Fetch::Bytes;
    }
}

rtl::Variant IntegerValue(std::int64_t v) {
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
        return rtl::Variant(static_cast<std::int32_t>(v));
    }
    return rtl::Variant(v);
}

// A date, time or date-time of the server as the explorer's day count, to the millisecond (as the
// other engines give it). The zero date ("0000-00-00") is no date: null.
rtl::Variant TimeValue(const MYSQL_TIME& t) {
    const auto ms = static_cast<int>(t.second_part / 1000);
    if (t.time_type == MYSQL_TIMESTAMP_TIME) {
        const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + ms / 1000.0;
        return rtl::Variant::FromDateTime((t.neg ? -seconds : seconds) / 86400.0);
    }
    if (t.year == 0 && t.month == 0 && t.day == 0) {
        return rtl::Null();
    }
    rtl::DateTimeParts parts;
    parts.year = static_cast<int>(t.year);
    parts.month = static_cast<int>(t.month);
    parts.day = static_cast<int>(t.day);
    parts.hour = static_cast<int>(t.hour);
    parts.minute = static_cast<int>(t.minute);
    parts.second = static_cast<int>(t.second);
    parts.millisecond = ms;
    try {
        return rtl::Variant::FromDateTime(rtl::EncodeDateTime(parts));
    } catch (const rtl::Exception&) {
        // A date the calendar has not ("2024-02-00", which a lenient sql_mode stores): its text.
        char text[32];
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        return rtl::Variant(std::string(text));
    }
}

// A day count as a value for a column of a date type; a DATE column's value without its time of day
// where it has none.
MYSQL_TIME TimeOfValue(double days, TFieldType column, enum_field_types& type) {
    MYSQL_TIME t{};
    if (column == TFieldType::ftTime) {
        const double seconds = std::round(std::fabs(days) * 86400000.0) / 1000.0;
        const auto whole = static_cast<std::uint64_t>(seconds);
        t.neg = days < 0;
        t.hour = static_cast<unsigned>(whole / 3600);
        t.minute = static_cast<unsigned>(whole / 60 % 60);
        t.second = static_cast<unsigned>(whole % 60);
        t.second_part =
            static_cast<unsigned long>(std::lround((seconds - static_cast<double>(whole)) * 1000) * 1000);
        t.time_type = MYSQL_TIMESTAMP_TIME;
        type = MYSQL_TYPE_TIME;
        return t;
    }
    const rtl::DateTimeParts parts = rtl::DecodeDateTime(days);
    t.year = static_cast<unsigned>(parts.year);
    t.month = static_cast<unsigned>(parts.month);
    t.day = static_cast<unsigned>(parts.day);
    t.hour = static_cast<unsigned>(parts.hour);
    t.minute = static_cast<unsigned>(parts.minute);
    t.second = static_cast<unsigned>(parts.second);
    t.second_part = static_cast<unsigned long>(parts.millisecond) * 1000;
    const bool dayOnly = parts.hour == 0 && parts.minute == 0 && parts.second == 0 && parts.millisecond == 0;
    if (column == TFieldType::ftDate && dayOnly) {
        t.time_type = MYSQL_TIMESTAMP_DATE;
        type = MYSQL_TYPE_DATE;
    } else {
        t.time_type = MYSQL_TIMESTAMP_DATETIME;
        type = MYSQL_TYPE_DATETIME;
    }
    return t;
}

// Whether a statement changes the schema, after which prepared statements and known column types
// are let go.
bool ChangesSchema(std::string_view sql) {
    const std::string text = rtl::Trim(sql);
    for (const std::string_view verb : {"CREATE", "ALTER", "DROP", "RENAME", "TRUNCATE"}) {
        if (rtl::StartsText(verb, text) &&
            (text.size() == verb.size() || !std::isalnum(static_cast<unsigned char>(text[verb.size()])))) {
            return true;
        }
    }
    return false;
}

// Whether a statement only reads what is committed: a select that locks no rows. Inside a READ
// COMMITTED transaction it sees what it would see outside one.
bool PlainRead(std::string_view sql) {
    // In capitals, each run of blanks and line ends one space.
    std::string text;
    for (const char c : rtl::Trim(sql)) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    if (!text.starts_with("SELECT") ||
        (text.size() > 6 && std::isalnum(static_cast<unsigned char>(text[6])))) {
        return false;
    }
    for (const std::string_view locking : {" FOR UPDATE", " FOR SHARE", " LOCK IN SHARE MODE", " INTO "}) {
        if (text.find(locking) != std::string::npos) {
            return false;
        }
    }
    return true;
}

struct ConnectionCloser {
    void operator()(MYSQL* conn) const noexcept { Libmariadb().mysql_close(conn); }
};
struct StatementCloser {
    void operator()(MYSQL_STMT* stmt) const noexcept { Libmariadb().mysql_stmt_close(stmt); }
};
struct ResultFreer {
    void operator()(MYSQL_RES* res) const noexcept { Libmariadb().mysql_free_result(res); }
};
using ConnectionPtr = std::unique_ptr<MYSQL, ConnectionCloser>;
using StatementPtr = std::unique_ptr<MYSQL_STMT, StatementCloser>;
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultFreer>;

class MariaDbConnection;

// A prepared statement on loan from the connection's cache; goes back there when released, unless
// it failed in a way that leaves it unusable.
class Lease {
  public:
    Lease(MariaDbConnection& owner, std::string sql, StatementPtr stmt)
        : owner_(&owner), sql_(std::move(sql)), stmt_(std::move(stmt)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    [[nodiscard]] MYSQL_STMT* get() const { return stmt_.get(); }
    [[nodiscard]] const std::string& Text() const { return sql_; }
    // The statement is closed rather than kept (its rows could not all be read).
    void Spoil() noexcept { spoiled_ = true; }

  private:
    MariaDbConnection* owner_;
    std::string sql_;
    StatementPtr stmt_;
    bool spoiled_ = false;
};

[[noreturn]] void RaiseStatement(MYSQL_STMT* stmt) {
    Raise(Libmariadb().mysql_stmt_errno(stmt), Libmariadb().mysql_stmt_error(stmt));
}

// One column of a result.
struct Column {
    std::string name;
    TFieldType type = TFieldType::ftUnknown;
    Fetch fetch = Fetch::Bytes;
    enum_field_types fieldType = MYSQL_TYPE_NULL;
    bool isUnsigned = false;
    bool binary = false;
};

// The rows of a statement, read one at a time as the server sends them: while the walk keeps up
// with the server, only the current row is in memory, in the client library's buffer, and a column
// is copied out only when it is asked for. The connection can run nothing else until the rows are
// all read, so before its next statement it has the rest read into memory (Drain), and the walk
// goes on from there; a count asked before the end does the same. A result closed part way has the
// rest of its rows read and dropped.
class MariaDbRows final : public DriverResult {
  public:
    MariaDbRows(MariaDbConnection& connection, Lease lease, MYSQL_RES* metadata);
    ~MariaDbRows() override;
    MariaDbRows(const MariaDbRows&) = delete;
    MariaDbRows& operator=(const MariaDbRows&) = delete;

    [[nodiscard]] int ColumnCount() const override { return static_cast<int>(columns_.size()); }
    [[nodiscard]] const std::string& ColumnName(int column) const override { return At(column).name; }
    [[nodiscard]] TFieldType ColumnType(int column) const override { return At(column).type; }
    [[nodiscard]] std::int64_t RowCount() override {
        Drain();
        return passed_ + static_cast<std::int64_t>(ahead_.size());
    }
    [[nodiscard]] bool Eof() const override { return eof_; }
    void Next() override;
    [[nodiscard]] rtl::Variant Value(int column) override;
    [[nodiscard]] bool IsNull(int column) override;
    void SaveToStream(int column, rtl::TStream& stream) override;

    // Reads the rows still to come into memory, freeing the connection for another statement.
    void Drain();
    // Reads the first row; called once, right after the statement ran.
    void Start() { FetchNext(); }

  private:
    [[nodiscard]] const Column& At(int column) const { return columns_.at(static_cast<std::size_t>(column)); }
    [[nodiscard]] std::size_t Index(int column) const {
        (void)At(column);
        return static_cast<std::size_t>(column);
    }
    // Moves the statement to its next row; at the end, lets the statement go.
    void FetchNext();
    // The current row's value as the statement holds it.
    [[nodiscard]] rtl::Variant Current(std::size_t column);
    [[nodiscard]] std::string CurrentBytes(std::size_t column, unsigned long offset, unsigned long length);
    // Gives the statement back and frees the connection.
    void Release() noexcept;

    MariaDbConnection& connection_;
    std::optional<Lease> lease_;  // while rows may still come from the server
    bool streaming_ = true;       // the current row (if any) is the statement's
    bool eof_ = false;
    std::int64_t passed_ = 0;                      // rows the walk has moved past
    std::deque<std::vector<rtl::Variant>> ahead_;  // rows read ahead (the current one first)
    std::vector<Column> columns_;
    // What the client library fetches each row into (bound once; never moved).
    std::vector<MYSQL_BIND> binds_;
    std::vector<std::int64_t> integers_;
    std::vector<double> doubles_;
    std::vector<MYSQL_TIME> times_;
    std::vector<unsigned long> lengths_;
    std::vector<my_bool> nulls_;
    std::vector<my_bool> truncated_;
    char scratch_ = 0;
};

class MariaDbConnection final : public DriverConnection {
  public:
    MariaDbConnection(const TServerAddress& address, TOpenMode mode);

    std::unique_ptr<DriverResult> Open(const ParsedSql& sql, std::span<const BoundValue> values) override;
    std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) override;
    void BeginTransaction(TTransactionKind kind) override;
    void Commit() override { EndTransaction("COMMIT"); }
    void Rollback() override { EndTransaction("ROLLBACK"); }
    void LockKey(std::string_view key) override;

    [[nodiscard]] std::string QuoteIdentifier(std::string_view exactName) const override {
        return Quoted(exactName, '`', '`');
    }
    [[nodiscard]] TIdentifierCase IdentifierCase() const override {
        return tableNamesFold_ ? TIdentifierCase::Insensitive : TIdentifierCase::Sensitive;
    }
    [[nodiscard]] bool IsReservedWord(std::string_view plain) override {
        return std::binary_search(kReserved.begin(), kReserved.end(), rtl::UpperCase(plain));
    }

    [[nodiscard]] std::vector<std::string> Tables() override;
    [[nodiscard]] std::vector<TCatalogColumn> Columns(std::string_view exactTable) override;
    [[nodiscard]] std::vector<TCatalogIndex> Indexes(std::string_view exactTable) override;
    [[nodiscard]] std::vector<std::string> PrimaryKey(std::string_view exactTable) override;

    [[nodiscard]] std::vector<std::string> CreateTableStatements(const TTableSpec& table) const override;

    [[nodiscard]] std::string LimitRows(std::string_view select, std::int64_t rows) const override {
        return std::string(select) + " LIMIT " + std::to_string(rows);
    }
    // InnoDB reads a long value whole off its pages whatever part of it is asked for; only its head
    // travels.
    [[nodiscard]] std::string HeadExpression(std::string_view, std::string_view, std::string_view column,
                                             std::string_view, int length) override {
        return "SUBSTRING(" + std::string(column) + ", 1, " + std::to_string(length) + ")";
    }
    [[nodiscard]] bool InsertReturns() const override { return returning_; }

    // ---- for the results and leases ----
    void Give(std::string sql, StatementPtr stmt) noexcept;
    void Streaming(MariaDbRows* rows) noexcept { streaming_ = rows; }
    [[nodiscard]] MariaDbRows* StreamingRows() const noexcept { return streaming_; }

  private:
    [[noreturn]] void RaiseConnection() const {
        Raise(Libmariadb().mysql_errno(conn_.get()), Libmariadb().mysql_error(conn_.get()));
    }
    // Frees the connection of a result whose rows are still coming, for the next statement.
    void Settle() {
        if (streaming_ != nullptr) {
            streaming_->Drain();
        }
    }
    // Runs statements without values through the text protocol, after the transaction's start where
    // one is waiting, all in one round trip (';' between them); answers the last one's rows, each
    // value as text (none for NULL). The first that fails is the failure, and the rest do not run.
    using TextRows = std::vector<std::vector<std::optional<std::string>>>;
    TextRows Text(const std::string& sql);
    // The statement's text prepared (a cached statement where one is idle).
    [[nodiscard]] Lease Take(const std::string& sql);
    // Runs the statement with the values bound; answers the lease whose statement ran.
    [[nodiscard]] Lease Run(const ParsedSql& sql, std::span<const BoundValue> values);
    void BindAndExecute(MYSQL_STMT* stmt, const ParsedSql& sql, std::span<const BoundValue> values);
    // The date types of a table's columns by upper-case name, read once per table.
    [[nodiscard]] TFieldType ColumnDateType(const std::string& table, const std::string& column);
    void EndTransaction(const char* verb);
    [[nodiscard]] bool SameTable(const rtl::Variant& catalogName, std::string_view exactTable) const;
    void ForgetSchema() noexcept {
        idle_.Clear();
        dateTypes_.clear();
    }

    ConnectionPtr conn_;
    std::string database_;
    bool readOnly_;
    bool tableNamesFold_ = false;
    bool isMariaDb_ = true;
    bool returning_ = false;
    MariaDbRows* streaming_ = nullptr;  // the result whose rows are still coming, if any
    std::string starting_;              // the transaction's start, sent with the next statement
    std::vector<std::string> locks_;    // the key locks taken in the transaction, once per taking
    TStatementCache<StatementPtr> idle_{kStatementCacheTexts};
    std::unordered_map<std::string, std::unordered_map<std::string, TFieldType>> dateTypes_;
};

Lease::~Lease() {
    if (stmt_ != nullptr && !spoiled_) {
        owner_->Give(std::move(sql_), std::move(stmt_));
    }
}

// ---- results ----

MariaDbRows::MariaDbRows(MariaDbConnection& connection, Lease lease, MYSQL_RES* metadata)
    : connection_(connection), lease_(std::move(lease)) {
    const TLibmariadb& my = Libmariadb();
    const unsigned n = my.mysql_num_fields(metadata);
    const MYSQL_FIELD* fields = my.mysql_fetch_fields(metadata);
    columns_.resize(n);
    binds_.assign(n, MYSQL_BIND{});
    integers_.assign(n, 0);
    doubles_.assign(n, 0);
    times_.assign(n, MYSQL_TIME{});
    lengths_.assign(n, 0);
    nulls_.assign(n, 0);
    truncated_.assign(n, 0);
    for (unsigned i = 0; i < n; ++i) {
        Column& c = columns_[i];
        const MYSQL_FIELD& f = fields[i];
        c.name.assign(f.name, f.name_length);
        c.type = FieldType(f);
        c.fetch = FetchOf(f);
        c.fieldType = f.type;
        c.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
        c.binary = IsBinaryField(f);
        MYSQL_BIND& b = binds_[i];
        b.length = &lengths_[i];
        b.is_null = &nulls_[i];
        b.error = &truncated_[i];
        switch (c.fetch) {
            case Fetch::Integer:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &integers_[i];
                b.is_unsigned = c.isUnsigned;
                break;
            case Fetch::Double:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &doubles_[i];
                break;
            case Fetch::Time:
                b.buffer_type = f.type;
                b.buffer = &times_[i];
                b.buffer_length = sizeof(MYSQL_TIME);
                break;
            case Fetch::Bytes:
            case Fetch::Nothing:
                // Only the length: the bytes are copied out when asked for (mysql_stmt_fetch_column).
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = &scratch_;
                b.buffer_length = 0;
                break;
        }
    }
    if (my.mysql_stmt_bind_result(lease_->get(), binds_.data()) != 0) {
        lease_->Spoil();
        RaiseStatement(lease_->get());
    }
    connection_.Streaming(this);
}

MariaDbRows::~MariaDbRows() {
    if (lease_) {
        // The rest of the rows are read and dropped: the connection takes no other statement until
        // then.
        const TLibmariadb& my = Libmariadb();
        int rc = 0;
        while ((rc = my.mysql_stmt_fetch(lease_->get())) == 0 || rc == MYSQL_DATA_TRUNCATED) {
        }
        if (rc != MYSQL_NO_DATA) {
            lease_->Spoil();
        }
    }
    Release();
}

void MariaDbRows::Release() noexcept {
    if (connection_.StreamingRows() == this) {
        connection_.Streaming(nullptr);
    }
    if (lease_) {
        Libmariadb().mysql_stmt_free_result(lease_->get());
        lease_.reset();
    }
}

void MariaDbRows::FetchNext() {
    const int rc = Libmariadb().mysql_stmt_fetch(lease_->get());
    if (rc == 0 || rc == MYSQL_DATA_TRUNCATED) {
        return;
    }
    if (rc == MYSQL_NO_DATA) {
        eof_ = true;
        streaming_ = false;
        Release();
        return;
    }
    // The server's failure part way: the statement cannot be used again.
    eof_ = true;
    streaming_ = false;
    lease_->Spoil();
    const unsigned error = Libmariadb().mysql_stmt_errno(lease_->get());
    const std::string message = Libmariadb().mysql_stmt_error(lease_->get());
    Release();
    Raise(error, message.c_str());
}

void MariaDbRows::Next() {
    if (eof_) {
        return;
    }
    ++passed_;
    if (streaming_) {
        FetchNext();
        return;
    }
    ahead_.pop_front();
    eof_ = ahead_.empty();
}

void MariaDbRows::Drain() {
    if (!streaming_) {
        return;
    }
    while (!eof_) {
        std::vector<rtl::Variant> row;
        row.reserve(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            row.push_back(Current(i));
        }
        ahead_.push_back(std::move(row));
        FetchNext();
    }
    // The walk goes on through the rows read ahead, from the one it was on.
    eof_ = ahead_.empty();
    streaming_ = false;
}

std::string MariaDbRows::CurrentBytes(std::size_t column, unsigned long offset, unsigned long length) {
    std::string bytes(length, '\0');
    if (length == 0) {
        return bytes;
    }
    MYSQL_BIND b{};
    unsigned long got = 0;
    my_bool isNull = 0;
    my_bool truncated = 0;
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = bytes.data();
    b.buffer_length = length;
    b.length = &got;
    b.is_null = &isNull;
    b.error = &truncated;
    if (Libmariadb().mysql_stmt_fetch_column(lease_->get(), &b, static_cast<unsigned>(column), offset) != 0) {
        RaiseStatement(lease_->get());
    }
    return bytes;
}

rtl::Variant MariaDbRows::Current(std::size_t column) {
    if (nulls_[column] != 0) {
        return rtl::Null();
    }
    const Column& c = columns_[column];
    switch (c.fetch) {
        case Fetch::Integer:
            if (c.isUnsigned && static_cast<std::uint64_t>(integers_[column]) >
                                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return rtl::Variant(static_cast<double>(static_cast<std::uint64_t>(integers_[column])));
            }
            return IntegerValue(integers_[column]);
        case Fetch::Double:
            return rtl::Variant(doubles_[column]);
        case Fetch::Time:
            return TimeValue(times_[column]);
        case Fetch::Nothing:
            return rtl::Null();
        case Fetch::Bytes:
            break;
    }
    std::string bytes = CurrentBytes(column, 0, lengths_[column]);
    if (c.fieldType == MYSQL_TYPE_DECIMAL || c.fieldType == MYSQL_TYPE_NEWDECIMAL) {
        if (const auto d = ParseDouble(bytes)) {
            return rtl::Variant(*d);
        }
        return rtl::Variant(std::move(bytes));
    }
    if (c.binary || c.fieldType == MYSQL_TYPE_BIT || c.fieldType == MYSQL_TYPE_GEOMETRY) {
        return rtl::Variant::FromBytes(std::move(bytes));
    }
    if (c.type == TFieldType::ftFixedChar) {
        bytes.resize(TrimPadding(bytes).size());
    }
    return rtl::Variant(std::move(bytes));
}

rtl::Variant MariaDbRows::Value(int column) {
    const std::size_t i = Index(column);
    if (eof_) {
        throw EDatabaseError("The result has no current row");
    }
    if (streaming_) {
        return Current(i);
    }
    return ahead_.front()[i];
}

bool MariaDbRows::IsNull(int column) {
    const std::size_t i = Index(column);
    if (eof_) {
        throw EDatabaseError("The result has no current row");
    }
    return streaming_ ? nulls_[i] != 0 : ahead_.front()[i].IsNull();
}

void MariaDbRows::SaveToStream(int column, rtl::TStream& stream) {
    const std::size_t i = Index(column);
    if (eof_) {
        throw EDatabaseError("The result has no current row");
    }
    if (!streaming_ || columns_[i].fetch != Fetch::Bytes || columns_[i].type == TFieldType::ftFixedChar) {
        const rtl::Variant v = streaming_ ? Current(i) : ahead_.front()[i];
        if (!v.IsNull()) {
            stream.WriteString(v.AsString());
        }
        return;
    }
    if (nulls_[i] != 0) {
        return;
    }
    // Straight from the row into the stream, a piece at a time.
    const unsigned long size = lengths_[i];
    for (unsigned long offset = 0; offset < size;) {
        const unsigned long piece = std::min<unsigned long>(kLongDataPiece, size - offset);
        const std::string bytes = CurrentBytes(i, offset, piece);
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        offset += piece;
    }
}

// ---- the connection ----

MariaDbConnection::MariaDbConnection(const TServerAddress& address, TOpenMode mode)
    : database_(address.Database), readOnly_(mode == TOpenMode::omReadOnly) {
    const TLibmariadb& my = Libmariadb();
    conn_.reset(my.mysql_init(nullptr));
    if (conn_ == nullptr) {
        throw EDatabaseError("out of memory connecting to MariaDB");
    }
    // Bytes in, bytes out: no character set conversion on the way (see the header).
    my.mysql_options(conn_.get(), MYSQL_SET_CHARSET_NAME, "binary");
    const unsigned noLocalFiles = 0;
    my.mysql_options(conn_.get(), MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    if (address.ConnectTimeout > 0) {
        my.mysql_options(conn_.get(), MYSQL_OPT_CONNECT_TIMEOUT, &address.ConnectTimeout);
    }
    const auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    if (my.mysql_real_connect(conn_.get(), orNull(address.Host), orNull(address.User),
                              orNull(address.Password), address.Database.c_str(), address.Port,
                              orNull(address.Socket),
                              CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS) == nullptr) {
        // Refused without a password: one asked for and given (WithPassword) may get in.
        if (my.mysql_errno(conn_.get()) == kErAccessDenied && address.Password.empty()) {
            throw EPasswordNeeded(my.mysql_error(conn_.get()));
        }
        RaiseConnection();
    }
    const std::string_view server = my.mysql_get_server_info(conn_.get());
    isMariaDb_ = server.find("MariaDB") != std::string_view::npos;
    returning_ = isMariaDb_ && my.mysql_get_server_version(conn_.get()) >= 100500;
    // The session as the header says, in one round trip.
    const TextRows folds = Text(
        "SET character_set_results = NULL, sql_mode = CONCAT(@@sql_mode, "
        "',ANSI_QUOTES,PIPES_AS_CONCAT,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES'); "
        "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED; " +
        // The server, not our discipline, keeps a read-only session from writing.
        std::string(readOnly_ ? "SET SESSION TRANSACTION READ ONLY; " : "") +
        "SELECT @@lower_case_table_names");
    tableNamesFold_ = folds.size() == 1 && folds[0].size() == 1 && folds[0][0] != "0";
}

MariaDbConnection::TextRows MariaDbConnection::Text(const std::string& sql) {
    Settle();
    const std::string batch = starting_.empty() ? sql : sql.empty() ? starting_ : starting_ + "; " + sql;
    starting_.clear();
    TextRows last;
    if (batch.empty()) {
        return last;
    }
    const TLibmariadb& my = Libmariadb();
    if (my.mysql_real_query(conn_.get(), batch.data(), static_cast<unsigned long>(batch.size())) != 0) {
        RaiseConnection();
    }
    for (;;) {
        if (ResultPtr rows{my.mysql_store_result(conn_.get())}; rows != nullptr) {
            last.clear();
            const unsigned columns = my.mysql_num_fields(rows.get());
            while (MYSQL_ROW row = my.mysql_fetch_row(rows.get())) {
                const unsigned long* lengths = my.mysql_fetch_lengths(rows.get());
                auto& values = last.emplace_back();
                for (unsigned i = 0; i < columns; ++i) {
                    values.push_back(row[i] == nullptr
                                         ? std::nullopt
                                         : std::optional<std::string>(std::in_place, row[i], lengths[i]));
                }
            }
        } else if (my.mysql_errno(conn_.get()) != 0) {
            RaiseConnection();
        }
        const int more = my.mysql_next_result(conn_.get());
        if (more < 0) {
            return last;
        }
        if (more > 0) {
            RaiseConnection();
        }
    }
}

void MariaDbConnection::Give(std::string sql, StatementPtr stmt) noexcept {
    Libmariadb().mysql_stmt_free_result(stmt.get());
    idle_.Give(std::move(sql), std::move(stmt));
}

Lease MariaDbConnection::Take(const std::string& sql) {
    if (StatementPtr idle = idle_.Take(sql); idle != nullptr) {
        return Lease(*this, sql, std::move(idle));
    }
    const TLibmariadb& my = Libmariadb();
    StatementPtr stmt(my.mysql_stmt_init(conn_.get()));
    if (stmt == nullptr) {
        throw EDatabaseError("out of memory preparing a MariaDB statement");
    }
    if (my.mysql_stmt_prepare(stmt.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        RaiseStatement(stmt.get());
    }
    return Lease(*this, sql, std::move(stmt));
}

TFieldType MariaDbConnection::ColumnDateType(const std::string& table, const std::string& column) {
    if (table.empty() || column.empty()) {
        return TFieldType::ftUnknown;
    }
    auto known = dateTypes_.find(table);
    if (known == dateTypes_.end()) {
        std::unordered_map<std::string, TFieldType> types;
        for (const auto& row :
             SelectRows(*this,
                        "SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE "
                        "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :T",
                        {rtl::Variant(table)})) {
            if (const TFieldType type = TypeOfDataType(row[1].AsString()); type != TFieldType::ftUnknown) {
                types.emplace(rtl::UpperCase(row[0].AsString()), type);
            }
        }
        known = dateTypes_.emplace(table, std::move(types)).first;
    }
    const auto type = known->second.find(rtl::UpperCase(column));
    return type == known->second.end() ? TFieldType::ftUnknown : type->second;
}

// The values a statement's binds point at, for as long as it runs.
struct Bound {
    std::vector<MYSQL_BIND> binds;
    std::vector<std::int64_t> integers;
    std::vector<double> doubles;
    std::vector<MYSQL_TIME> times;
    std::vector<std::string> bytes;
    std::vector<unsigned long> lengths;
};

void MariaDbConnection::BindAndExecute(MYSQL_STMT* stmt, const ParsedSql& sql,
                                       std::span<const BoundValue> values) {
    const TLibmariadb& my = Libmariadb();
    const std::size_t markers = my.mysql_stmt_param_count(stmt);
    Bound b;
    b.binds.assign(markers, MYSQL_BIND{});
    b.integers.assign(markers, 0);
    b.doubles.assign(markers, 0);
    b.times.assign(markers, MYSQL_TIME{});
    b.bytes.resize(markers);
    b.lengths.assign(markers, 0);
    // The server tells nobody which column a value goes to; the statement's text does. Read only
    // when a date-time may need it.
    std::optional<ParameterTargets> targets;
    std::vector<std::size_t> longData;
    for (std::size_t m = 0; m < markers; ++m) {
        MYSQL_BIND& bind = b.binds[m];
        const std::size_t parameter = m < sql.Markers.size() ? static_cast<std::size_t>(sql.Markers[m]) : m;
        if (parameter >= values.size() || values[parameter].Value == nullptr) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        const rtl::Variant& v = *values[parameter].Value;
        switch (v.VarType()) {
            case rtl::TVarType::varEmpty:
            case rtl::TVarType::varNull:
                bind.buffer_type = MYSQL_TYPE_NULL;
                break;
            case rtl::TVarType::varInteger:
            case rtl::TVarType::varInt64:
            case rtl::TVarType::varBoolean:
                b.integers[m] = v.AsInt64();
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.buffer = &b.integers[m];
                break;
            case rtl::TVarType::varDouble:
            case rtl::TVarType::varDate: {
                if (!targets) {
                    targets = FindParameterTargets(sql);
                }
                const TFieldType column = parameter < targets->Columns.size()
                                              ? ColumnDateType(targets->Table, targets->Columns[parameter])
                                              : TFieldType::ftUnknown;
                if (IsDateType(column)) {
                    b.times[m] = TimeOfValue(v.AsDouble(), column, bind.buffer_type);
                    bind.buffer = &b.times[m];
                    bind.buffer_length = sizeof(MYSQL_TIME);
                } else {
                    b.doubles[m] = v.AsDouble();
                    bind.buffer_type = MYSQL_TYPE_DOUBLE;
                    bind.buffer = &b.doubles[m];
                }
                break;
            }
            case rtl::TVarType::varString:
            case rtl::TVarType::varBytes: {
                b.bytes[m] = v.AsString();
                b.lengths[m] = static_cast<unsigned long>(b.bytes[m].size());
                bind.buffer_type =
                    v.VarType() == rtl::TVarType::varBytes || IsBinaryType(values[parameter].DataType)
                        ? MYSQL_TYPE_LONG_BLOB
                        : MYSQL_TYPE_STRING;
                if (b.bytes[m].size() > kLongDataPiece) {
                    longData.push_back(m);
                } else {
                    bind.buffer = b.bytes[m].data();
                    bind.buffer_length = b.lengths[m];
                    bind.length = &b.lengths[m];
                }
                break;
            }
        }
    }
    if (markers > 0 && my.mysql_stmt_bind_param(stmt, b.binds.data()) != 0) {
        RaiseStatement(stmt);
    }
    // A long value goes in pieces, none of them near the server's largest packet.
    for (const std::size_t m : longData) {
        const std::string& value = b.bytes[m];
        for (std::size_t at = 0; at < value.size(); at += kLongDataPiece) {
            const std::size_t piece = std::min(kLongDataPiece, value.size() - at);
            if (my.mysql_stmt_send_long_data(stmt, static_cast<unsigned>(m), value.data() + at,
                                             static_cast<unsigned long>(piece)) != 0) {
                RaiseStatement(stmt);
            }
        }
    }
    if (my.mysql_stmt_execute(stmt) != 0) {
        RaiseStatement(stmt);
    }
}

Lease MariaDbConnection::Run(const ParsedSql& sql, std::span<const BoundValue> values) {
    const std::string text = RewriteJetDelete(sql.Render([](int) { return std::string("?"); }));
    // A transaction's start waiting for its first statement goes first, on its own; a write
    // transaction's waits past plain reads (it reads what is committed, as they do) for the first
    // write or key lock, and goes in its round trip.
    if (starting_.empty() || (starting_ == kStartWrite && PlainRead(text))) {
        Settle();
    } else {
        Text({});
    }
    for (int attempt = 1;; ++attempt) {
        Lease lease = Take(text);
        try {
            BindAndExecute(lease.get(), sql, values);
            return lease;
        } catch (const EDatabaseError&) {
            // A statement whose tables changed under it more often than the server re-prepares on
            // its own: prepared afresh, once.
            if (Libmariadb().mysql_stmt_errno(lease.get()) != kErNeedReprepare) {
                throw;
            }
            lease.Spoil();
            if (attempt > 1) {
                throw;
            }
        }
    }
}

std::unique_ptr<DriverResult> MariaDbConnection::Open(const ParsedSql& sql,
                                                      std::span<const BoundValue> values) {
    Lease lease = Run(sql, values);
    const TLibmariadb& my = Libmariadb();
    ResultPtr metadata(my.mysql_stmt_result_metadata(lease.get()));
    if (metadata == nullptr) {
        if (ChangesSchema(lease.Text())) {
            lease.Spoil();
            ForgetSchema();
        }
        throw EDatabaseError("The statement returns no rows; run it with ExecSQL");
    }
    auto rows = std::make_unique<MariaDbRows>(*this, std::move(lease), metadata.get());
    rows->Start();
    return rows;
}

std::int64_t MariaDbConnection::Execute(const ParsedSql& sql, std::span<const BoundValue> values) {
    const TLibmariadb& my = Libmariadb();
    if (sql.Names.empty()) {
        const std::string text = RewriteJetDelete(sql.Render([](int) { return std::string("?"); }));
        if (ChangesSchema(text)) {
            // Schema statements take no values; prepared statements of the old schema are let go.
            Text(text);
            ForgetSchema();
            return 0;
        }
    }
    Lease lease = Run(sql, values);
    if (my.mysql_stmt_field_count(lease.get()) > 0) {
        ResultPtr metadata(my.mysql_stmt_result_metadata(lease.get()));
        MariaDbRows dropped(*this, std::move(lease), metadata.get());
        return -1;
    }
    return static_cast<std::int64_t>(my.mysql_stmt_affected_rows(lease.get()));
}

// The start waits for the transaction's first statement and goes in its round trip.
void MariaDbConnection::BeginTransaction(TTransactionKind kind) {
    if (kind == TTransactionKind::tkWrite) {
        starting_ = kStartWrite;
        return;
    }
    // One read view for the whole run, taken at its start; the session's READ COMMITTED would take
    // one per statement.
    starting_ = readOnly_ ? "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; START TRANSACTION WITH "
                            "CONSISTENT SNAPSHOT, READ ONLY"
                          : "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ; START TRANSACTION WITH "
                            "CONSISTENT SNAPSHOT";
}

void MariaDbConnection::EndTransaction(const char* verb) {
    if (!starting_.empty()) {
        // Nothing ran: the server has no transaction to end, and no key was locked.
        starting_.clear();
        return;
    }
    std::vector<std::string> locks = std::move(locks_);
    locks_.clear();
    // The session's key locks go once the transaction has ended, in the same round trip; each
    // taking is released once (a key locked twice is held twice).
    std::string release;
    for (std::size_t i = 0; i < locks.size(); ++i) {
        release += (i == 0 ? "DO RELEASE_LOCK('" : ", RELEASE_LOCK('") + locks[i] + "')";
    }
    try {
        Text(release.empty() ? std::string(verb) : verb + ("; " + release));
    } catch (...) {
        if (!release.empty()) {
            try {
                Text(release);
            } catch (...) {
                // The connection is broken: the server drops its locks with it.
            }
        }
        throw;
    }
}

void MariaDbConnection::LockKey(std::string_view key) {
    const std::string name = KeyLockName(key, database_);
    // With the transaction's start where it is still waiting: one round trip.
    const TextRows granted = Text("SELECT GET_LOCK('" + name + "', @@innodb_lock_wait_timeout)");
    const std::optional<std::string> answer =
        granted.size() == 1 && granted[0].size() == 1 ? granted[0][0] : std::nullopt;
    if (answer == "1") {
        locks_.push_back(name);
        return;
    }
    if (answer == "0") {
        throw EDatabaseBusy("Lock wait timeout exceeded: another session holds the lock of the same key");
    }
    throw EDatabaseError("The lock of a key could not be taken");
}

std::vector<std::string> MariaDbConnection::Tables() {
    std::vector<std::string> tables;
    for (const auto& row : SelectRows(*this,
                                      "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                      "DATABASE() ORDER BY TABLE_NAME")) {
        tables.push_back(row[0].AsString());
    }
    return tables;
}

// The catalog compares table names without regard to case (its columns' collation), the tables
// themselves may not: rows of another table whose name differs in case alone are passed.
bool MariaDbConnection::SameTable(const rtl::Variant& catalogName, std::string_view exactTable) const {
    return tableNamesFold_ || catalogName.AsString() == exactTable;
}

std::vector<TCatalogColumn> MariaDbConnection::Columns(std::string_view exactTable) {
    std::vector<TCatalogColumn> columns;
    for (const auto& row :
         SelectRows(*this,
                    "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :T ORDER BY "
                    "ORDINAL_POSITION",
                    {rtl::Variant(exactTable)})) {
        if (SameTable(row[0], exactTable)) {
            columns.push_back({row[1].AsString(), row[2].AsString()});
        }
    }
    return columns;
}

std::vector<TCatalogIndex> MariaDbConnection::Indexes(std::string_view exactTable) {
    std::vector<TCatalogIndex> indexes;
    std::vector<bool> whole;  // per index: every column whole (no prefix, no expression)
    for (const auto& row : SelectRows(
             *this,
             "SELECT TABLE_NAME, INDEX_NAME, COLUMN_NAME, NON_UNIQUE, SUB_PART FROM "
             "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :T ORDER BY "
             "INDEX_NAME, SEQ_IN_INDEX",
             {rtl::Variant(exactTable)})) {
        if (!SameTable(row[0], exactTable)) {
            continue;
        }
        const std::string name = row[1].AsString();
        if (indexes.empty() || indexes.back().Name != name) {
            indexes.push_back({name, {}, 0, row[3].AsInt64() == 0});
            whole.push_back(true);
        }
        TCatalogIndex& index = indexes.back();
        if (row[2].IsNull() || !row[4].IsNull()) {
            whole.back() = false;  // the first bytes of a column, or an expression
        }
        if (!row[2].IsNull()) {
            index.Columns.push_back(row[2].AsString());
        }
        index.KeyColumns = index.Columns.size();
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        indexes[i].Unique = indexes[i].Unique && whole[i];
    }
    return indexes;
}

std::vector<std::string> MariaDbConnection::PrimaryKey(std::string_view exactTable) {
    for (TCatalogIndex& index : Indexes(exactTable)) {
        if (index.Name == "PRIMARY") {
            return std::move(index.Columns);
        }
    }
    return {};
}

std::vector<std::string> MariaDbConnection::CreateTableStatements(const TTableSpec& table) const {
    return {
        CreateTableText(table,
                        [](TColumnKind kind) -> std::string {
                            switch (kind) {
                                case TColumnKind::Key:
                                    return "INT NOT NULL AUTO_INCREMENT PRIMARY KEY";
                                case TColumnKind::Integer:
                                    return "INT";
                                case TColumnKind::Name:
                                    return "VARCHAR(255)";
                                case TColumnKind::DateTime:
                                    return "DOUBLE";
                                case TColumnKind::Blob:
                                    break;
                            }
                            return "LONGBLOB";
                        }) +
        " ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=" + (isMariaDb_ ? "latin1_nopad_bin" : "latin1_bin")};
}

}  // namespace

TServerAddress ParseServerUrl(std::string_view url) {
    std::size_t start = 0;
    for (const std::string_view scheme : kSchemes) {
        if (rtl::StartsText(scheme, url)) {
            start = scheme.size();
        }
    }
    if (start == 0) {
        throw EDatabaseError("\"" + DescribeConnection(url) + "\" is no mysql:// or mariadb:// URL");
    }
    const std::size_t authorityEnd = url.find_first_of("/?", start);
    const std::string_view authority = url.substr(
        start, authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - start);
    TServerAddress address;
    std::string_view hostPort = authority;
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        if (userInfo.find('@') != std::string_view::npos) {
            throw EDatabaseError("The user name or password in \"" + DescribeConnection(url) +
                                 "\" has an '@': write it as %40");
        }
        const std::size_t colon = userInfo.find(':');
        address.User = PercentDecoded(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            address.Password = PercentDecoded(userInfo.substr(colon + 1));
        }
        hostPort = authority.substr(at + 1);
    }
    std::string_view port;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) {
            throw EDatabaseError("The host in \"" + DescribeConnection(url) + "\" has no closing ']'");
        }
        address.Host = std::string(hostPort.substr(1, close - 1));
        if (close + 1 < hostPort.size()) {
            if (hostPort[close + 1] != ':') {
                throw EDatabaseError("The host in \"" + DescribeConnection(url) +
                                     "\" has text after its ']'");
            }
            port = hostPort.substr(close + 2);
        }
    } else if (const std::size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        address.Host = PercentDecoded(hostPort.substr(0, colon));
        port = hostPort.substr(colon + 1);
    } else {
        address.Host = PercentDecoded(hostPort);
    }
    address.Port = port.empty() ? kDefaultPort : Number(port, 65535, "port", url);
    std::string_view rest =
        authorityEnd == std::string_view::npos ? std::string_view() : url.substr(authorityEnd);
    std::string_view query;
    if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    if (!rest.empty()) {
        address.Database = PercentDecoded(rest.substr(1));
    }
    if (address.Database.empty() || address.Database.find('/') != std::string::npos) {
        throw EDatabaseError(
            "\"" + DescribeConnection(url) +
            "\" names no database: give it after the host, mysql://USER:PASSWORD@HOST/DATABASE");
    }
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const std::size_t eq = pair.find('=');
        const std::string key = rtl::LowerCase(PercentDecoded(pair.substr(0, eq)));
        const std::string value =
            eq == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(eq + 1));
        if (key == "socket") {
            address.Socket = value;
        } else if (key == "connect_timeout") {
            address.ConnectTimeout = Number(value, 3600, "connect_timeout", url);
        } else {
            throw EDatabaseError("\"" + DescribeConnection(url) + "\" has the parameter \"" + key +
                                 "\", which is not known here: socket=PATH and connect_timeout=SECONDS are");
        }
    }
    return address;
}

std::unique_ptr<DriverConnection> Connect(std::string_view connectionString, TOpenMode mode) {
    return std::make_unique<MariaDbConnection>(ParseServerUrl(connectionString), mode);
}

const TEngine& Engine() {
    static const TEngine engine{"MariaDB",
                                {"mysql", "mariadb"},
                                nullptr,
                                &Connect,
                                false,
                                "mysql://USER:PASSWORD@HOST:PORT/DB (or mariadb://...; ?socket=PATH for a "
                                "Unix socket)",
                                nullptr,
                                3306,
                                &WithUserPassword,
                                {}};
    return engine;
}

}  // namespace ado::mariadb
