#include "platform/ado/postgres/PostgresDriver.h"

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/ado/ValueText.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ado::postgres {

namespace {

// Type oids of the built-in types this driver converts (fixed by the server's catalogue).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

struct ConnectionCloser {
    void operator()(PGconn* conn) const noexcept { PQfinish(conn); }
};
struct ResultClearer {
    void operator()(PGresult* res) const noexcept { PQclear(res); }
};
struct FreeMemory {
    void operator()(unsigned char* p) const noexcept { PQfreemem(p); }
};
using ConnectionPtr = std::unique_ptr<PGconn, ConnectionCloser>;
using ResultPtr = std::unique_ptr<PGresult, ResultClearer>;

std::string Placeholder(int index) {
    return "$" + std::to_string(index + 1);
}

// libpq's messages end in a line break and may span lines; errors here are one line.
std::string OneLine(const char* message) {
    std::string out;
    for (const std::string& line : rtl::SplitLines(message == nullptr ? "" : message)) {
        const std::string trimmed = rtl::Trim(line);
        if (trimmed.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += "; ";
        }
        out += trimmed;
    }
    return out.empty() ? "unknown PostgreSQL error" : out;
}

TFieldType FieldType(Oid type) {
    switch (type) {
        case kBpchar:
            return TFieldType::ftFixedChar;
        case kBool:
            return TFieldType::ftBoolean;
        case kBytea:
            return TFieldType::ftBlob;
        case kInt8:
            return TFieldType::ftLargeint;
        case kInt2:
            return TFieldType::ftSmallint;
        case kInt4:
        case kOid:
            return TFieldType::ftInteger;
        case kText:
            return TFieldType::ftMemo;
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return TFieldType::ftFloat;
        case kDate:
            return TFieldType::ftDate;
        case kTime:
            return TFieldType::ftTime;
        case kTimestamp:
        case kTimestampTz:
            return TFieldType::ftDateTime;
        default:
            return TFieldType::ftString;
    }
}

// "HH:MM:SS[.fraction]" as the fraction of a day.
std::optional<double> ParseTimeOfDay(std::string_view text) {
    if (const auto dt = rtl::ISOToDateTime("1899-12-30 " + std::string(text))) {
        return *dt;
    }
    return std::nullopt;
}

rtl::Variant TextValue(Oid type, const char* text, int length) {
    const std::string_view value(text, static_cast<std::size_t>(length));
    switch (type) {
        case kBool:
            return rtl::Variant(value == "t");
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: {
            std::int64_t v = 0;
            if (!rtl::TryStrToInt64(value, v)) {
                break;
            }
            if (type != kInt8 && v >= std::numeric_limits<std::int32_t>::min() &&
                v <= std::numeric_limits<std::int32_t>::max()) {
                return rtl::Variant(static_cast<std::int32_t>(v));
            }
            return rtl::Variant(v);
        }
        case kFloat4:
        case kFloat8:
        case kNumeric:
            if (const auto d = ParseDouble(value)) {
                return rtl::Variant(*d);
            }
            break;
        case kDate:
        case kTimestamp:
        case kTimestampTz:
            if (const auto dt = rtl::ISOToDateTime(value)) {
                return rtl::Variant::FromDateTime(*dt);
            }
            break;
        case kTime:
            if (const auto t = ParseTimeOfDay(value)) {
                return rtl::Variant::FromDateTime(*t);
            }
            break;
        case kBytea: {
            std::size_t size = 0;
            std::unique_ptr<unsigned char, FreeMemory> bytes(
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size));
            if (bytes == nullptr) {
                throw EDatabaseError("out of memory reading a bytea value");
            }
            return rtl::Variant::FromBytes(std::string(reinterpret_cast<const char*>(bytes.get()), size));
        }
        case kBpchar:
            // character(n) pads to its width; the padding is no part of the name it holds.
            return rtl::Variant(std::string(TrimPadding(value)));
        default:
            break;
    }
    return rtl::Variant(std::string(value));
}

// A value in the text form of the parameter's type (bytea alone goes as raw bytes).
std::string ParameterText(Oid type, const rtl::Variant& v) {
    const rtl::TVarType kind = v.VarType();
    const bool numeric = v.IsNumeric() && kind != rtl::TVarType::varBoolean;
    switch (type) {
        case kBool:
            return v.AsBoolean() ? "true" : "false";
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return kind == rtl::TVarType::varString ? v.AsString() : rtl::IntToStr(v.AsInt64());
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return numeric ? FormatDouble(v.AsDouble()) : v.AsString();
        case kTimestamp:
        case kTimestampTz:
            return numeric ? FormatTimestamp(v.AsDouble()) : v.AsString();
        case kDate:
            return numeric ? FormatTimestamp(v.AsDouble()).substr(0, 10) : v.AsString();
        case kTime:
            return numeric ? FormatTimestamp(v.AsDouble()).substr(11) : v.AsString();
        default:
            break;
    }
    if (kind == rtl::TVarType::varDate) {
        return FormatTimestamp(v.AsDouble());
    }
    if (kind == rtl::TVarType::varDouble) {
        return FormatDouble(v.AsDouble());
    }
    return v.AsString();
}

struct Prepared {
    std::string name;
    std::vector<Oid> parameterTypes;
};

class PgResult final : public DriverResult {
  public:
    explicit PgResult(ResultPtr res) : res_(std::move(res)) {
        const int n = PQnfields(res_.get());
        for (int i = 0; i < n; ++i) {
            names_.emplace_back(PQfname(res_.get(), i));
            oids_.push_back(PQftype(res_.get(), i));
        }
        rows_ = PQntuples(res_.get());
    }

    [[nodiscard]] int ColumnCount() const override { return static_cast<int>(names_.size()); }
    [[nodiscard]] const std::string& ColumnName(int column) const override {
        return names_.at(static_cast<std::size_t>(column));
    }
    [[nodiscard]] TFieldType ColumnType(int column) const override {
        return FieldType(oids_.at(static_cast<std::size_t>(column)));
    }
    [[nodiscard]] std::int64_t RowCount() override { return rows_; }
    [[nodiscard]] bool Eof() const override { return row_ >= rows_; }
    void Next() override { ++row_; }
    [[nodiscard]] rtl::Variant Value(int column) override {
        if (IsNull(column)) {
            return rtl::Null();
        }
        return TextValue(oids_.at(static_cast<std::size_t>(column)), PQgetvalue(res_.get(), row_, column),
                         PQgetlength(res_.get(), row_, column));
    }
    [[nodiscard]] bool IsNull(int column) override { return PQgetisnull(res_.get(), row_, column) != 0; }
    void SaveToStream(int column, rtl::TStream& stream) override {
        if (IsNull(column)) {
            return;
        }
        const Oid type = oids_.at(static_cast<std::size_t>(column));
        if (type == kBpchar) {
            stream.WriteString(Value(column).AsString());
            return;
        }
        if (type != kBytea) {
            stream.WriteBuffer(PQgetvalue(res_.get(), row_, column), PQgetlength(res_.get(), row_, column));
            return;
        }
        stream.WriteString(Value(column).AsString());
    }

  private:
    ResultPtr res_;
    std::vector<std::string> names_;
    std::vector<Oid> oids_;
    int rows_ = 0;
    int row_ = 0;
};

class PgConnection final : public DriverConnection {
  public:
    PgConnection(const std::string& conninfo, TOpenMode mode)
        : conn_(PQconnectdb(conninfo.c_str())), readOnly_(mode == TOpenMode::omReadOnly) {
        if (conn_ == nullptr) {
            throw EDatabaseError("out of memory connecting to PostgreSQL");
        }
        if (PQstatus(conn_.get()) != CONNECTION_OK) {
            throw EDatabaseError(OneLine(PQerrorMessage(conn_.get())));
        }
        // Notices ("already exists, skipping") are no errors and must not reach the terminal.
        PQsetNoticeProcessor(
            conn_.get(), [](void*, const char*) {}, nullptr);
        // Statements stay prepared for the whole session; a generic plan chosen while a table was
        // small (a sequential scan of an empty table) would stay with them as the table grows.
        if (PQserverVersion(conn_.get()) >= 120000) {
            Simple("SET plan_cache_mode = force_custom_plan");
        }
        if (readOnly_) {
            // The server, not our discipline, keeps a read-only session from writing.
            Simple("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        }
    }

    [[nodiscard]] TDatabaseEngine Engine() const override { return TDatabaseEngine::PostgreSQL; }

    std::unique_ptr<DriverResult> Open(const ParsedSql& sql, std::span<const BoundValue> values) override {
        ResultPtr res = Run(sql, values);
        if (PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
            throw EDatabaseError("The statement returns no rows; run it with ExecSQL");
        }
        return std::make_unique<PgResult>(std::move(res));
    }

    std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) override {
        ResultPtr res = Run(sql, values);
        if (PQresultStatus(res.get()) == PGRES_TUPLES_OK) {
            return -1;
        }
        ForgetPlansAfterSchemaChange(PQcmdStatus(res.get()));
        const char* tuples = PQcmdTuples(res.get());
        return tuples == nullptr || *tuples == '\0' ? 0 : rtl::StrToInt64(tuples);
    }

    void BeginTransaction(TTransactionKind kind) override {
        if (kind == TTransactionKind::tkWrite) {
            Simple("BEGIN");
        } else {
            // One snapshot for the whole run: rows changed or added by others after its first
            // statement stay out of it, and its reads never wait for a writer.
            Simple(readOnly_ ? "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"
                             : "BEGIN ISOLATION LEVEL REPEATABLE READ");
        }
    }
    void Commit() override { Simple("COMMIT"); }
    void Rollback() override { Simple("ROLLBACK"); }
    void LockKey(std::string_view key) override {
        Simple(("SELECT pg_advisory_xact_lock(" + std::to_string(LockNumber(key)) + ")").c_str());
    }

  private:
    // The key as the 64-bit number of an advisory lock: FNV-1a, the same in every program.
    static std::int64_t LockNumber(std::string_view key) {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char c : key) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        return static_cast<std::int64_t>(hash);
    }

    [[noreturn]] void Fail(const PGresult* res) const {
        const char* primary = res != nullptr ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        std::string message = OneLine(primary != nullptr ? primary : PQerrorMessage(conn_.get()));
        // Serialization failure, deadlock, lock not available: the transaction may run again.
        const char* state = res != nullptr ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view code = state != nullptr ? state : "";
        if (code == "40001" || code == "40P01" || code == "55P03") {
            throw EDatabaseBusy(std::move(message));
        }
        throw EDatabaseError(std::move(message));
    }

    ResultPtr Check(PGresult* raw) const {
        ResultPtr res(raw);
        const ExecStatusType status = res == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(res.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            Fail(res.get());
        }
        return res;
    }

    void Simple(const char* sql) const { Check(PQexec(conn_.get(), sql)); }

    // Prepared once per text: the server infers each parameter's type, and we send values in it.
    const Prepared& Prepare(const std::string& text) {
        if (auto it = prepared_.find(text); it != prepared_.end()) {
            return it->second;
        }
        Prepared p;
        p.name = "vz" + std::to_string(++counter_);
        Check(PQprepare(conn_.get(), p.name.c_str(), text.c_str(), 0, nullptr));
        ResultPtr described = Check(PQdescribePrepared(conn_.get(), p.name.c_str()));
        for (int i = 0; i < PQnparams(described.get()); ++i) {
            p.parameterTypes.push_back(PQparamtype(described.get(), i));
        }
        return prepared_.emplace(text, std::move(p)).first->second;
    }

    ResultPtr Run(const ParsedSql& sql, std::span<const BoundValue> values) {
        const Prepared& p = Prepare(RewriteJetDelete(sql.Render(Placeholder)));
        const std::size_t n = p.parameterTypes.size();
        std::vector<std::string> texts(n);
        std::vector<const char*> pointers(n, nullptr);
        std::vector<int> lengths(n, 0);
        std::vector<int> formats(n, 0);
        for (std::size_t i = 0; i < n && i < values.size(); ++i) {
            const rtl::Variant& v = *values[i].Value;
            if (v.IsNull() || v.IsEmpty()) {
                continue;
            }
            const Oid type = p.parameterTypes[i];
            texts[i] = type == kBytea ? v.AsString() : ParameterText(type, v);
            pointers[i] = texts[i].data();
            lengths[i] = static_cast<int>(texts[i].size());
            formats[i] = type == kBytea ? 1 : 0;
        }
        return Check(PQexecPrepared(conn_.get(), p.name.c_str(), static_cast<int>(n), pointers.data(),
                                    lengths.data(), formats.data(), 0));
    }

    // A plan prepared before the tables changed may no longer fit them ("cached plan must not
    // change result type"); after schema statements every plan is made afresh.
    void ForgetPlansAfterSchemaChange(const char* status) {
        const std::string_view tag = status == nullptr ? "" : status;
        if (!rtl::StartsText("CREATE", tag) && !rtl::StartsText("ALTER", tag) &&
            !rtl::StartsText("DROP", tag)) {
            return;
        }
        if (prepared_.empty()) {
            return;
        }
        prepared_.clear();
        Simple("DEALLOCATE ALL");
    }

    ConnectionPtr conn_;
    bool readOnly_;
    std::unordered_map<std::string, Prepared> prepared_;
    std::uint64_t counter_ = 0;
};

}  // namespace

std::unique_ptr<DriverConnection> Connect(const std::string& conninfo, TOpenMode mode) {
    return std::make_unique<PgConnection>(conninfo, mode);
}

}  // namespace ado::postgres
