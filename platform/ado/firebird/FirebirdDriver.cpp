#include "platform/ado/firebird/FirebirdDriver.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/DriverSupport.h"
#include "platform/ado/firebird/Fbclient.h"
#include "platform/ado/firebird/FirebirdTarget.h"
#include "platform/ado/firebird/FirebirdValues.h"
#include "platform/rtl/SysUtils.h"

namespace ado::firebird {

namespace {

constexpr int kDialect = 3;
constexpr int kPageSize = 16384;
// Idle prepared statements kept per text; beyond this many texts the oldest are dropped.
constexpr std::size_t kStatementCacheTexts = 64;
// The most bytes one call moves of a blob (the API counts them in 16 bits).
constexpr std::size_t kSegment = 65535;
// Names in the catalog are at most this long (bytes); a longer one names nothing.
constexpr std::size_t kMaxIdentifier = 31;
constexpr std::string_view kLockTable = "VUZAZUZ_KEY_LOCKS";

// ---- errors ----

struct Status {
    ISC_STATUS_ARRAY vector{};
    [[nodiscard]] bool Failed() const { return vector[0] == 1 && vector[1] != 0; }
    ISC_STATUS* get() { return vector; }
};

// The error codes (isc_arg_gds) of a status vector.
std::vector<ISC_STATUS> Codes(const ISC_STATUS* status) {
    std::vector<ISC_STATUS> codes;
    for (std::size_t i = 0; i < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
        if (status[i] == isc_arg_gds && i + 1 < ISC_STATUS_LENGTH) {
            codes.push_back(status[i + 1]);
        }
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

// The engine's messages, one line: "Dynamic SQL Error; SQL error code = -204; Table unknown; ...".
std::string MessageOf(const ISC_STATUS* status) {
    std::string message;
    char line[1024];
    const ISC_STATUS* at = status;
    while (Fbclient().fb_interpret(line, sizeof line, &at) > 0) {
        if (!message.empty()) {
            message += "; ";
        }
        message += rtl::Trim(line);
    }
    return message.empty() ? "unknown Firebird error" : message;
}

// Deadlock, update conflict, lock conflict, lock time-out: the transaction may run again.
bool IsBusy(const ISC_STATUS* status) {
    for (const ISC_STATUS code : Codes(status)) {
        if (code == isc_deadlock || code == isc_update_conflict || code == isc_lock_conflict ||
            code == isc_lock_timeout) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void Fail(const Status& status) {
    std::string message = MessageOf(status.vector);
    if (IsBusy(status.vector)) {
        throw EDatabaseBusy(std::move(message));
    }
    throw EDatabaseError(std::move(message));
}

void Check(const Status& status) {
    if (status.Failed()) {
        Fail(status);
    }
}

// ---- parameter buffers ----

// A database or transaction parameter buffer.
class ParameterBuffer {
  public:
    explicit ParameterBuffer(char version) { bytes_ += version; }
    ParameterBuffer& Flag(char item) {
        bytes_ += item;
        return *this;
    }
    ParameterBuffer& Text(char item, std::string_view value) {
        if (value.size() > 255) {
            throw EDatabaseError("a Firebird connection parameter is longer than 255 bytes");
        }
        bytes_ += item;
        bytes_ += static_cast<char>(value.size());
        bytes_ += value;
        return *this;
    }
    ParameterBuffer& Number(char item, std::uint32_t value) {
        bytes_ += item;
        bytes_ += static_cast<char>(4);
        for (int i = 0; i < 4; ++i) {
            bytes_ += static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return *this;
    }
    // A transaction item with a one-byte value (isc_tpb_lock_timeout takes its length first).
    ParameterBuffer& Byte(char item, std::uint8_t value) {
        bytes_ += item;
        bytes_ += static_cast<char>(1);
        bytes_ += static_cast<char>(value);
        return *this;
    }
    [[nodiscard]] const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

// An XSQLDA of room for n variables.
class Sqlda {
  public:
    explicit Sqlda(int n) : storage_((XSQLDA_LENGTH(std::max(n, 1)) + sizeof(double) - 1) / sizeof(double)) {
        get()->version = SQLDA_VERSION1;
        get()->sqln = static_cast<ISC_SHORT>(std::max(n, 1));
    }
    [[nodiscard]] XSQLDA* get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
    [[nodiscard]] const XSQLDA* get() const { return reinterpret_cast<const XSQLDA*>(storage_.data()); }

  private:
    std::vector<double> storage_;
};

// ---- transactions ----

// The engine's layout for isc_start_multiple: one database and its parameter buffer.
struct TransactionBlock {
    isc_db_handle* database;
    int length;
    const char* tpb;
};

// One engine transaction on the attachment; rolled back if it goes while still running.
class Transaction {
  public:
    explicit Transaction(isc_db_handle* db) : db_(db) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() { RollbackQuietly(); }

    void Start(const std::string& tpb) {
        TransactionBlock block{db_, static_cast<int>(tpb.size()), tpb.data()};
        Status status;
        Fbclient().isc_start_multiple(status.get(), &handle_, 1, &block);
        Check(status);
        ++generation_;
    }
    void Commit() {
        Status status;
        Fbclient().isc_commit_transaction(status.get(), &handle_);
        Check(status);
    }
    void Rollback() {
        Status status;
        Fbclient().isc_rollback_transaction(status.get(), &handle_);
        Check(status);
    }
    void RollbackQuietly() noexcept {
        if (Active()) {
            Status status;
            Fbclient().isc_rollback_transaction(status.get(), &handle_);
            handle_ = 0;  // the engine ends it with the attachment if it could not here
        }
    }
    [[nodiscard]] bool Active() const { return handle_ != 0; }
    [[nodiscard]] isc_tr_handle* Handle() { return &handle_; }
    // Counts the transactions begun on this object: a result knows whether its own is still running.
    [[nodiscard]] std::uint64_t Generation() const { return generation_; }

  private:
    isc_db_handle* db_;
    isc_tr_handle handle_ = 0;
    std::uint64_t generation_ = 0;
};

std::string TransactionParameters(bool write, bool snapshot, bool wait) {
    ParameterBuffer tpb(isc_tpb_version3);
    tpb.Flag(write ? isc_tpb_write : isc_tpb_read);
    if (snapshot) {
        tpb.Flag(isc_tpb_concurrency);
    } else {
        tpb.Flag(isc_tpb_read_committed).Flag(isc_tpb_rec_version);
    }
    if (wait) {
        tpb.Flag(isc_tpb_wait).Byte(isc_tpb_lock_timeout, kLockTimeoutSeconds);
    } else {
        tpb.Flag(isc_tpb_nowait);
    }
    return tpb.Bytes();
}

// ---- statements ----

int VaxInteger(const char* bytes, short length) {
    return static_cast<int>(Fbclient().isc_vax_integer(bytes, length));
}

// One prepared statement: its handle, the parameters as the engine described them, its output.
struct Statement {
    isc_stmt_handle handle = 0;
    int type = 0;  // isc_info_sql_stmt_...
    std::vector<XSQLVAR> described;
    std::unique_ptr<Sqlda> in;
    std::unique_ptr<Sqlda> out;
    TRowLayout layout;

    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (handle != 0) {
            Status status;
            Fbclient().isc_dsql_free_statement(status.get(), &handle, DSQL_drop);
        }
    }
    [[nodiscard]] bool IsSelect() const {
        return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    }
    [[nodiscard]] bool ReturnsRows() const { return out->get()->sqld > 0; }
    void CloseCursor() noexcept {
        Status status;
        Fbclient().isc_dsql_free_statement(status.get(), &handle, DSQL_close);
    }
    // The rows the last run inserted, changed or deleted.
    [[nodiscard]] std::int64_t RowsAffected() {
        const char items[] = {isc_info_sql_records};
        char answer[64] = {};
        Status status;
        Fbclient().isc_dsql_sql_info(status.get(), &handle, sizeof items, items, sizeof answer, answer);
        Check(status);
        if (answer[0] != isc_info_sql_records) {
            return 0;
        }
        std::int64_t changed = 0;
        for (const char* p = answer + 3; p < answer + sizeof answer && *p != isc_info_end;) {
            const char item = *p++;
            const short length = static_cast<short>(VaxInteger(p, 2));
            p += 2;
            if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
                item == isc_info_req_delete_count) {
                changed += VaxInteger(p, length);
            }
            p += length;
        }
        return changed;
    }
};

std::unique_ptr<Statement> Prepare(isc_db_handle* db, isc_tr_handle* tr, const std::string& text) {
    auto stmt = std::make_unique<Statement>();
    Status status;
    Fbclient().isc_dsql_allocate_statement(status.get(), db, &stmt->handle);
    Check(status);
    stmt->out = std::make_unique<Sqlda>(16);
    Fbclient().isc_dsql_prepare(status.get(), tr, &stmt->handle, 0, text.c_str(), kDialect, stmt->out->get());
    Check(status);
    if (const int n = stmt->out->get()->sqld; n > stmt->out->get()->sqln) {
        stmt->out = std::make_unique<Sqlda>(n);
        Fbclient().isc_dsql_describe(status.get(), &stmt->handle, SQLDA_VERSION1, stmt->out->get());
        Check(status);
    }
    stmt->layout = LayOut(*stmt->out->get());
    stmt->in = std::make_unique<Sqlda>(16);
    Fbclient().isc_dsql_describe_bind(status.get(), &stmt->handle, SQLDA_VERSION1, stmt->in->get());
    Check(status);
    if (const int n = stmt->in->get()->sqld; n > stmt->in->get()->sqln) {
        stmt->in = std::make_unique<Sqlda>(n);
        Fbclient().isc_dsql_describe_bind(status.get(), &stmt->handle, SQLDA_VERSION1, stmt->in->get());
        Check(status);
    }
    const XSQLDA* in = stmt->in->get();
    stmt->described.assign(in->sqlvar, in->sqlvar + in->sqld);
    const char items[] = {isc_info_sql_stmt_type};
    char answer[16] = {};
    Fbclient().isc_dsql_sql_info(status.get(), &stmt->handle, sizeof items, items, sizeof answer, answer);
    Check(status);
    if (answer[0] == isc_info_sql_stmt_type) {
        stmt->type = VaxInteger(answer + 3, static_cast<short>(VaxInteger(answer + 1, 2)));
    }
    return stmt;
}

std::string Placeholder(int) {
    return "?";
}

// ---- the key lock ----

// The key's lock row: its number (KeyNumber, taken unsigned) folded onto the slots.
int LockSlot(std::string_view key) {
    return static_cast<int>(static_cast<std::uint64_t>(KeyNumber(key)) %
                            static_cast<std::uint64_t>(kLockSlots));
}

// ---- names ----

// The engine's reserved words (Firebird 3), in order.
constexpr std::array<std::string_view, 198> kReservedWords = {
    "ADD",
    "ADMIN",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "AT",
    "AVG",
    "BEGIN",
    "BETWEEN",
    "BIGINT",
    "BIT_LENGTH",
    "BLOB",
    "BOOLEAN",
    "BOTH",
    "BY",
    "CASE",
    "CAST",
    "CHAR",
    "CHARACTER",
    "CHARACTER_LENGTH",
    "CHAR_LENGTH",
    "CHECK",
    "CLOSE",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "CONNECT",
    "CONSTRAINT",
    "CORR",
    "COUNT",
    "COVAR_POP",
    "COVAR_SAMP",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_CONNECTION",
    "CURRENT_DATE",
    "CURRENT_ROLE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_TRANSACTION",
    "CURRENT_USER",
    "CURSOR",
    "DATE",
    "DAY",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DELETING",
    "DETERMINISTIC",
    "DISCONNECT",
    "DISTINCT",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "ESCAPE",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FILTER",
    "FLOAT",
    "FOR",
    "FOREIGN",
    "FROM",
    "FULL",
    "FUNCTION",
    "GDSCODE",
    "GLOBAL",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOUR",
    "IN",
    "INDEX",
    "INNER",
    "INSENSITIVE",
    "INSERT",
    "INSERTING",
    "INT",
    "INTEGER",
    "INTO",
    "IS",
    "JOIN",
    "LEADING",
    "LEFT",
    "LIKE",
    "LOCALTIME",
    "LOCALTIMESTAMP",
    "LONG",
    "LOWER",
    "MAX",
    "MERGE",
    "MIN",
    "MINUTE",
    "MONTH",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NO",
    "NOT",
    "NULL",
    "NUMERIC",
    "OCTET_LENGTH",
    "OF",
    "OFFSET",
    "ON",
    "ONLY",
    "OPEN",
    "OR",
    "ORDER",
    "OUTER",
    "OVER",
    "PARAMETER",
    "PLAN",
    "POSITION",
    "POST_EVENT",
    "PRECISION",
    "PRIMARY",
    "PROCEDURE",
    "RDB$DB_KEY",
    "RDB$RECORD_VERSION",
    "REAL",
    "RECORD_VERSION",
    "RECREATE",
    "RECURSIVE",
    "REFERENCES",
    "REGR_AVGX",
    "REGR_AVGY",
    "REGR_COUNT",
    "REGR_INTERCEPT",
    "REGR_R2",
    "REGR_SLOPE",
    "REGR_SXX",
    "REGR_SXY",
    "REGR_SYY",
    "RELEASE",
    "RETURN",
    "RETURNING_VALUES",
    "RETURNS",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROW",
    "ROWS",
    "ROW_COUNT",
    "SAVEPOINT",
    "SCROLL",
    "SECOND",
    "SELECT",
    "SENSITIVE",
    "SET",
    "SIMILAR",
    "SMALLINT",
    "SOME",
    "SQLCODE",
    "SQLSTATE",
    "START",
    "STDDEV_POP",
    "STDDEV_SAMP",
    "SUM",
    "TABLE",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TO",
    "TRAILING",
    "TRIGGER",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNKNOWN",
    "UPDATE",
    "UPDATING",
    "UPPER",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARCHAR",
    "VARIABLE",
    "VARYING",
    "VAR_POP",
    "VAR_SAMP",
    "VIEW",
    "WHEN",
    "WHERE",
    "WHILE",
    "WITH",
    "YEAR",
};
static_assert(std::is_sorted(kReservedWords.begin(), kReservedWords.end()), "binary search needs the order");

// The declared type as the catalog's numbers give it, in the engine's words.
std::string DeclaredType(int fieldType, int subType, int length, int precision, int scale, int charLength) {
    const auto numeric = [&](const char* integral) -> std::string {
        if (subType == 1 || subType == 2 || scale < 0) {
            return std::string(subType == 2 ? "DECIMAL(" : "NUMERIC(") + std::to_string(precision) + "," +
                   std::to_string(-scale) + ")";
        }
        return integral;
    };
    const int characters = charLength > 0 ? charLength : length;
    switch (fieldType) {
        case 7:
            return numeric("SMALLINT");
        case 8:
            return numeric("INTEGER");
        case 16:
            return numeric("BIGINT");
        case 10:
            return "FLOAT";
        case 27:
            return "DOUBLE PRECISION";
        case 12:
            return "DATE";
        case 13:
            return "TIME";
        case 35:
            return "TIMESTAMP";
        case 14:
            return "CHAR(" + std::to_string(characters) + ")";
        case 37:
            return "VARCHAR(" + std::to_string(characters) + ")";
        case 40:
            return "CSTRING(" + std::to_string(characters) + ")";
        case 23:
            return "BOOLEAN";
        case 261:
            return "BLOB SUB_TYPE " + std::to_string(subType);
        default:
            return "TYPE " + std::to_string(fieldType);
    }
}

// An open blob, read a segment at a time; closed when it goes.
class BlobReader {
  public:
    BlobReader(isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD id) {
        Status status;
        Fbclient().isc_open_blob2(status.get(), db, tr, &blob_, &id, 0, nullptr);
        Check(status);
    }
    ~BlobReader() {
        Status ignored;
        Fbclient().isc_close_blob(ignored.get(), &blob_);
    }
    BlobReader(const BlobReader&) = delete;
    BlobReader& operator=(const BlobReader&) = delete;

    [[nodiscard]] std::size_t TotalLength() {
        const char items[] = {isc_info_blob_total_length};
        char answer[32] = {};
        Status status;
        Fbclient().isc_blob_info(status.get(), &blob_, sizeof items, items, sizeof answer, answer);
        Check(status);
        if (answer[0] != isc_info_blob_total_length) {
            return 0;
        }
        const short length = static_cast<short>(VaxInteger(answer + 1, 2));
        return static_cast<std::size_t>(VaxInteger(answer + 3, length));
    }
    // Reads up to room bytes (at most a segment's worth) to at; answers how many, 0 at the end.
    [[nodiscard]] std::size_t Read(char* at, std::size_t room) {
        if (done_ || room == 0) {
            return 0;
        }
        unsigned short got = 0;
        Status status;
        const ISC_STATUS rc = Fbclient().isc_get_segment(
            status.get(), &blob_, &got, static_cast<unsigned short>(std::min(room, kSegment)), at);
        if (rc == isc_segstr_eof) {
            done_ = true;
            return 0;
        }
        if (rc != 0 && rc != isc_segment) {
            Fail(status);
        }
        return got;
    }

  private:
    isc_blob_handle blob_ = 0;
    bool done_ = false;
};

class FbConnection;

// A statement on loan from the connection's cache; goes back there when released.
class Lease {
  public:
    Lease(FbConnection& owner, std::string text, std::unique_ptr<Statement> stmt)
        : owner_(&owner), text_(std::move(text)), stmt_(std::move(stmt)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    [[nodiscard]] Statement& operator*() const { return *stmt_; }
    [[nodiscard]] Statement* operator->() const { return stmt_.get(); }

  private:
    FbConnection* owner_;
    std::string text_;
    std::unique_ptr<Statement> stmt_;
};

class FbResult;

class FbConnection final : public DriverConnection {
  public:
    FbConnection(std::string_view connectionString, TOpenMode mode);
    ~FbConnection() override;
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    std::unique_ptr<DriverResult> Open(const ParsedSql& sql, std::span<const BoundValue> values) override;
    std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) override;
    void BeginTransaction(TTransactionKind kind) override {
        pending_ = kind;
        inTransaction_ = true;
    }
    void Commit() override { EndTransaction(true); }
    void Rollback() override { EndTransaction(false); }
    void LockKey(std::string_view key) override;

    [[nodiscard]] std::string QuoteIdentifier(std::string_view exactName) const override {
        return Quoted(exactName, '"', '"');
    }
    [[nodiscard]] TIdentifierCase IdentifierCase() const override { return TIdentifierCase::FoldsUpper; }
    [[nodiscard]] bool IsReservedWord(std::string_view plain) override {
        return std::binary_search(kReservedWords.begin(), kReservedWords.end(), rtl::UpperCase(plain));
    }

    [[nodiscard]] std::vector<std::string> Tables() override;
    [[nodiscard]] std::vector<TCatalogColumn> Columns(std::string_view exactTable) override;
    [[nodiscard]] std::vector<TCatalogIndex> Indexes(std::string_view exactTable) override;
    [[nodiscard]] std::vector<std::string> PrimaryKey(std::string_view exactTable) override;
    [[nodiscard]] std::vector<std::string> CreateTableStatements(const TTableSpec& table) const override;

    [[nodiscard]] std::string LimitRows(std::string_view select, std::int64_t rows) const override {
        return std::string(select) + " ROWS " + std::to_string(std::max<std::int64_t>(rows, 0));
    }
    // SUBSTRING reads a blob's first segments only; the cast makes the head a string of its bytes,
    // with room for the characters of a text column in a character set of up to four bytes each.
    [[nodiscard]] std::string HeadExpression(std::string_view, std::string_view, std::string_view column,
                                             std::string_view, int length) override {
        const int n = std::max(length, 1);
        return "CAST(SUBSTRING(" + std::string(column) + " FROM 1 FOR " + std::to_string(n) +
               ") AS VARCHAR(" + std::to_string(4 * n) + ") CHARACTER SET OCTETS)";
    }
    [[nodiscard]] bool InsertReturns() const override { return true; }
    [[nodiscard]] bool UniqueKeysWithNullsDiffer() const override { return false; }
    void CheckStillThere() override;

    // ---- for results and leases ----
    [[nodiscard]] isc_db_handle* Db() { return &db_; }
    // The transaction to read a blob in for a result whose own transaction has ended.
    [[nodiscard]] isc_tr_handle* ReaderHandle() { return Reader().Handle(); }
    // A segment's room, for the blobs that results copy to streams.
    [[nodiscard]] std::string& SegmentBuffer() {
        segment_.resize(kSegment);
        return segment_;
    }
    void Attach(FbResult* result) { results_.push_back(result); }
    void Detach(FbResult* result) noexcept { std::erase(results_, result); }
    void Give(std::string text, std::unique_ptr<Statement> stmt) noexcept;

  private:
    void AttachDatabase(const TFirebirdTarget& target, TOpenMode mode);
    [[nodiscard]] Lease Take(const std::string& text, isc_tr_handle* tr);
    [[nodiscard]] Lease TakeFor(const ParsedSql& sql, isc_tr_handle* tr) {
        return Take(RewriteJetDelete(sql.Render(Placeholder)), tr);
    }
    void FreeIdleStatements() noexcept { idle_.Clear(); }
    // Sets the statement's parameters (blobs written in tr) into its input descriptor.
    void Bind(Statement& stmt, const ParsedSql& sql, std::span<const BoundValue> values, isc_tr_handle* tr,
              TParameterStore& store);
    [[nodiscard]] ISC_QUAD WriteBlob(isc_tr_handle* tr, const std::string& bytes);
    std::int64_t ExecuteIn(Transaction& tx, const ParsedSql& sql, std::span<const BoundValue> values);
    // The transaction the caller began, started at its first statement.
    [[nodiscard]] Transaction& Explicit() {
        if (!explicit_.Active()) {
            const bool snapshot = pending_ != TTransactionKind::tkWrite;
            explicit_.Start(TransactionParameters(!readOnly_, snapshot, true));
        }
        return explicit_;
    }
    // The read-only read-committed transaction for reads outside the caller's: it holds up no writer
    // and sees each statement's latest commits, so it stays for the next read (a transaction begun
    // per read would cost as much as the read). It holds the tables it has read, though: the engine
    // drops or changes none of them while it runs, so it ends before this connection changes a table.
    [[nodiscard]] Transaction& Reader() {
        if (!reader_.Active()) {
            reader_.Start(TransactionParameters(false, false, false));
        }
        return reader_;
    }
    void EndIdleReader() noexcept {
        if (results_.empty() && reader_.Active()) {
            Status status;
            Fbclient().isc_commit_transaction(status.get(), reader_.Handle());
            reader_.RollbackQuietly();
        }
    }
    void StartOwnWrite(Transaction& tx) const { tx.Start(TransactionParameters(!readOnly_, false, true)); }
    void EndTransaction(bool commit);
    // Each row of a catalog select with the one parameter name.
    [[nodiscard]] std::vector<std::vector<rtl::Variant>> CatalogRows(std::string_view select,
                                                                     std::string_view name);
    [[nodiscard]] bool LockTableExists();
    void MakeLockTable();
    [[nodiscard]] bool TryLockSlot(int slot);
    void AddLockSlot(int slot);

    isc_db_handle db_ = 0;
    bool readOnly_ = false;
    bool embedded_ = true;
    std::string path_;                               // the local file, for CheckStillThere
    std::optional<std::pair<dev_t, ino_t>> opened_;  // the local file as it was opened
    bool wrote_ = false;                             // a statement that changes rows has run
    Transaction reader_{&db_};
    Transaction explicit_{&db_};
    TTransactionKind pending_ = TTransactionKind::tkWrite;
    bool inTransaction_ = false;
    bool schemaChanged_ = false;  // a schema statement ran in the caller's transaction
    bool lockTableReady_ = false;
    std::vector<FbResult*> results_;
    std::string segment_;
    TStatementCache<std::unique_ptr<Statement>> idle_{kStatementCacheTexts};
};

Lease::~Lease() {
    if (stmt_ != nullptr) {
        owner_->Give(std::move(text_), std::move(stmt_));
    }
}

// The rows of a statement, fetched as the walk goes. Before its transaction ends, or when a count is
// asked before the last row, the rest are fetched into memory (each row as its bytes, a blob as its
// id), and the walk goes on from there. A blob is read in the result's own transaction while that
// runs, afterwards in the connection's reading transaction.
class FbResult final : public DriverResult {
  public:
    FbResult(FbConnection& connection, Lease lease, Transaction& tx, bool cursor)
        : connection_(connection),
          lease_(std::move(lease)),
          tx_(&tx),
          generation_(tx.Generation()),
          cursor_(cursor),
          live_(lease_->layout.Size, '\0') {
        PointInto(*lease_->out->get(), lease_->layout, live_.data());
        connection_.Attach(this);
    }
    ~FbResult() override {
        connection_.Detach(this);
        if (cursor_) {
            lease_->CloseCursor();
        }
    }
    FbResult(const FbResult&) = delete;
    FbResult& operator=(const FbResult&) = delete;

    // The first row of a cursor; a statement that answered its one row in the live buffer.
    void First() {
        if (cursor_) {
            Fetch();
        } else {
            ahead_.push_back(live_);
            current_ = ahead_.front().data();
            queued_ = true;
            ++total_;
        }
    }
    [[nodiscard]] bool ReadsIn(const Transaction& tx) const { return tx_ == &tx && cursor_; }
    // Fetches the rest of the rows into memory and closes the cursor; quiet: a failure ends the rows.
    void Drain(bool quiet) {
        if (!cursor_) {
            return;
        }
        if (current_ != nullptr && !queued_) {
            ahead_.push_back(live_);
            current_ = ahead_.front().data();
            queued_ = true;
        }
        try {
            while (FetchInto()) {
                ahead_.push_back(live_);
            }
        } catch (const EDatabaseError&) {
            if (!quiet) {
                throw;
            }
        }
        CloseCursor();
    }

    [[nodiscard]] int ColumnCount() const override { return static_cast<int>(Columns().size()); }
    [[nodiscard]] const std::string& ColumnName(int column) const override { return Column(column).Name; }
    [[nodiscard]] TFieldType ColumnType(int column) const override { return Column(column).Type; }
    [[nodiscard]] std::int64_t RowCount() override {
        Drain(false);
        return total_;
    }
    [[nodiscard]] bool Eof() const override { return current_ == nullptr; }
    void Next() override {
        if (current_ == nullptr) {
            return;
        }
        if (queued_) {
            ahead_.pop_front();
            if (!ahead_.empty()) {
                current_ = ahead_.front().data();
                return;
            }
            queued_ = false;
        }
        Fetch();
    }
    [[nodiscard]] rtl::Variant Value(int column) override {
        const TColumn& c = Column(column);
        const char* row = Row();
        if (c.SqlType != SQL_BLOB || IsNullIn(c, row)) {
            return ValueIn(c, row);
        }
        // Its length asked first, and the segments read straight into place.
        BlobReader blob(connection_.Db(), BlobTransaction(), BlobIdIn(c, row));
        std::string bytes(blob.TotalLength(), '\0');
        std::size_t at = 0;
        for (std::size_t got = 1; got > 0; at += got) {
            if (at == bytes.size()) {
                bytes.resize(at + kSegment);  // more than it said it held
            }
            got = blob.Read(bytes.data() + at, bytes.size() - at);
        }
        bytes.resize(at);
        return c.Type == TFieldType::ftMemo ? rtl::Variant(std::move(bytes))
                                            : rtl::Variant::FromBytes(std::move(bytes));
    }
    [[nodiscard]] bool IsNull(int column) override { return IsNullIn(Column(column), Row()); }
    void SaveToStream(int column, rtl::TStream& stream) override {
        const TColumn& c = Column(column);
        const char* row = Row();
        if (IsNullIn(c, row)) {
            return;
        }
        if (c.SqlType == SQL_BLOB) {
            // Segment by segment into the stream: the blob is never whole in memory here.
            BlobReader blob(connection_.Db(), BlobTransaction(), BlobIdIn(c, row));
            std::string& segment = connection_.SegmentBuffer();
            while (const std::size_t got = blob.Read(segment.data(), segment.size())) {
                stream.WriteBuffer(segment.data(), static_cast<std::int64_t>(got));
            }
            return;
        }
        if (c.SqlType == SQL_TEXT || c.SqlType == SQL_VARYING) {
            const std::string_view text = TextIn(c, row);
            stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
            return;
        }
        stream.WriteString(ValueIn(c, row).AsString());
    }

  private:
    [[nodiscard]] const std::vector<TColumn>& Columns() const { return lease_->layout.Columns; }
    [[nodiscard]] const TColumn& Column(int column) const {
        return Columns().at(static_cast<std::size_t>(column));
    }
    [[nodiscard]] const char* Row() const {
        if (current_ == nullptr) {
            throw EDatabaseError("no current row: the result is at its end");
        }
        return current_;
    }
    // The next row from the cursor into the live buffer; false at the end.
    bool FetchInto() {
        Status status;
        const ISC_STATUS rc =
            Fbclient().isc_dsql_fetch(status.get(), &lease_->handle, SQLDA_VERSION1, lease_->out->get());
        if (rc == 100) {
            CloseCursor();
            return false;
        }
        Check(status);
        ++total_;
        return true;
    }
    void Fetch() { current_ = cursor_ && FetchInto() ? live_.data() : nullptr; }
    void CloseCursor() noexcept {
        if (cursor_) {
            cursor_ = false;
            lease_->CloseCursor();
        }
    }
    [[nodiscard]] isc_tr_handle* BlobTransaction() {
        if (tx_->Active() && tx_->Generation() == generation_) {
            return tx_->Handle();
        }
        return connection_.ReaderHandle();
    }
    FbConnection& connection_;
    Lease lease_;
    Transaction* tx_;
    std::uint64_t generation_;
    bool cursor_;                    // rows may still come from the engine
    std::string live_;               // the buffer the engine fetches into
    std::deque<std::string> ahead_;  // rows fetched ahead of the walk (the current one first when queued_)
    const char* current_ = nullptr;
    bool queued_ = false;
    std::int64_t total_ = 0;  // rows fetched from the engine
};

FbConnection::FbConnection(std::string_view connectionString, TOpenMode mode)
    : readOnly_(mode == TOpenMode::omReadOnly) {
    const TFirebirdTarget target = ParseFirebirdTarget(connectionString);
    embedded_ = target.Embedded;
    AttachDatabase(target, mode);
    if (embedded_) {
        struct stat info {};
        if (::stat(path_.c_str(), &info) == 0) {
            opened_.emplace(info.st_dev, info.st_ino);
        }
    }
}

void FbConnection::AttachDatabase(const TFirebirdTarget& target, TOpenMode mode) {
    ParameterBuffer dpb(isc_dpb_version1);
    // The embedded engine alone for a file, a server alone for a server: a path is never sent to a
    // server, nor a server's name tried as a file.
    dpb.Text(isc_dpb_config, target.Embedded ? "Providers=Engine12" : "Providers=Remote");
    dpb.Text(isc_dpb_lc_ctype, "NONE");
    if (!target.User.empty()) {
        dpb.Text(isc_dpb_user_name, target.User);
    }
    if (!target.Password.empty()) {
        dpb.Text(isc_dpb_password, target.Password);
    }
    Status status;
    if (target.Embedded) {
        path_ = target.Database;
        std::error_code ec;
        const bool exists = std::filesystem::exists(path_, ec);
        if (!exists && mode != TOpenMode::omReadWriteCreate) {
            throw EDatabaseError("no such database file: " + path_);
        }
        if (!exists) {
            dpb.Number(isc_dpb_page_size, kPageSize).Number(isc_dpb_sql_dialect, kDialect);
            dpb.Text(isc_dpb_set_db_charset, "NONE");
            Fbclient().isc_create_database(status.get(), 0, path_.c_str(), &db_,
                                           static_cast<short>(dpb.Bytes().size()), dpb.Bytes().data(), 0);
            Check(status);
            return;
        }
    }
    Fbclient().isc_attach_database(status.get(), 0, target.Database.c_str(), &db_,
                                   static_cast<short>(dpb.Bytes().size()), dpb.Bytes().data());
    // A server that refused a login without a password: one asked for and given (WithPassword) may
    // get in.
    if (status.Failed() && !target.Embedded && target.Password.empty()) {
        const std::vector<ISC_STATUS> codes = Codes(status.vector);
        if (std::find(codes.begin(), codes.end(), isc_login) != codes.end()) {
            throw EPasswordNeeded(MessageOf(status.vector));
        }
    }
    Check(status);
}

FbConnection::~FbConnection() {
    for (FbResult* result : results_) {
        result->Drain(true);
    }
    FreeIdleStatements();
    explicit_.RollbackQuietly();
    if (reader_.Active()) {
        Status status;
        Fbclient().isc_commit_transaction(status.get(), reader_.Handle());
    }
    reader_.RollbackQuietly();
    Status status;
    Fbclient().isc_detach_database(status.get(), &db_);
}

void FbConnection::Give(std::string text, std::unique_ptr<Statement> stmt) noexcept {
    idle_.Give(std::move(text), std::move(stmt));
}

Lease FbConnection::Take(const std::string& text, isc_tr_handle* tr) {
    if (std::unique_ptr<Statement> idle = idle_.Take(text); idle != nullptr) {
        return Lease(*this, text, std::move(idle));
    }
    return Lease(*this, text, Prepare(&db_, tr, text));
}

ISC_QUAD FbConnection::WriteBlob(isc_tr_handle* tr, const std::string& bytes) {
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    Status status;
    Fbclient().isc_create_blob2(status.get(), &db_, tr, &blob, &id, 0, nullptr);
    Check(status);
    for (std::size_t at = 0; at < bytes.size(); at += kSegment) {
        const auto size = static_cast<unsigned short>(std::min(kSegment, bytes.size() - at));
        Fbclient().isc_put_segment(status.get(), &blob, size, bytes.data() + at);
        if (status.Failed()) {
            Status ignored;
            Fbclient().isc_cancel_blob(ignored.get(), &blob);
            Fail(status);
        }
    }
    Fbclient().isc_close_blob(status.get(), &blob);
    Check(status);
    return id;
}

void FbConnection::Bind(Statement& stmt, const ParsedSql& sql, std::span<const BoundValue> values,
                        isc_tr_handle* tr, TParameterStore& store) {
    XSQLDA* in = stmt.in->get();
    for (int i = 0; i < in->sqld; ++i) {
        XSQLVAR& var = in->sqlvar[i];
        const XSQLVAR& described = stmt.described[static_cast<std::size_t>(i)];
        var = described;
        const std::size_t marker = static_cast<std::size_t>(i);
        const std::size_t index =
            marker < sql.Markers.size() ? static_cast<std::size_t>(sql.Markers[marker]) : values.size();
        if (index >= values.size() || values[index].Value == nullptr || values[index].Value->IsNull() ||
            values[index].Value->IsEmpty()) {
            BindNull(var, described.sqltype, store);
            continue;
        }
        const rtl::Variant& value = *values[index].Value;
        if ((described.sqltype & ~1) == SQL_BLOB) {
            BindBlobId(var, WriteBlob(tr, value.AsString()), store);
        } else {
            BindValue(var, described.sqltype, described.sqlsubtype, value, store);
        }
    }
}

std::unique_ptr<DriverResult> FbConnection::Open(const ParsedSql& sql, std::span<const BoundValue> values) {
    Transaction* tx = inTransaction_ ? &Explicit() : nullptr;
    Lease lease = TakeFor(sql, tx != nullptr ? tx->Handle() : Reader().Handle());
    if (!lease->ReturnsRows()) {
        throw EDatabaseError("The statement returns no rows; run it with ExecSQL");
    }
    std::optional<Transaction> own;
    if (tx == nullptr && lease->IsSelect()) {
        tx = &Reader();
    } else if (tx == nullptr) {
        own.emplace(&db_);
        StartOwnWrite(*own);
        tx = &*own;
    }
    TParameterStore store;
    Bind(*lease, sql, values, tx->Handle(), store);
    Status status;
    Statement& stmt = *lease;
    if (stmt.IsSelect()) {
        Fbclient().isc_dsql_execute(status.get(), tx->Handle(), &stmt.handle, SQLDA_VERSION1, stmt.in->get());
        Check(status);
        auto result = std::make_unique<FbResult>(*this, std::move(lease), *tx, true);
        result->First();
        return result;
    }
    wrote_ = true;
    // A statement that answers one row (INSERT ... RETURNING, a procedure's outputs); its blobs are
    // read afterwards in the caller's transaction, or once this one is committed in the reading one.
    auto result = std::make_unique<FbResult>(*this, std::move(lease), own ? Reader() : *tx, false);
    Fbclient().isc_dsql_execute2(status.get(), tx->Handle(), &stmt.handle, SQLDA_VERSION1, stmt.in->get(),
                                 stmt.out->get());
    Check(status);
    result->First();
    if (own) {
        own->Commit();
    }
    return result;
}

std::int64_t FbConnection::ExecuteIn(Transaction& tx, const ParsedSql& sql,
                                     std::span<const BoundValue> values) {
    Lease lease = TakeFor(sql, tx.Handle());
    Statement& stmt = *lease;
    const bool schema = stmt.type == isc_info_sql_stmt_ddl || stmt.type == isc_info_sql_stmt_set_generator;
    if (schema) {
        // A prepared statement holds the tables it names: the engine changes none of them while one
        // is kept, and one kept from before the change would no longer fit. The reading transaction
        // holds them too, where no result reads in it any more.
        FreeIdleStatements();
        EndIdleReader();
    }
    TParameterStore store;
    Bind(stmt, sql, values, tx.Handle(), store);
    Status status;
    std::int64_t changed = -1;
    wrote_ = wrote_ || !stmt.IsSelect();
    if (stmt.IsSelect()) {
        Fbclient().isc_dsql_execute(status.get(), tx.Handle(), &stmt.handle, SQLDA_VERSION1, stmt.in->get());
        Check(status);
        stmt.CloseCursor();
    } else {
        std::string row(stmt.layout.Size, '\0');
        PointInto(*stmt.out->get(), stmt.layout, row.data());
        Fbclient().isc_dsql_execute2(status.get(), tx.Handle(), &stmt.handle, SQLDA_VERSION1, stmt.in->get(),
                                     stmt.ReturnsRows() ? stmt.out->get() : nullptr);
        Check(status);
        changed = schema ? 0 : stmt.RowsAffected();
    }
    if (schema) {
        schemaChanged_ = true;
    }
    return changed;
}

std::int64_t FbConnection::Execute(const ParsedSql& sql, std::span<const BoundValue> values) {
    if (inTransaction_) {
        return ExecuteIn(Explicit(), sql, values);
    }
    Transaction own(&db_);
    StartOwnWrite(own);
    const std::int64_t changed = ExecuteIn(own, sql, values);
    own.Commit();
    if (schemaChanged_) {
        schemaChanged_ = false;
        FreeIdleStatements();
    }
    return changed;
}

void FbConnection::EndTransaction(bool commit) {
    if (explicit_.Active()) {
        // The engine closes a transaction's cursors with it: their rows are read first.
        for (FbResult* result : results_) {
            if (result->ReadsIn(explicit_)) {
                result->Drain(!commit);
            }
        }
        if (commit) {
            explicit_.Commit();  // on failure the transaction stays, for the caller's rollback
        } else {
            try {
                explicit_.Rollback();
            } catch (const EDatabaseError&) {
                // The engine could not end it (the connection lost, say): it is over here all the
                // same, and the next transaction is a new one.
                explicit_.RollbackQuietly();
                inTransaction_ = false;
                throw;
            }
        }
    }
    inTransaction_ = false;
    if (schemaChanged_) {
        schemaChanged_ = false;
        FreeIdleStatements();
    }
}

void FbConnection::LockKey(std::string_view key) {
    if (readOnly_) {
        return;  // a session that changes nothing has nothing for the lock to guard
    }
    if (!lockTableReady_) {
        if (!LockTableExists()) {
            MakeLockTable();
        }
        lockTableReady_ = true;
    }
    const int slot = LockSlot(key);
    if (TryLockSlot(slot)) {
        return;
    }
    AddLockSlot(slot);
    if (TryLockSlot(slot)) {
        return;
    }
    // A snapshot does not see the row added after it began; the transaction run again will.
    if (pending_ != TTransactionKind::tkWrite) {
        throw EDatabaseBusy("the key lock row " + std::to_string(slot) + " of " + std::string(kLockTable) +
                            " was added after this snapshot began");
    }
    throw EDatabaseError("the key lock row " + std::to_string(slot) + " of " + std::string(kLockTable) +
                         " is missing and could not be added");
}

bool FbConnection::LockTableExists() {
    return !CatalogRows("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME", kLockTable).empty();
}

void FbConnection::MakeLockTable() {
    {
        Transaction own(&db_);
        StartOwnWrite(own);
        try {
            ExecuteIn(
                own,
                ParseSql("CREATE TABLE " + std::string(kLockTable) + " (SLOT INTEGER NOT NULL PRIMARY KEY)"),
                {});
            own.Commit();
        } catch (const EDatabaseError&) {
            own.RollbackQuietly();
            // Another connection made it meanwhile (and fills it); otherwise this failure is the answer.
            if (!LockTableExists()) {
                throw;
            }
            FreeIdleStatements();
            return;
        }
    }
    FreeIdleStatements();
    // Every row at once (64 times 64 of them), so that a lock seldom has a row to add first.
    static_assert(kLockSlots == 64 * 64, "the rows are made as a square");
    Transaction fill(&db_);
    StartOwnWrite(fill);
    try {
        ExecuteIn(
            fill,
            ParseSql("INSERT INTO " + std::string(kLockTable) +
                     " (SLOT) WITH RECURSIVE c(n) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT n + 1 FROM "
                     "c WHERE n < 63) SELECT a.n * 64 + b.n FROM c a CROSS JOIN c b"),
            {});
        fill.Commit();
    } catch (const EDatabaseError&) {
        // A row still missing is added when it is first locked.
        fill.RollbackQuietly();
    }
}

bool FbConnection::TryLockSlot(int slot) {
    const rtl::Variant value(static_cast<std::int32_t>(slot));
    const BoundValue bound{TFieldType::ftInteger, &value};
    // The row lock lasts until the transaction ends, whatever becomes of this cursor.
    const std::unique_ptr<DriverResult> rows =
        Open(ParseSql("SELECT SLOT FROM " + std::string(kLockTable) + " WHERE SLOT = :SLOT WITH LOCK"),
             {&bound, 1});
    return !rows->Eof();
}

void FbConnection::AddLockSlot(int slot) {
    const rtl::Variant value(static_cast<std::int32_t>(slot));
    const BoundValue bound{TFieldType::ftInteger, &value};
    Transaction own(&db_);
    StartOwnWrite(own);
    try {
        ExecuteIn(own, ParseSql("INSERT INTO " + std::string(kLockTable) + " (SLOT) VALUES (:SLOT)"),
                  {&bound, 1});
        own.Commit();
    } catch (const EDatabaseError&) {
        // Another connection added it meanwhile (or the lock that follows says why not).
        own.RollbackQuietly();
    }
}

std::vector<std::vector<rtl::Variant>> FbConnection::CatalogRows(std::string_view select,
                                                                 std::string_view name) {
    if (name.empty() || name.size() > kMaxIdentifier) {
        return {};
    }
    return SelectRows(*this, select, {rtl::Variant(std::string(name))});
}

std::vector<std::string> FbConnection::Tables() {
    std::vector<std::string> tables;
    for (const auto& row : SelectRows(*this,
                                      "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                      "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1")) {
        tables.push_back(row[0].AsString());
    }
    return tables;
}

std::vector<TCatalogColumn> FbConnection::Columns(std::string_view exactTable) {
    std::vector<TCatalogColumn> columns;
    for (const auto& row : CatalogRows(
             "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0), "
             "f.RDB$FIELD_LENGTH, COALESCE(f.RDB$FIELD_PRECISION, 0), COALESCE(f.RDB$FIELD_SCALE, 0), "
             "COALESCE(f.RDB$CHARACTER_LENGTH, 0) FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON "
             "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME = :NAME ORDER BY "
             "rf.RDB$FIELD_POSITION",
             exactTable)) {
        columns.push_back(
            {row[0].AsString(), DeclaredType(row[1].AsInteger(), row[2].AsInteger(), row[3].AsInteger(),
                                             row[4].AsInteger(), row[5].AsInteger(), row[6].AsInteger())});
    }
    return columns;
}

std::vector<TCatalogIndex> FbConnection::Indexes(std::string_view exactTable) {
    // Active indexes on columns (one on an expression has no columns to list), a column at a time.
    std::vector<TCatalogIndex> indexes;
    for (const auto& row : CatalogRows(
             "SELECT TRIM(i.RDB$INDEX_NAME), TRIM(s.RDB$FIELD_NAME), COALESCE(i.RDB$UNIQUE_FLAG, 0) FROM "
             "RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME WHERE "
             "i.RDB$RELATION_NAME = :NAME AND COALESCE(i.RDB$INDEX_INACTIVE, 0) = 0 ORDER BY "
             "i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION",
             exactTable)) {
        const std::string name = row[0].AsString();
        if (indexes.empty() || indexes.back().Name != name) {
            indexes.push_back({name, {}, 0, row[2].AsInteger() == 1});
        }
        indexes.back().Columns.push_back(row[1].AsString());
        indexes.back().KeyColumns = indexes.back().Columns.size();
    }
    return indexes;
}

std::vector<std::string> FbConnection::PrimaryKey(std::string_view exactTable) {
    std::vector<std::string> columns;
    for (const auto& row : CatalogRows(
             "SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$INDEX_SEGMENTS s ON "
             "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME WHERE c.RDB$RELATION_NAME = :NAME AND "
             "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY s.RDB$FIELD_POSITION",
             exactTable)) {
        columns.push_back(row[0].AsString());
    }
    return columns;
}

// A name made from the table's, within the engine's length for names.
std::string DerivedName(std::string_view exactTable, std::string_view suffix) {
    const std::size_t room = kMaxIdentifier - suffix.size();
    return std::string(exactTable.substr(0, std::min(room, exactTable.size()))) + std::string(suffix);
}

std::vector<std::string> FbConnection::CreateTableStatements(const TTableSpec& table) const {
    const TColumnSpec* key = nullptr;
    for (const TColumnSpec& column : table.Columns) {
        if (column.Kind == TColumnKind::Key) {
            key = &column;
        }
    }
    std::vector<std::string> statements{CreateTableText(table, [](TColumnKind kind) -> std::string {
        switch (kind) {
            case TColumnKind::Key:
                return "INTEGER NOT NULL PRIMARY KEY";
            case TColumnKind::Integer:
                return "INTEGER";
            case TColumnKind::Name:
                return "VARCHAR(255)";
            case TColumnKind::DateTime:
                // A day count, as the explorer keeps it: exact, where a TIMESTAMP keeps milliseconds.
                return "DOUBLE PRECISION";
            case TColumnKind::Blob:
                break;
        }
        return "BLOB SUB_TYPE 0";
    })};
    if (key != nullptr) {
        // The ids as the InterBase layout gives them: a generator, and a trigger that takes the next
        // value of it for a row inserted without one.
        // A generator left by a table of the name dropped before goes on counting from where it was.
        const std::string generatorName = DerivedName(table.ExactName, "_GEN");
        const std::string generator = QuoteIdentifier(generatorName);
        statements.push_back(
            "EXECUTE BLOCK AS BEGIN IF (NOT EXISTS (SELECT 1 FROM RDB$GENERATORS WHERE "
            "RDB$GENERATOR_NAME = " +
            StringLiteral(generatorName) + ")) THEN EXECUTE STATEMENT " +
            StringLiteral("CREATE GENERATOR " + generator) + "; END");
        statements.push_back("CREATE TRIGGER " + QuoteIdentifier(DerivedName(table.ExactName, "_BI")) +
                             " FOR " + table.Name + " ACTIVE BEFORE INSERT POSITION 0 AS BEGIN IF (NEW." +
                             key->Name + " IS NULL) THEN NEW." + key->Name + " = GEN_ID(" + generator +
                             ", 1); END");
    }
    return statements;
}

// The embedded engine keeps the file it opened; a name that no longer leads there takes what was
// written with the file that had it.
void FbConnection::CheckStillThere() {
    if (!embedded_ || !opened_) {
        return;
    }
    struct stat now {};
    const bool there = ::stat(path_.c_str(), &now) == 0;
    if (!there && errno != ENOENT && errno != ENOTDIR) {
        return;  // the name cannot be looked at now: nothing to tell
    }
    if (there && now.st_dev == opened_->first && now.st_ino == opened_->second) {
        return;
    }
    const std::string text = "the database file " + path_ +
                             (there ? " was replaced by another file" : " was removed") +
                             " while this program had it open";
    if (!wrote_) {
        throw EDatabaseError(
            text + "; what it read came from the file it had opened, which is no longer at that name");
    }
    throw EDatabaseError(
        text +
        ": what it wrote went into the file it had opened, which is no longer at that name, and "
        "is lost with it");
}

// A path without a scheme is a Firebird file when its name says so (.fdb, .gdb, letter case aside),
// whatever it holds: no file is opened to tell, since closing a descriptor of a file ends every lock
// that the process holds on it, an open SQLite database's among them.
bool IsDatabaseFile(std::string_view connectionString) {
    const std::string_view extension =
        std::string_view(connectionString)
            .substr(std::min(connectionString.size(), connectionString.rfind('.') == std::string_view::npos
                                                          ? connectionString.size()
                                                          : connectionString.rfind('.')));
    return rtl::SameText(extension, ".fdb") || rtl::SameText(extension, ".gdb");
}

// A server's database may take a password; a local file through the embedded engine takes none.
bool NamesServer(std::string_view connectionString) {
    return !ParseFirebirdTarget(connectionString).Embedded;
}

// A local file by its absolute path; a server's database is the same from anywhere.
std::string Lasting(std::string_view connectionString) {
    const TFirebirdTarget target = ParseFirebirdTarget(connectionString);
    if (!target.Embedded) {
        return std::string(connectionString);
    }
    return "firebird:" + std::filesystem::absolute(target.Database).lexically_normal().string();
}

}  // namespace

std::unique_ptr<DriverConnection> Connect(std::string_view connectionString, TOpenMode mode) {
    return std::make_unique<FbConnection>(connectionString, mode);
}

const TEngine& Engine() {
    static const TEngine engine{"Firebird",
                                {"firebird"},
                                &IsDatabaseFile,
                                &Connect,
                                true,
                                "firebird:PATH (a local file) or firebird://USER:PASSWORD@HOST:PORT/DATABASE",
                                &Lasting,
                                3050,
                                &WithUserPassword,
                                "*.fdb *.gdb",
                                false,
                                &NamesServer};
    return engine;
}

}  // namespace ado::firebird
