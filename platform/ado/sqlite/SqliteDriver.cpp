#include "platform/ado/sqlite/SqliteDriver.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ado/DriverSupport.h"
#include "platform/ado/ValueText.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ado::sqlite {

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Idle prepared statements kept per text; beyond this many texts the oldest are dropped.
constexpr std::size_t kStatementCacheTexts = 64;

std::string Placeholder(int index) {
    return "?" + std::to_string(index + 1);
}

TFieldType TypeFromDeclaration(std::string_view declared) {
    const std::string d = rtl::UpperCase(declared);
    const auto has = [&d](std::string_view part) { return d.find(part) != std::string::npos; };
    if (has("TIMESTAMP") || has("DATETIME")) {
        return TFieldType::ftDateTime;
    }
    if (has("DATE")) {
        return TFieldType::ftDate;
    }
    if (has("TIME")) {
        return TFieldType::ftTime;
    }
    if (has("BOOL")) {
        return TFieldType::ftBoolean;
    }
    if (has("BIGINT") || has("INT8")) {
        return TFieldType::ftLargeint;
    }
    if (has("INT")) {
        return TFieldType::ftInteger;
    }
    if (has("CLOB") || has("TEXT")) {
        return TFieldType::ftMemo;
    }
    if (has("CHAR")) {
        return has("VARCHAR") || has("VARYING") ? TFieldType::ftString : TFieldType::ftFixedChar;
    }
    if (has("BLOB") || has("BYTEA") || has("BINARY")) {
        return TFieldType::ftBlob;
    }
    if (has("REAL") || has("FLOA") || has("DOUB") || has("NUM") || has("DEC")) {
        return TFieldType::ftFloat;
    }
    return TFieldType::ftUnknown;
}

TFieldType TypeFromStorage(int storage) {
    switch (storage) {
        case SQLITE_INTEGER:
            return TFieldType::ftInteger;
        case SQLITE_FLOAT:
            return TFieldType::ftFloat;
        case SQLITE_TEXT:
            return TFieldType::ftString;
        case SQLITE_BLOB:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftUnknown;
    }
}

bool IsDateType(TFieldType type) {
    return type == TFieldType::ftDateTime || type == TFieldType::ftDate || type == TFieldType::ftTime;
}

// One value of a row as SQLite holds it: its storage class and its content. Text and blob bytes
// belong to whoever gave the cell (the statement until it moves, or a result's kept rows).
struct Cell {
    int storage = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    const char* data = nullptr;
    std::size_t size = 0;
};

// The statement's current value of the column. The storage class is asked first: asking for the
// content in another form would convert it.
Cell CellOf(sqlite3_stmt* stmt, int column) {
    Cell cell;
    cell.storage = sqlite3_column_type(stmt, column);
    switch (cell.storage) {
        case SQLITE_INTEGER:
            cell.integer = sqlite3_column_int64(stmt, column);
            break;
        case SQLITE_FLOAT:
            cell.real = sqlite3_column_double(stmt, column);
            break;
        case SQLITE_TEXT:
            cell.data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            cell.size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
            break;
        case SQLITE_BLOB:
            cell.data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            cell.size =
                cell.data == nullptr ? 0 : static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
            break;
        default:
            break;
    }
    return cell;
}

rtl::Variant ColumnValue(const Cell& cell, TFieldType type) {
    switch (cell.storage) {
        case SQLITE_NULL:
            return rtl::Null();
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = cell.integer;
            if (type == TFieldType::ftBoolean) {
                return rtl::Variant(v != 0);
            }
            if (IsDateType(type)) {
                return rtl::Variant::FromDateTime(static_cast<double>(v));
            }
            if (v >= std::numeric_limits<std::int32_t>::min() &&
                v <= std::numeric_limits<std::int32_t>::max()) {
                return rtl::Variant(static_cast<std::int32_t>(v));
            }
            return rtl::Variant(static_cast<std::int64_t>(v));
        }
        case SQLITE_FLOAT:
            return IsDateType(type) ? rtl::Variant::FromDateTime(cell.real) : rtl::Variant(cell.real);
        case SQLITE_TEXT: {
            std::string value(cell.data, cell.size);
            if (type == TFieldType::ftFixedChar) {
                value.resize(TrimPadding(value).size());
            }
            if (IsDateType(type)) {
                if (const auto dt = rtl::ISOToDateTime(value)) {
                    return rtl::Variant::FromDateTime(*dt);
                }
            }
            return rtl::Variant(std::move(value));
        }
        default:
            return rtl::Variant::FromBytes(std::string(cell.data == nullptr ? "" : cell.data, cell.size));
    }
}

bool Writable(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

// The database files that this process's connections have open, by device and inode. A file that
// one of them has open is never opened here past SQLite (to read its header, say): a close of any
// descriptor of a file ends every lock the process holds on it, and SQLite's on an open database
// would go with it; another program could then take the file as nobody's and remove its -wal, with
// what this process writes next.
class OpenFiles {
  public:
    void Add(const TOpenedFile& file) {
        const std::lock_guard<std::mutex> lock(mutex_);
        files_.insert({file.Device, file.Inode});
    }
    void Remove(const TOpenedFile& file) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (const auto at = files_.find({file.Device, file.Inode}); at != files_.end()) {
            files_.erase(at);
        }
    }
    [[nodiscard]] bool Has(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return false;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        return files_.contains(
            {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
    }

  private:
    std::mutex mutex_;
    std::multiset<std::pair<std::uint64_t, std::uint64_t>> files_;
};

OpenFiles& Opened() {
    static OpenFiles files;
    return files;
}

// True when the file's header says WAL (its read and write format versions are 2).
bool IsWalFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[20] = {};
    return in.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

// The file as a URI that opens it immutable: percent-encoded, since '?', '#' and '%' mean something
// there.
std::string ImmutableUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : std::filesystem::absolute(path).string()) {
        if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7F) {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

// How one open goes about the file.
struct OpenPlan {
    std::string name;  // the path, or a URI
    int flags = 0;
    bool queryOnly = false;  // read-write session refusing every write
    bool makeWal = false;    // a file created by this open
};

OpenPlan PlanOpen(const std::string& path, TOpenMode mode) {
    if (path == ":memory:") {
        return {path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, mode == TOpenMode::omReadOnly, false};
    }
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (mode == TOpenMode::omReadWriteCreate) {
        return {path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false, !exists};
    }
    if (!exists) {
        throw EDatabaseError("no such database file: " + path);
    }
    if (mode == TOpenMode::omReadWrite) {
        return {path, SQLITE_OPEN_READWRITE, false, false};
    }
    // Read-only. A file with a rollback journal is read through a read-only handle: nothing is made
    // beside it. A read-only handle on a WAL file would leave its -wal and -shm behind; where the
    // user may write, a read-write session that refuses writes lets SQLite tidy them away at the
    // close, as it does for any last connection. A file that a connection of this process has open
    // is not read here (see OpenFiles): whatever its journal, what is beside it is there already.
    const std::filesystem::path directory = std::filesystem::absolute(path).parent_path();
    if (Opened().Has(path)) {
        return Writable(path) && Writable(directory) ? OpenPlan{path, SQLITE_OPEN_READWRITE, true, false}
                                                     : OpenPlan{path, SQLITE_OPEN_READONLY, false, false};
    }
    if (!IsWalFile(path)) {
        return {path, SQLITE_OPEN_READONLY, false, false};
    }
    if (Writable(path) && Writable(directory)) {
        return {path, SQLITE_OPEN_READWRITE, true, false};
    }
    // A WAL file without its -wal is one that nobody has open: read it as it stands, rather than
    // leave an index file behind (which would be the user's, and keep the owner from writing) or
    // fail for want of a place to make one.
    if (!std::filesystem::exists(path + "-wal", ec)) {
        return {ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, false, false};
    }
    return {path, SQLITE_OPEN_READONLY, false, false};
}

// vuzazuz_head(table, column, rowid, isText, n): SUBSTR(column, 1, n) of that row of that table of
// the main database, for a value that is text or a blob, read through incremental blob I/O so that
// only its first pages are loaded, never the rest of a large value. The names are the exact
// (unquoted) names; a text value counts characters as SUBSTR does (up to n UTF-8 characters, ending
// at a NUL). Where the row cannot be read that way (it is gone, or its value is no longer text or a
// blob) the answer is SUBSTR's own, by a statement on the row. The handle stays open as the
// statement's auxiliary data and moves from row to row.
struct HeadHandle {
    sqlite3_blob* blob = nullptr;
};

void CloseHeadHandle(void* data) {
    auto* handle = static_cast<HeadHandle*>(data);
    sqlite3_blob_close(handle->blob);
    delete handle;
}

std::string QuotedName(std::string_view name) {
    return Quoted(name, '"', '"');
}

// SUBSTR's answer by a statement on the row, where blob I/O cannot apply.
void HeadBySubstr(sqlite3_context* context, sqlite3* db, const char* table, const char* column,
                  sqlite3_int64 rowid, int length) {
    const std::string sql = "SELECT SUBSTR(" + QuotedName(column) + ", 1, " + std::to_string(length) +
                            ") FROM main." + QuotedName(table) + " WHERE _rowid_ = ?1";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        return;
    }
    StatementPtr stmt(raw);
    sqlite3_bind_int64(raw, 1, rowid);
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW) {
        sqlite3_result_value(context, sqlite3_column_value(raw, 0));
    } else if (rc == SQLITE_DONE) {
        sqlite3_result_null(context);
    } else {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
    }
}

void TemplateHead(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 5 || sqlite3_value_type(argv[0]) != SQLITE_TEXT ||
        sqlite3_value_type(argv[1]) != SQLITE_TEXT || sqlite3_value_type(argv[2]) != SQLITE_INTEGER) {
        sqlite3_result_error(context, "vuzazuz_head(table, column, rowid, isText, n)", -1);
        return;
    }
    sqlite3* db = sqlite3_context_db_handle(context);
    const auto* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* column = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const sqlite3_int64 rowid = sqlite3_value_int64(argv[2]);
    const bool isText = sqlite3_value_int(argv[3]) != 0;
    const int length = std::max(0, sqlite3_value_int(argv[4]));

    auto* handle = static_cast<HeadHandle*>(sqlite3_get_auxdata(context, 0));
    int rc = SQLITE_OK;
    if (handle != nullptr && handle->blob != nullptr) {
        rc = sqlite3_blob_reopen(handle->blob, rowid);
    } else {
        sqlite3_blob* blob = nullptr;
        rc = sqlite3_blob_open(db, "main", table, column, rowid, 0, &blob);
        if (rc == SQLITE_OK) {
            if (handle == nullptr) {
                sqlite3_set_auxdata(context, 0, new HeadHandle{blob}, &CloseHeadHandle);
                handle = static_cast<HeadHandle*>(sqlite3_get_auxdata(context, 0));
                if (handle == nullptr) {  // not kept: this row only
                    rc = SQLITE_ERROR;
                    // set_auxdata has already closed it through CloseHeadHandle
                }
            } else {
                handle->blob = blob;
            }
        } else {
            sqlite3_blob_close(blob);
        }
    }
    // An aborted handle stays aborted: the next row opens a new one, and this one is SUBSTR's.
    const auto fallBack = [&] {
        if (handle != nullptr) {
            sqlite3_blob_close(handle->blob);
            handle->blob = nullptr;
        }
        HeadBySubstr(context, db, table, column, rowid, length);
    };
    if (rc != SQLITE_OK) {
        fallBack();
        return;
    }
    const int size = sqlite3_blob_bytes(handle->blob);
    if (size == 0 && !isText) {
        sqlite3_result_null(context);  // SUBSTR reads an empty blob as no value
        return;
    }
    std::string bytes;
    const auto readUpTo = [&](int wanted) {
        wanted = std::min(wanted, size);
        if (wanted <= static_cast<int>(bytes.size())) {
            return true;
        }
        const int have = static_cast<int>(bytes.size());
        bytes.resize(static_cast<std::size_t>(wanted));
        return sqlite3_blob_read(handle->blob, bytes.data() + have, wanted - have, have) == SQLITE_OK;
    };
    if (!isText) {
        if (!readUpTo(length)) {
            fallBack();
            return;
        }
        sqlite3_result_blob(context, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    // As SUBSTR steps over characters: a lead byte of 0xC0 or more takes the continuation bytes
    // after it; the text ends at a NUL.
    int end = 0;
    bool ok = true;
    for (int chars = 0; ok && chars < length && end < size; ++chars) {
        ok = readUpTo(end + 64);
        if (!ok || bytes[static_cast<std::size_t>(end)] == '\0') {
            break;
        }
        const auto lead = static_cast<unsigned char>(bytes[static_cast<std::size_t>(end++)]);
        if (lead >= 0xc0) {
            while (end < size && (ok = readUpTo(end + 64)) &&
                   (static_cast<unsigned char>(bytes[static_cast<std::size_t>(end)]) & 0xc0) == 0x80) {
                ++end;
            }
        }
    }
    if (!ok) {
        fallBack();
        return;
    }
    sqlite3_result_text(context, bytes.data(), end, SQLITE_TRANSIENT);
}

class SqliteConnection;
class SqliteResult;

// A statement on loan from the connection's cache; goes back there, reset, when released.
class Lease {
  public:
    Lease(SqliteConnection& owner, std::string sql, StatementPtr stmt)
        : owner_(&owner), sql_(std::move(sql)), stmt_(std::move(stmt)) {}
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    [[nodiscard]] sqlite3_stmt* get() const { return stmt_.get(); }

  private:
    SqliteConnection* owner_;
    std::string sql_;
    StatementPtr stmt_;
};

class SqliteConnection final : public DriverConnection {
  public:
    SqliteConnection(const std::string& path, TOpenMode mode);
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection() override {
        if (opened_) {
            Opened().Remove(*opened_);
        }
    }

    std::unique_ptr<DriverResult> Open(const ParsedSql& sql, std::span<const BoundValue> values) override;
    std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) override;
    // A writer takes the write lock at once. A snapshot's reads start it, and in WAL mode they hold
    // up no writer; with a rollback journal a reader's lock keeps every writer out for as long as
    // it lasts, so there a long run of reads is no transaction until it writes: each read sees the
    // file as it is then, and its first write begins a write transaction that the run's end ends.
    void BeginTransaction(TTransactionKind kind) override {
        if (kind == TTransactionKind::tkLongRead && !InWalMode()) {
            readsOutsideTransaction_ = true;
            return;
        }
        if (kind == TTransactionKind::tkWrite) {
            LetGoOfReadSnapshots();
        }
        Run(kind == TTransactionKind::tkWrite ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    void Commit() override { End("COMMIT"); }
    void Rollback() override { End("ROLLBACK"); }
    // A transaction that writes holds the write lock of the whole file: nothing more to lock.
    void LockKey(std::string_view) override {}
    void CheckStillThere() override;

    [[nodiscard]] std::string QuoteIdentifier(std::string_view exactName) const override {
        return QuotedName(exactName);
    }
    [[nodiscard]] TIdentifierCase IdentifierCase() const override { return TIdentifierCase::Insensitive; }
    [[nodiscard]] bool IsReservedWord(std::string_view plain) override {
        return sqlite3_keyword_check(plain.data(), static_cast<int>(plain.size())) != 0;
    }
    [[nodiscard]] std::vector<std::string> Tables() override;
    [[nodiscard]] std::vector<TCatalogColumn> Columns(std::string_view exactTable) override;
    [[nodiscard]] std::vector<TCatalogIndex> Indexes(std::string_view exactTable) override;
    [[nodiscard]] std::vector<std::string> PrimaryKey(std::string_view exactTable) override;
    [[nodiscard]] std::vector<std::string> CreateTableStatements(const TTableSpec& table) const override;
    [[nodiscard]] std::string LimitRows(std::string_view select, std::int64_t rows) const override {
        return std::string(select) + " LIMIT " + std::to_string(rows);
    }
    [[nodiscard]] std::string HeadExpression(std::string_view table, std::string_view exactTable,
                                             std::string_view column, std::string_view exactColumn,
                                             int length) override;
    [[nodiscard]] bool InsertReturns() const override { return true; }

    [[noreturn]] void Fail() const {
        const int code = sqlite3_extended_errcode(db_.get()) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            throw EDatabaseBusy(sqlite3_errmsg(db_.get()));
        }
        throw EDatabaseError(sqlite3_errmsg(db_.get()));
    }
    void Check(int rc) const {
        if (rc != SQLITE_OK) {
            Fail();
        }
    }
    // Steps once; answers true on a row, false at the end; raises the engine's error otherwise.
    bool Step(sqlite3_stmt* stmt) const {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        Fail();
    }
    [[nodiscard]] Lease Take(const std::string& sql);
    void Give(std::string sql, StatementPtr stmt) noexcept;
    void Bind(sqlite3_stmt* stmt, const ParsedSql& sql, std::span<const BoundValue> values) const;
    [[nodiscard]] Lease TakeBound(const ParsedSql& sql, std::span<const BoundValue> values) {
        Lease lease = Take(RewriteJetDelete(sql.Render(Placeholder)));
        Bind(lease.get(), sql, values);
        return lease;
    }

    void Attach(SqliteResult* result) { tails_.push_back(result); }
    void Detach(SqliteResult* result) noexcept { std::erase(tails_, result); }

  private:
    void Run(const char* sql) const { Check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr)); }
    [[nodiscard]] bool InWalMode() {
        Lease mode = Take("PRAGMA journal_mode");
        const unsigned char* name = Step(mode.get()) ? sqlite3_column_text(mode.get(), 0) : nullptr;
        return name != nullptr && rtl::SameText(reinterpret_cast<const char*>(name), "wal");
    }
    // Before a statement that writes: results part way give up their snapshots where the statement
    // is a transaction of its own, and a long run of reads without a transaction begins its write
    // transaction.
    void BeforeWrite() {
        if (sqlite3_get_autocommit(db_.get()) == 0) {
            return;
        }
        LetGoOfReadSnapshots();
        if (readsOutsideTransaction_) {
            Run("BEGIN IMMEDIATE");
        }
    }
    void End(const char* sql) {
        if (std::exchange(readsOutsideTransaction_, false) && sqlite3_get_autocommit(db_.get()) != 0) {
            return;  // it never wrote
        }
        Run(sql);
    }
    // The declared type of a table's column; ftUnknown when either is not known.
    [[nodiscard]] TFieldType DeclaredType(const std::string& table, const std::string& column) const;
    // Results walked part way give up their snapshots, so that a write starts from the latest one.
    void LetGoOfReadSnapshots();
    // Waits a millisecond or two and answers true while the deadline of this wait has not passed.
    static int OnBusy(void* self, int count);

    DatabasePtr db_;
    // The file as it was opened (none for a database in memory).
    std::optional<TOpenedFile> opened_;
    std::vector<SqliteResult*> tails_;      // results whose statements are still active
    bool readsOutsideTransaction_ = false;  // a long run of reads begun without a transaction
    std::chrono::steady_clock::time_point busySince_;
    std::minstd_rand random_{std::random_device{}()};
    TStatementCache<StatementPtr> idle_{kStatementCacheTexts};
};

Lease::~Lease() {
    if (stmt_ != nullptr) {
        owner_->Give(std::move(sql_), std::move(stmt_));
    }
}

SqliteConnection::SqliteConnection(const std::string& path, TOpenMode mode) {
    const OpenPlan plan = PlanOpen(path, mode);
    sqlite3* raw = nullptr;
    // A connection serves one thread at a time (as every connection here does): without the
    // library's own lock around every call.
    const int rc = sqlite3_open_v2(plan.name.c_str(), &raw, plan.flags | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        if (raw == nullptr) {
            throw EDatabaseError("out of memory opening " + path);
        }
        Fail();
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    Check(sqlite3_create_function_v2(db_.get(), "vuzazuz_head", 5, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                     &TemplateHead, nullptr, nullptr, nullptr));
    Check(sqlite3_busy_handler(db_.get(), &SqliteConnection::OnBusy, this));
    // Reading the schema reads the file header: a file that is no database fails here.
    Run("SELECT count(*) FROM sqlite_master");
    if (const char* file = sqlite3_db_filename(db_.get(), "main"); file != nullptr && *file != '\0') {
        opened_ = OpenedFile(file);
    }
    // Only a file this open created: the journal mode of anyone else's file is theirs (WAL is
    // unsafe on a network share, and once set it stays with the file).
    if (plan.makeWal) {
        Run("PRAGMA journal_mode=WAL");
    }
    // In WAL mode a commit need not wait for the disk: what was committed survives a crash of the
    // program (of any program), and only a loss of power can take the last commits. A setting of
    // this connection; the file, and a rollback journal's default, stay as they are.
    if (InWalMode()) {
        Run("PRAGMA synchronous=NORMAL");
    }
    if (plan.queryOnly) {
        Run("PRAGMA query_only = ON");
    }
    // Last: a connection that could not be made is not one of the process's.
    if (opened_) {
        Opened().Add(*opened_);
    }
}

TFieldType SqliteConnection::DeclaredType(const std::string& table, const std::string& column) const {
    if (table.empty() || column.empty()) {
        return TFieldType::ftUnknown;
    }
    const char* declared = nullptr;
    if (sqlite3_table_column_metadata(db_.get(), nullptr, table.c_str(), column.c_str(), &declared, nullptr,
                                      nullptr, nullptr, nullptr) != SQLITE_OK ||
        declared == nullptr) {
        return TFieldType::ftUnknown;
    }
    return TypeFromDeclaration(declared);
}

// SQLite's unix files compare the inode they have open with the name's; the device is compared
// here too. A file removed or replaced under an open connection takes its writes with it: SQLite then
// leaves the -wal as it is (no checkpoint into a file that has moved), and it is all that remains.
void SqliteConnection::CheckStillThere() {
    if (!opened_) {
        return;
    }
    int moved = 0;
    (void)sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    CheckOpenedFile(*opened_, moved != 0, sqlite3_total_changes64(db_.get()) != 0);
}

int SqliteConnection::OnBusy(void* self, int count) {
    auto& connection = *static_cast<SqliteConnection*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        connection.busySince_ = now;
    } else if (now - connection.busySince_ >= std::chrono::milliseconds(kBusyTimeoutMs)) {
        return 0;
    }
    // SQLite's own waits grow to a tenth of a second, and a writer that starts its next transaction
    // at once keeps the lock nearly all the time: a waiter that looks so seldom never finds it free.
    std::this_thread::sleep_for(
        std::chrono::microseconds(500 + std::uniform_int_distribution<int>(0, 1500)(connection.random_)));
    return 1;
}

Lease SqliteConnection::Take(const std::string& sql) {
    if (StatementPtr idle = idle_.Take(sql); idle != nullptr) {
        return Lease(*this, sql, std::move(idle));
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, &tail);
    StatementPtr stmt(raw);
    Check(rc);
    if (stmt == nullptr) {
        throw EDatabaseError("The statement is empty");
    }
    if (tail != nullptr && !rtl::Trim(tail).empty() && rtl::Trim(tail) != ";") {
        throw EDatabaseError("Only one statement can run at a time: " + sql);
    }
    return Lease(*this, sql, std::move(stmt));
}

void SqliteConnection::Give(std::string sql, StatementPtr stmt) noexcept {
    sqlite3_reset(stmt.get());
    sqlite3_clear_bindings(stmt.get());
    idle_.Give(std::move(sql), std::move(stmt));
}

void SqliteConnection::Bind(sqlite3_stmt* stmt, const ParsedSql& sql,
                            std::span<const BoundValue> values) const {
    const int wanted = sqlite3_bind_parameter_count(stmt);
    // SQLite tells nobody which column a parameter goes to; the statement's text does. Read only
    // when a date-time may need it.
    std::optional<ParameterTargets> targets;
    for (int i = 0; i < wanted && static_cast<std::size_t>(i) < values.size(); ++i) {
        const rtl::Variant& v = *values[static_cast<std::size_t>(i)].Value;
        const TFieldType type = values[static_cast<std::size_t>(i)].DataType;
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (v.VarType()) {
            case rtl::TVarType::varEmpty:
            case rtl::TVarType::varNull:
                rc = sqlite3_bind_null(stmt, index);
                break;
            case rtl::TVarType::varInteger:
            case rtl::TVarType::varInt64:
            case rtl::TVarType::varBoolean:
                rc = sqlite3_bind_int64(stmt, index, v.AsInt64());
                break;
            case rtl::TVarType::varDouble:
            case rtl::TVarType::varDate: {
                if (!targets) {
                    targets = FindParameterTargets(sql);
                }
                const std::size_t at = static_cast<std::size_t>(i);
                const TFieldType column = at < targets->Columns.size()
                                              ? DeclaredType(targets->Table, targets->Columns[at])
                                              : TFieldType::ftUnknown;
                if (column == TFieldType::ftDateTime || column == TFieldType::ftDate) {
                    const std::string text = FormatDateText(v.AsDouble(), column == TFieldType::ftDate);
                    rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                             SQLITE_UTF8);
                } else {
                    rc = sqlite3_bind_double(stmt, index, v.AsDouble());
                }
                break;
            }
            case rtl::TVarType::varString:
            case rtl::TVarType::varBytes: {
                const std::string s = v.AsString();
                if (v.VarType() == rtl::TVarType::varBytes || IsBinaryType(type)) {
                    rc = sqlite3_bind_blob64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT);
                } else {
                    rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                }
                break;
            }
        }
        Check(rc);
    }
}

// A result whose rows are read into memory when it is opened, as far as kKeptResultBytes allows
// (the first row whatever its size), and the statement reset: the read lock that an active
// statement holds is gone before Open returns. Beyond the cut the statement stays active, standing
// on the first row not kept, and the rest is read row by row from the engine as the walk goes on
// (the tail); the statement goes back to the cache as soon as it reaches its end. The rows of a
// tail are counted as they are stepped; only a count asked for before the last row has been reached
// runs a COUNT, on the same connection while the statement is active, so it sees exactly the rows
// this walk sees.
class SqliteResult final : public DriverResult {
  public:
    // main is bound and not yet stepped; keepUpTo is the cut in bytes.
    SqliteResult(SqliteConnection& connection, Lease main, const ParsedSql& sql,
                 std::span<const BoundValue> values, std::size_t keepUpTo)
        : connection_(connection) {
        sqlite3_stmt* stmt = main.get();
        bool row = connection_.Step(stmt);
        ReadColumns(stmt);
        for (; row; row = connection_.Step(stmt)) {
            if (kept_ > 0 && KeptSize() + RowBytes(stmt) > keepUpTo) {
                break;
            }
            Keep(stmt);
        }
        eof_ = kept_ == 0 && !row;
        if (!row) {
            total_ = kept_;
            return;  // the lease goes back, reset, with this frame
        }
        // Kept for a count asked for later: the caller's parameters may change meanwhile.
        sql_ = sql;
        for (const BoundValue& v : values) {
            values_.emplace_back(v.DataType, *v.Value);
        }
        main_.emplace(std::move(main));
        stepped_ = static_cast<std::int64_t>(kept_);
        connection_.Attach(this);
    }

    ~SqliteResult() override { connection_.Detach(this); }
    SqliteResult(const SqliteResult&) = delete;
    SqliteResult& operator=(const SqliteResult&) = delete;

    // Ends the tail's read snapshot; Reach runs the statement again to its row when it is read
    // further.
    void LetGo() {
        if (main_ && !released_) {
            sqlite3_reset(main_->get());
            released_ = true;
        }
    }
    [[nodiscard]] int ColumnCount() const override { return static_cast<int>(names_.size()); }
    [[nodiscard]] const std::string& ColumnName(int column) const override {
        return names_.at(Index(column));
    }
    [[nodiscard]] TFieldType ColumnType(int column) const override { return types_.at(Index(column)); }
    [[nodiscard]] std::int64_t RowCount() override {
        if (main_) {
            Reach();
        }
        if (total_) {
            return static_cast<std::int64_t>(*total_);
        }
        if (!count_) {
            count_ = Count();
        }
        return *count_;
    }
    [[nodiscard]] bool Eof() const override { return eof_; }
    void Next() override {
        if (eof_) {
            return;
        }
        ++row_;
        if (row_ < static_cast<std::int64_t>(kept_)) {
            return;
        }
        if (!main_) {
            eof_ = true;
            return;
        }
        Reach();
    }
    [[nodiscard]] rtl::Variant Value(int column) override {
        return ColumnValue(CellAt(column), types_.at(Index(column)));
    }
    [[nodiscard]] bool IsNull(int column) override { return CellAt(column).storage == SQLITE_NULL; }
    void SaveToStream(int column, rtl::TStream& stream) override {
        const Cell cell = CellAt(column);
        if (cell.storage != SQLITE_TEXT && cell.storage != SQLITE_BLOB) {
            return;
        }
        std::size_t size = cell.size;
        if (cell.storage == SQLITE_TEXT && types_.at(Index(column)) == TFieldType::ftFixedChar) {
            size = TrimPadding({cell.data, size}).size();
        }
        if (cell.data != nullptr && size > 0) {
            stream.WriteBuffer(cell.data, static_cast<std::int64_t>(size));
        }
    }

  private:
    // A kept value in 16 bytes: a number as it is, text and blobs as where their bytes are kept
    // (the member read is the one that the storage class says was written).
    struct KeptCell {
        union {
            sqlite3_int64 integer;
            double real;
            const char* data;
        };
        std::uint32_t size;
        int storage;
    };
    static_assert(sizeof(KeptCell) == 16);

    // The kept rows' text and blob bytes, in blocks that never move once written.
    class KeptBytes {
      public:
        static constexpr std::size_t kBlock = 64 * 1024;
        [[nodiscard]] const char* Add(const char* data, std::size_t size) {
            if (room_ < size) {
                const std::size_t capacity = std::max(kBlock, size);
                blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity));
                at_ = blocks_.back().get();
                room_ = capacity;
            }
            char* kept = at_;
            std::memcpy(kept, data, size);
            at_ += size;
            room_ -= size;
            used_ += size;
            return kept;
        }
        [[nodiscard]] std::size_t Used() const { return used_; }

      private:
        std::vector<std::unique_ptr<char[]>> blocks_;
        char* at_ = nullptr;
        std::size_t room_ = 0;
        std::size_t used_ = 0;
    };

    [[nodiscard]] static std::size_t Index(int column) { return static_cast<std::size_t>(column); }

    void ReadColumns(sqlite3_stmt* stmt) {
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
            names_.emplace_back(sqlite3_column_name(stmt, i));
            const char* declared = sqlite3_column_decltype(stmt, i);
            TFieldType type = declared != nullptr ? TypeFromDeclaration(declared) : TFieldType::ftUnknown;
            if (type == TFieldType::ftUnknown) {
                type = TypeFromStorage(sqlite3_column_type(stmt, i));
            }
            types_.push_back(type);
        }
    }

    [[nodiscard]] std::size_t KeptSize() const { return bytes_.Used() + cells_.size() * sizeof(KeptCell); }

    // What keeping the statement's current row would add.
    [[nodiscard]] std::size_t RowBytes(sqlite3_stmt* stmt) const {
        std::size_t size = names_.size() * sizeof(KeptCell);
        for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
            const int storage = sqlite3_column_type(stmt, i);
            if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) {
                size += static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
            }
        }
        return size;
    }

    void Keep(sqlite3_stmt* stmt) {
        for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
            const Cell cell = CellOf(stmt, i);
            KeptCell& kept = cells_.emplace_back();
            kept.storage = cell.storage;
            kept.size = static_cast<std::uint32_t>(cell.size);
            if (cell.storage == SQLITE_INTEGER) {
                kept.integer = cell.integer;
            } else if (cell.storage == SQLITE_FLOAT) {
                kept.real = cell.real;
            } else {
                kept.data = cell.size > 0 ? bytes_.Add(cell.data, cell.size) : nullptr;
            }
        }
        ++kept_;
    }

    // The current row's value: kept, or the tail statement's.
    [[nodiscard]] Cell CellAt(int column) {
        if (column < 0 || Index(column) >= names_.size()) {
            throw EDatabaseError("Field index out of range: " + std::to_string(column));
        }
        if (row_ < static_cast<std::int64_t>(kept_)) {
            const KeptCell& k = cells_[static_cast<std::size_t>(row_) * names_.size() + Index(column)];
            Cell cell;
            cell.storage = k.storage;
            if (k.storage == SQLITE_INTEGER) {
                cell.integer = k.integer;
            } else if (k.storage == SQLITE_FLOAT) {
                cell.real = k.real;
            } else {
                cell.data = k.data;
                cell.size = k.size;
            }
            return cell;
        }
        if (main_) {
            Reach();
        }
        if (eof_ || !main_) {
            throw EDatabaseError("The query has no current row");
        }
        return CellOf(main_->get(), column);
    }

    // Makes the tail's statement stand on the row it is to give next: the current row, or the
    // first row not kept while the walk is still among the kept ones; after LetGo from its start
    // again. At its end the statement goes back to the cache and the rows it stepped are the count.
    void Reach() {
        if (released_) {
            released_ = false;
            stepped_ = -1;
            count_.reset();  // a count of the snapshot let go
        }
        const std::int64_t target = std::max(row_, static_cast<std::int64_t>(kept_));
        while (stepped_ < target) {
            if (!connection_.Step(main_->get())) {
                total_ = static_cast<std::size_t>(stepped_ + 1);
                eof_ = row_ >= static_cast<std::int64_t>(kept_);
                main_.reset();
                return;
            }
            ++stepped_;
        }
    }

    // The statement's rows counted by the engine, without reading a column of them where the text
    // allows (SELECT 1 in place of the columns); otherwise stepped by a second instance.
    [[nodiscard]] std::int64_t Count() {
        std::vector<BoundValue> values;
        values.reserve(values_.size());
        for (const auto& [type, value] : values_) {
            values.push_back({type, &value});
        }
        std::int64_t count = 0;
        if (const std::string selectOne = SelectOneForm(sql_.Render(Placeholder)); !selectOne.empty()) {
            Lease counter = connection_.Take("SELECT COUNT(*) FROM (" + selectOne + ")");
            connection_.Bind(counter.get(), sql_, values);
            if (connection_.Step(counter.get())) {
                count = sqlite3_column_int64(counter.get(), 0);
            }
            return count;
        }
        Lease counter = connection_.TakeBound(sql_, values);
        while (connection_.Step(counter.get())) {
            ++count;
        }
        return count;
    }

    SqliteConnection& connection_;
    std::vector<std::string> names_;
    std::vector<TFieldType> types_;
    std::deque<KeptCell> cells_;  // the kept rows' values, row after row
    KeptBytes bytes_;
    std::size_t kept_ = 0;  // rows kept
    std::int64_t row_ = 0;  // the current row's index
    bool eof_ = false;
    std::optional<std::size_t> total_;  // the rows of the result, once its end is known
    // The tail: the statement, the row it stands on (-1 after a reset), and what a count needs.
    std::optional<Lease> main_;
    std::int64_t stepped_ = -1;
    bool released_ = false;
    ParsedSql sql_;
    std::vector<std::pair<TFieldType, rtl::Variant>> values_;
    std::optional<std::int64_t> count_;
};

void SqliteConnection::LetGoOfReadSnapshots() {
    for (SqliteResult* result : tails_) {
        result->LetGo();
    }
}

std::unique_ptr<DriverResult> SqliteConnection::Open(const ParsedSql& sql,
                                                     std::span<const BoundValue> values) {
    Lease main = TakeBound(sql, values);
    if (sqlite3_column_count(main.get()) == 0) {
        throw EDatabaseError("The statement returns no rows; run it with ExecSQL");
    }
    if (sqlite3_stmt_readonly(main.get()) == 0) {
        BeforeWrite();
        // A statement that changes data runs only once: all its rows are kept.
        return std::make_unique<SqliteResult>(*this, std::move(main), sql, values,
                                              std::numeric_limits<std::size_t>::max());
    }
    return std::make_unique<SqliteResult>(*this, std::move(main), sql, values, kKeptResultBytes);
}

std::int64_t SqliteConnection::Execute(const ParsedSql& sql, std::span<const BoundValue> values) {
    Lease lease = TakeBound(sql, values);
    if (sqlite3_stmt_readonly(lease.get()) == 0) {
        BeforeWrite();
    }
    const sqlite3_int64 before = sqlite3_total_changes64(db_.get());
    while (Step(lease.get())) {
    }
    if (sqlite3_column_count(lease.get()) > 0 && sqlite3_stmt_readonly(lease.get()) != 0) {
        return -1;
    }
    // total_changes moves only when this statement changed rows; changes alone would still report
    // the previous statement's count after a schema statement.
    return sqlite3_total_changes64(db_.get()) == before ? 0 : sqlite3_changes64(db_.get());
}

std::vector<std::string> SqliteConnection::Tables() {
    std::vector<std::string> tables;
    for (const auto& row : SelectRows(*this,
                                      "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                                      "ORDER BY name")) {
        tables.push_back(row[0].AsString());
    }
    return tables;
}

std::vector<TCatalogColumn> SqliteConnection::Columns(std::string_view exactTable) {
    std::vector<TCatalogColumn> columns;
    for (const auto& row : SelectRows(*this, "SELECT name, type FROM pragma_table_info(:T) ORDER BY cid",
                                      {rtl::Variant(std::string(exactTable))})) {
        columns.push_back({row[0].AsString(), row[1].AsString()});
    }
    return columns;
}

std::vector<TCatalogIndex> SqliteConnection::Indexes(std::string_view exactTable) {
    // Rows come index by index, each index's key columns in order (SQLite lists no others).
    std::vector<TCatalogIndex> indexes;
    for (const auto& row :
         SelectRows(*this,
                    "SELECT il.name, ii.name, CASE WHEN il.\"unique\" = 1 AND il.partial = 0 "
                    "THEN 1 ELSE 0 END FROM pragma_index_list(:T) AS il, "
                    "pragma_index_info(il.name) AS ii ORDER BY il.name, ii.seqno",
                    {rtl::Variant(std::string(exactTable))})) {
        const std::string name = row[0].AsString();
        if (indexes.empty() || indexes.back().Name != name) {
            indexes.push_back({name, {}, 0, row[2].AsInt64() == 1});
        }
        // An index on an expression has no column name there.
        indexes.back().Columns.push_back(row[1].IsNull() ? std::string() : row[1].AsString());
        indexes.back().KeyColumns = indexes.back().Columns.size();
    }
    return indexes;
}

std::vector<std::string> SqliteConnection::PrimaryKey(std::string_view exactTable) {
    // An INTEGER PRIMARY KEY is the rowid, which has no index of its own: the table's info tells it.
    std::vector<std::string> key;
    for (const auto& row :
         SelectRows(*this, "SELECT name FROM pragma_table_info(:T) WHERE pk > 0 ORDER BY pk",
                    {rtl::Variant(std::string(exactTable))})) {
        key.push_back(row[0].AsString());
    }
    return key;
}

std::vector<std::string> SqliteConnection::CreateTableStatements(const TTableSpec& table) const {
    return {CreateTableText(table, [](TColumnKind kind) -> std::string {
        switch (kind) {
            case TColumnKind::Key:
                // AUTOINCREMENT: an id once given is never given again, also after the newest row
                // is deleted.
                return "INTEGER PRIMARY KEY AUTOINCREMENT";
            case TColumnKind::Integer:
                return "INTEGER";
            case TColumnKind::Name:
                return "VARCHAR(255)";
            case TColumnKind::DateTime:
                return "DOUBLE PRECISION";
            case TColumnKind::Blob:
                break;
        }
        return "BLOB";
    })};
}

std::string SqliteConnection::HeadExpression(std::string_view, std::string_view exactTable,
                                             std::string_view column, std::string_view exactColumn,
                                             int length) {
    const std::string n = std::to_string(length);
    const std::string substr = "SUBSTR(" + std::string(column) + ", 1, " + n + ")";
    // vuzazuz_head reads a value's first bytes through blob I/O: a table (no view) of the main
    // database with a rowid, that no temporary table of the name hides, with no column named _rowid_
    // in place of the rowid, in a UTF-8 database (blob I/O gives the stored bytes).
    const auto usable = SelectRows(
        *this,
        "SELECT (SELECT encoding FROM pragma_encoding) = 'UTF-8'"
        " AND EXISTS (SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND wr = 0"
        " AND name = :T COLLATE NOCASE)"
        " AND NOT EXISTS (SELECT 1 FROM pragma_table_list WHERE schema = 'temp' AND name = :T COLLATE NOCASE)"
        " AND NOT EXISTS (SELECT 1 FROM pragma_table_info(:T) WHERE name = '_rowid_' COLLATE NOCASE)",
        {rtl::Variant(std::string(exactTable))});
    if (usable.empty() || usable[0][0].AsInt64() == 0) {
        return substr;
    }
    // SQLite's SUBSTR loads a whole value to give its first bytes; through blob I/O only the first
    // page is read. typeof() reads no content, and values other than text and blobs are small.
    const std::string c(column);
    return "CASE WHEN typeof(" + c + ") IN ('text', 'blob') THEN vuzazuz_head(" + StringLiteral(exactTable) +
           ", " + StringLiteral(exactColumn) + ", _rowid_, typeof(" + c + ") = 'text', " + n + ") ELSE " +
           substr + " END";
}

std::unique_ptr<DriverConnection> ConnectSqlite(std::string_view connectionString, TOpenMode mode) {
    return std::make_unique<SqliteConnection>(DatabasePath(connectionString), mode);
}

bool TakesBare(std::string_view) {
    return true;
}

std::string Lasting(std::string_view connectionString) {
    return "sqlite:" + std::filesystem::absolute(DatabasePath(connectionString)).lexically_normal().string();
}

}  // namespace

std::string DatabasePath(std::string_view connectionString) {
    std::string_view path = connectionString;
    if (rtl::StartsText("sqlite://", path)) {
        path.remove_prefix(9);
    } else if (rtl::StartsText("sqlite:", path)) {
        path.remove_prefix(7);
    }
    if (path.empty()) {
        throw EDatabaseError("The connection string names no database");
    }
    return std::string(path);
}

const TEngine& Engine() {
    static const TEngine engine{
        "SQLite", {"sqlite"}, &TakesBare, &ConnectSqlite,           true, "sqlite:PATH (or a path)",
        &Lasting, 0,          nullptr,    "*.db *.sqlite *.sqlite3"};
    return engine;
}

}  // namespace ado::sqlite
