#include "platform/ado/postgres/PostgresDriver.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/DriverSupport.h"
#include "platform/ado/ValueText.h"
#include "platform/ado/postgres/Libpq.h"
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
    void operator()(PGconn* conn) const noexcept { Libpq().PQfinish(conn); }
};
struct ResultClearer {
    void operator()(PGresult* res) const noexcept { Libpq().PQclear(res); }
};
struct FreeMemory {
    void operator()(unsigned char* p) const noexcept { Libpq().PQfreemem(p); }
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
                Libpq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size));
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

// A big-endian integer of the wire format.
template <typename T>
T ReadBigEndian(const char* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return static_cast<T>(v);
}

// What the session's settings let the driver read in binary form and still answer exactly what
// the text form would: dates only as ISO text would give them, floats only where their text is
// the shortest exact one.
struct BinaryReading {
    bool dates = false;
    bool floats = false;
};

bool ReadsInBinary(Oid type, BinaryReading reading) {
    switch (type) {
        case kBool:
        case kBytea:
        case kName:
        case kInt8:
        case kInt2:
        case kInt4:
        case kText:
        case kOid:
        case kBpchar:
        case kVarchar:
            return true;
        case kFloat4:
        case kFloat8:
            return reading.floats;
        case kDate:
        case kTime:
        case kTimestamp:
            return reading.dates;
        default:
            // numeric, timestamptz (in the session's zone) and the rest: their text form.
            return false;
    }
}

// Days since 2000-01-01 as the year, month and day of the proleptic Gregorian calendar.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    // Counted from 0000-03-01, so that a leap day ends its year.
    const std::int64_t z = days + 730425;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

std::string Digits(std::int64_t value, int width) {
    std::string text = std::to_string(value);
    if (text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

// "HH:MM:SS[.ffffff]" of microseconds since midnight, the fraction without its trailing zeros.
std::string TimeText(std::int64_t micros) {
    const std::int64_t seconds = micros / 1000000;
    std::string text =
        Digits(seconds / 3600, 2) + ":" + Digits(seconds / 60 % 60, 2) + ":" + Digits(seconds % 60, 2);
    if (const std::int64_t fraction = micros % 1000000; fraction != 0) {
        std::string digits = Digits(fraction, 6);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text;
}

// A date as the server writes it in ISO style (years before 1 as "BC").
std::string DateText(std::int64_t days) {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    const bool bc = year <= 0;
    std::string text = Digits(bc ? 1 - year : year, 4) + "-" + Digits(month, 2) + "-" + Digits(day, 2);
    return bc ? text + " BC" : text;
}

std::string TimestampText(std::int64_t micros) {
    constexpr std::int64_t kDay = 86400000000LL;
    std::int64_t days = micros / kDay;
    std::int64_t rest = micros % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    std::string date = DateText(days);
    const bool bc = date.size() > 3 && date.compare(date.size() - 3, 3, " BC") == 0;
    if (bc) {
        date.resize(date.size() - 3);
    }
    return date + " " + TimeText(rest) + (bc ? " BC" : "");
}

// A value in binary form as TextValue reads it: numbers and bytes straight from their bytes, dates
// and float4 through the very text the server would have sent, so that both forms answer the same.
rtl::Variant BinaryValue(Oid type, const char* data, int length) {
    const auto size = static_cast<std::size_t>(length);
    switch (type) {
        case kBool:
            return rtl::Variant(length > 0 && data[0] != 0);
        case kInt2:
            return rtl::Variant(static_cast<std::int32_t>(ReadBigEndian<std::int16_t>(data)));
        case kInt4:
            return rtl::Variant(ReadBigEndian<std::int32_t>(data));
        case kInt8:
            return rtl::Variant(ReadBigEndian<std::int64_t>(data));
        case kOid: {
            const auto v = ReadBigEndian<std::uint32_t>(data);
            if (v <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
                return rtl::Variant(static_cast<std::int32_t>(v));
            }
            return rtl::Variant(static_cast<std::int64_t>(v));
        }
        case kFloat8: {
            const auto bits = ReadBigEndian<std::uint64_t>(data);
            double v = 0;
            std::memcpy(&v, &bits, sizeof v);
            return rtl::Variant(v);
        }
        case kFloat4: {
            const auto bits = ReadBigEndian<std::uint32_t>(data);
            float v = 0;
            std::memcpy(&v, &bits, sizeof v);
            char text[32];
            const auto written = std::to_chars(text, text + sizeof text, v);
            return TextValue(type, text, static_cast<int>(written.ptr - text));
        }
        case kDate: {
            const auto days = ReadBigEndian<std::int32_t>(data);
            const std::string text = days == std::numeric_limits<std::int32_t>::max()   ? "infinity"
                                     : days == std::numeric_limits<std::int32_t>::min() ? "-infinity"
                                                                                        : DateText(days);
            return TextValue(type, text.data(), static_cast<int>(text.size()));
        }
        case kTimestamp: {
            const auto micros = ReadBigEndian<std::int64_t>(data);
            const std::string text = micros == std::numeric_limits<std::int64_t>::max() ? "infinity"
                                     : micros == std::numeric_limits<std::int64_t>::min()
                                         ? "-infinity"
                                         : TimestampText(micros);
            return TextValue(type, text.data(), static_cast<int>(text.size()));
        }
        case kTime: {
            const std::string text = TimeText(ReadBigEndian<std::int64_t>(data));
            return TextValue(type, text.data(), static_cast<int>(text.size()));
        }
        case kBytea:
            return rtl::Variant::FromBytes(std::string(data, size));
        default:
            // text, varchar, name and character(n): the same bytes as their text form.
            return TextValue(type, data, length);
    }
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

// The runs of a prepared statement after which it is prepared again (and then after twice as many).
constexpr std::uint64_t kFirstReplan = 64;

struct Prepared {
    std::string name;
    std::vector<Oid> parameterTypes;
    // Results in binary form (bytea as its bytes, not as hex text) when every column reads so.
    int resultFormat = 0;
    std::uint64_t runs = 0;  // since its text was first prepared
    std::uint64_t replanAt = kFirstReplan;
};

[[noreturn]] void Fail(PGconn* conn, const PGresult* res) {
    const char* primary = res != nullptr ? Libpq().PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = OneLine(primary != nullptr ? primary : Libpq().PQerrorMessage(conn));
    // Serialization failure, deadlock, lock not available: the transaction may run again.
    const char* state = res != nullptr ? Libpq().PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view code = state != nullptr ? state : "";
    if (code == "40001" || code == "40P01" || code == "55P03") {
        throw EDatabaseBusy(std::move(message));
    }
    throw EDatabaseError(std::move(message));
}

// Reads up to the end of a pipeline (its sync) and leaves pipeline mode.
void EndPipeline(PGconn* conn) noexcept {
    while (PGresult* res = Libpq().PQgetResult(conn)) {
        const bool sync = Libpq().PQresultStatus(res) == PGRES_PIPELINE_SYNC;
        Libpq().PQclear(res);
        if (sync) {
            break;
        }
    }
    Libpq().PQexitPipelineMode(conn);
}

// The rows of a statement read one at a time as the server sends them (libpq's single-row mode):
// only the current row is in memory while the walk keeps up with the server. The connection can run
// nothing else until the rows are all read, so before its next statement it has the rest read into
// memory (Drain), each row kept as its bytes alone, and the walk goes on from there; a count asked
// before the end does the same. A result closed part way has the rest of its rows read and dropped.
class PgRows final : public DriverResult {
  public:
    // The statement has been sent in single-row mode (as the last of a pipeline, which ends with its
    // rows, when pipelined); while the rows come, *active points here.
    PgRows(PGconn* conn, PgRows** active, bool pipelined)
        : conn_(conn), active_(active), streaming_(true), pipelined_(pipelined) {
        ResultPtr first(Libpq().PQgetResult(conn_));
        const ExecStatusType status =
            first == nullptr ? PGRES_FATAL_ERROR : Libpq().PQresultStatus(first.get());
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            Finish();
            Fail(conn_, first.get());
        }
        returnsRows_ = status != PGRES_COMMAND_OK;
        const int n = Libpq().PQnfields(first.get());
        for (int i = 0; i < n; ++i) {
            names_.emplace_back(Libpq().PQfname(first.get(), i));
            oids_.push_back(Libpq().PQftype(first.get(), i));
            formats_.push_back(Libpq().PQfformat(first.get(), i));
        }
        if (status == PGRES_SINGLE_TUPLE) {
            current_ = std::move(first);
            *active_ = this;
        } else {
            Finish();
        }
    }
    ~PgRows() override { Finish(); }
    PgRows(const PgRows&) = delete;
    PgRows& operator=(const PgRows&) = delete;

    [[nodiscard]] bool ReturnsRows() const { return returnsRows_; }

    // Reads the rows still to come into memory: the connection is then free for other statements.
    void Drain() {
        while (streaming_) {
            Pull(true);
        }
    }

    [[nodiscard]] int ColumnCount() const override { return static_cast<int>(names_.size()); }
    [[nodiscard]] const std::string& ColumnName(int column) const override {
        return names_.at(static_cast<std::size_t>(column));
    }
    [[nodiscard]] TFieldType ColumnType(int column) const override {
        return FieldType(oids_.at(static_cast<std::size_t>(column)));
    }
    // Counted as the rows are read: every row read so far, the rest read first if need be.
    [[nodiscard]] std::int64_t RowCount() override {
        Drain();
        return passed_ + (current_ != nullptr ? 1 : 0) + static_cast<std::int64_t>(ahead_.size());
    }
    [[nodiscard]] bool Eof() const override { return current_ == nullptr && ahead_.empty(); }
    void Next() override {
        if (current_ != nullptr) {
            current_.reset();
        } else if (!ahead_.empty()) {
            ahead_.pop_front();
        } else {
            return;
        }
        ++passed_;
        if (ahead_.empty() && streaming_) {
            Pull(false);
        }
    }
    [[nodiscard]] rtl::Variant Value(int column) override {
        const Cell cell = At(column);
        if (cell.null) {
            return rtl::Null();
        }
        const Oid type = oids_[static_cast<std::size_t>(column)];
        return formats_[static_cast<std::size_t>(column)] == 1 ? BinaryValue(type, cell.data, cell.length)
                                                               : TextValue(type, cell.data, cell.length);
    }
    [[nodiscard]] bool IsNull(int column) override { return At(column).null; }
    void SaveToStream(int column, rtl::TStream& stream) override {
        const Cell cell = At(column);
        if (cell.null) {
            return;
        }
        const Oid type = oids_[static_cast<std::size_t>(column)];
        if (type == kBpchar) {
            stream.WriteString(Value(column).AsString());
            return;
        }
        if (type != kBytea || formats_[static_cast<std::size_t>(column)] == 1) {
            // Text as it came, and bytea in binary form: the bytes themselves, copied once.
            stream.WriteBuffer(cell.data, cell.length);
            return;
        }
        stream.WriteString(Value(column).AsString());
    }

  private:
    // A row read ahead of the walk, in one block: where each value ends (one 32-bit word per
    // column, the top bit set for null), then the values end to end.
    struct KeptRow {
        std::string bytes;
    };
    static constexpr std::uint32_t kNullBit = 0x80000000U;
    struct Cell {
        const char* data = nullptr;
        int length = 0;
        bool null = true;
    };

    [[nodiscard]] Cell At(int column) const {
        if (column < 0 || static_cast<std::size_t>(column) >= names_.size()) {
            throw EDatabaseError("Field index out of range: " + std::to_string(column));
        }
        if (current_ != nullptr) {
            return {Libpq().PQgetvalue(current_.get(), 0, column),
                    Libpq().PQgetlength(current_.get(), 0, column),
                    Libpq().PQgetisnull(current_.get(), 0, column) != 0};
        }
        if (ahead_.empty()) {
            throw EDatabaseError("The query has no current row");
        }
        const std::string& row = ahead_.front().bytes;
        const auto i = static_cast<std::size_t>(column);
        const std::size_t values = names_.size() * sizeof(std::uint32_t);
        const auto end = [&row](std::size_t k) {
            std::uint32_t word = 0;
            std::memcpy(&word, row.data() + k * sizeof word, sizeof word);
            return word;
        };
        const std::uint32_t word = end(i);
        const std::size_t stop = word & ~kNullBit;
        const std::size_t start = i == 0 ? 0 : end(i - 1) & ~kNullBit;
        return {row.data() + values + start, static_cast<int>(stop - start), (word & kNullBit) != 0};
    }

    [[nodiscard]] KeptRow Keep(const PGresult* res) const {
        const int n = static_cast<int>(names_.size());
        const std::size_t values = static_cast<std::size_t>(n) * sizeof(std::uint32_t);
        std::size_t size = 0;
        for (int i = 0; i < n; ++i) {
            size += static_cast<std::size_t>(Libpq().PQgetlength(res, 0, i));
        }
        if (size >= kNullBit) {
            throw EDatabaseError("a row of more than 2 GB cannot be kept");
        }
        KeptRow row;
        row.bytes.resize(values + size);
        std::size_t at = 0;
        for (int i = 0; i < n; ++i) {
            const auto length = static_cast<std::size_t>(Libpq().PQgetlength(res, 0, i));
            std::memcpy(row.bytes.data() + values + at, Libpq().PQgetvalue(res, 0, i), length);
            at += length;
            const std::uint32_t word =
                static_cast<std::uint32_t>(at) | (Libpq().PQgetisnull(res, 0, i) != 0 ? kNullBit : 0U);
            std::memcpy(row.bytes.data() + static_cast<std::size_t>(i) * sizeof word, &word, sizeof word);
        }
        return row;
    }

    // The statement's next row (the current one, unless reading ahead), or its end.
    void Pull(bool ahead) {
        ResultPtr res(Libpq().PQgetResult(conn_));
        const ExecStatusType status = res == nullptr ? PGRES_FATAL_ERROR : Libpq().PQresultStatus(res.get());
        if (status == PGRES_SINGLE_TUPLE) {
            if (ahead || current_ != nullptr || !ahead_.empty()) {
                ahead_.push_back(Keep(res.get()));
            } else {
                current_ = std::move(res);
            }
            return;
        }
        Finish();
        if (status != PGRES_TUPLES_OK) {
            Fail(conn_, res.get());
        }
    }

    // Takes what is left of the statement off the connection, dropping it, and frees the connection.
    void Finish() noexcept {
        if (active_ != nullptr && *active_ == this) {
            *active_ = nullptr;
        }
        if (!streaming_) {
            return;
        }
        streaming_ = false;
        while (PGresult* rest = Libpq().PQgetResult(conn_)) {
            Libpq().PQclear(rest);
        }
        if (pipelined_) {
            EndPipeline(conn_);
        }
    }

    PGconn* conn_;
    PgRows** active_;
    ResultPtr current_;          // the current row as it came from the connection, if it did so
    std::deque<KeptRow> ahead_;  // the rows read ahead of the walk (the current one first without current_)
    std::int64_t passed_ = 0;    // rows the walk has moved past
    bool streaming_;             // rows (or the statement's end) may still come from the connection
    bool pipelined_;
    bool returnsRows_ = true;
    std::vector<std::string> names_;
    std::vector<Oid> oids_;
    std::vector<int> formats_;
};

class PgConnection final : public DriverConnection {
  public:
    PgConnection(const std::string& conninfo, TOpenMode mode)
        : conn_(Libpq().PQconnectdb(conninfo.c_str())), readOnly_(mode == TOpenMode::omReadOnly) {
        if (conn_ == nullptr) {
            throw EDatabaseError("out of memory connecting to PostgreSQL");
        }
        if (Libpq().PQstatus(conn_.get()) != CONNECTION_OK) {
            std::string message = OneLine(Libpq().PQerrorMessage(conn_.get()));
            if (Libpq().PQconnectionNeedsPassword(conn_.get()) != 0) {
                throw EPasswordNeeded(std::move(message));
            }
            throw EDatabaseError(std::move(message));
        }
        // Notices ("already exists, skipping") are no errors and must not reach the terminal.
        Libpq().PQsetNoticeProcessor(
            conn_.get(), [](void*, const char*) {}, nullptr);
        // Binary results answer what text would only where the text is the one we read: ISO dates
        // from integer microseconds, floats written exactly (extra_float_digits above 0).
        const char* dateStyle = Libpq().PQparameterStatus(conn_.get(), "DateStyle");
        const char* integerTimes = Libpq().PQparameterStatus(conn_.get(), "integer_datetimes");
        reading_.dates = dateStyle != nullptr && rtl::StartsText("ISO", dateStyle) &&
                         integerTimes != nullptr && std::string_view(integerTimes) == "on";
        {
            ResultPtr digits =
                Check(Libpq().PQexec(conn_.get(), "SELECT current_setting('extra_float_digits')"));
            std::int64_t n = 0;
            reading_.floats = Libpq().PQntuples(digits.get()) == 1 &&
                              rtl::TryStrToInt64(Libpq().PQgetvalue(digits.get(), 0, 0), n) && n > 0;
        }
        if (readOnly_) {
            // The server, not our discipline, keeps a read-only session from writing.
            Simple("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        }
    }

    std::unique_ptr<DriverResult> Open(const ParsedSql& sql, std::span<const BoundValue> values) override {
        Settle();
        const Bound b = Bind(sql, values);
        const bool pipelined = Pending();
        if (pipelined) {
            SendDeferred();
            if (Send(b) == 0 || Libpq().PQpipelineSync(conn_.get()) == 0) {
                const std::string message = OneLine(Libpq().PQerrorMessage(conn_.get()));
                EndPipeline(conn_.get());
                throw EDatabaseError(message);
            }
            if (ResultPtr failure = CollectDeferred(); failure != nullptr) {
                while (PGresult* rest = Libpq().PQgetResult(conn_.get())) {
                    Libpq().PQclear(rest);
                }
                EndPipeline(conn_.get());
                Fail(conn_.get(), failure.get());
            }
        } else if (Send(b) == 0) {
            Fail(conn_.get(), nullptr);
        }
        Libpq().PQsetSingleRowMode(conn_.get());
        auto rows = std::make_unique<PgRows>(conn_.get(), &streaming_, pipelined);
        if (!rows->ReturnsRows()) {
            throw EDatabaseError("The statement returns no rows; run it with ExecSQL");
        }
        return rows;
    }

    std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) override {
        ResultPtr res = Run(sql, values);
        if (Libpq().PQresultStatus(res.get()) == PGRES_TUPLES_OK) {
            return -1;
        }
        ForgetPlansAfterSchemaChange(Libpq().PQcmdStatus(res.get()));
        const char* tuples = Libpq().PQcmdTuples(res.get());
        return tuples == nullptr || *tuples == '\0' ? 0 : rtl::StrToInt64(tuples);
    }

    // A transaction's start goes with the next statement, in its round trip: it answers nothing,
    // and its failure is that statement's failure.
    void BeginTransaction(TTransactionKind kind) override {
        if (kind == TTransactionKind::tkWrite) {
            deferred_.emplace_back("BEGIN");
        } else {
            // A snapshot, long or short: rows changed or added by others after its first statement
            // stay out of it, and its reads never wait for a writer.
            deferred_.emplace_back(readOnly_ ? "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"
                                             : "BEGIN ISOLATION LEVEL REPEATABLE READ");
        }
    }
    void Commit() override { Simple("COMMIT"); }
    void Rollback() override { Simple("ROLLBACK"); }
    void LockKey(std::string_view key) override {
        // Taken by the server before the transaction's next statement, which it goes with (the
        // statements of a pipeline run in order): that statement, and all after it, run holding it.
        deferred_.push_back("SELECT pg_advisory_xact_lock(" + std::to_string(KeyNumber(key)) + ")");
    }

    [[nodiscard]] std::string QuoteIdentifier(std::string_view exactName) const override {
        return Quoted(exactName, '"', '"');
    }
    [[nodiscard]] TIdentifierCase IdentifierCase() const override { return TIdentifierCase::FoldsLower; }
    [[nodiscard]] bool IsReservedWord(std::string_view plain) override {
        if (!reserved_) {
            // The server's own list: its reserved words, and those that may name a function or a type
            // but no column.
            std::set<std::string> words;
            for (const auto& row :
                 SelectRows(*this,
                            "SELECT word FROM pg_catalog.pg_get_keywords() WHERE catcode IN "
                            "('R', 'T')")) {
                words.insert(row[0].AsString());
            }
            reserved_ = std::move(words);
        }
        return reserved_->contains(rtl::LowerCase(plain));
    }

    // The catalog as the statements' names reach it: the relations of the search path's schemas.
    [[nodiscard]] std::vector<std::string> Tables() override {
        std::vector<std::string> tables;
        for (const auto& row : SelectRows(
                 *this,
                 "SELECT DISTINCT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                 "n.oid = c.relnamespace WHERE n.nspname = ANY (current_schemas(false)) AND c.relkind IN "
                 "('r', 'p', 'v', 'f', 'm') ORDER BY c.relname")) {
            tables.push_back(row[0].AsString());
        }
        return tables;
    }
    [[nodiscard]] std::vector<TCatalogColumn> Columns(std::string_view exactTable) override {
        std::vector<TCatalogColumn> columns;
        for (const auto& row : SelectRows(*this,
                                          "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod) "
                                          "FROM pg_catalog.pg_attribute a WHERE a.attrelid = "
                                          "to_regclass(quote_ident(:T)) AND a.attnum > 0 AND NOT "
                                          "a.attisdropped ORDER BY a.attnum",
                                          {rtl::Variant(std::string(exactTable))})) {
            columns.push_back({row[0].AsString(), row[1].AsString()});
        }
        return columns;
    }
    [[nodiscard]] std::vector<TCatalogIndex> Indexes(std::string_view exactTable) override {
        // Rows come index by index, each index's columns in order, the included ones last.
        std::vector<TCatalogIndex> indexes;
        for (const auto& row : SelectRows(
                 *this,
                 "SELECT ic.relname, a.attname, CASE WHEN i.indisunique AND i.indpred IS NULL AND i.indexprs "
                 "IS NULL THEN 1 ELSE 0 END, i.indnkeyatts FROM pg_catalog.pg_index i JOIN "
                 "pg_catalog.pg_class "
                 "ic ON ic.oid = i.indexrelid CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS "
                 "k(attnum, ord) JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = "
                 "k.attnum WHERE i.indrelid = to_regclass(quote_ident(:T)) ORDER BY i.indexrelid, k.ord",
                 {rtl::Variant(std::string(exactTable))})) {
            const std::string name = row[0].AsString();
            if (indexes.empty() || indexes.back().Name != name) {
                indexes.push_back(
                    {name, {}, static_cast<std::size_t>(row[3].AsInt64()), row[2].AsInt64() == 1});
            }
            indexes.back().Columns.push_back(row[1].AsString());
        }
        return indexes;
    }
    [[nodiscard]] std::vector<std::string> PrimaryKey(std::string_view exactTable) override {
        std::vector<std::string> key;
        for (const auto& row :
             SelectRows(*this,
                        "SELECT a.attname FROM pg_catalog.pg_index i CROSS JOIN LATERAL "
                        "unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) JOIN "
                        "pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = "
                        "k.attnum WHERE i.indrelid = to_regclass(quote_ident(:T)) AND "
                        "i.indisprimary ORDER BY k.ord",
                        {rtl::Variant(std::string(exactTable))})) {
            key.push_back(row[0].AsString());
        }
        return key;
    }

    [[nodiscard]] std::vector<std::string> CreateTableStatements(const TTableSpec& table) const override {
        return {CreateTableText(table, [](TColumnKind kind) { return std::string(TypeOf(kind)); })};
    }
    [[nodiscard]] std::string LimitRows(std::string_view select, std::int64_t rows) const override {
        return std::string(select) + " LIMIT " + std::to_string(rows);
    }
    [[nodiscard]] std::string HeadExpression(std::string_view, std::string_view, std::string_view column,
                                             std::string_view, int length) override {
        return "SUBSTR(" + std::string(column) + ", 1, " + std::to_string(length) + ")";
    }
    [[nodiscard]] bool InsertReturns() const override { return true; }

  private:
    static const char* TypeOf(TColumnKind kind) {
        switch (kind) {
            case TColumnKind::Key:
                return "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
            case TColumnKind::Integer:
                return "INTEGER";
            case TColumnKind::Name:
                return "VARCHAR(255)";
            case TColumnKind::DateTime:
                return "DOUBLE PRECISION";
            case TColumnKind::Blob:
                break;
        }
        return "bytea";
    }

    ResultPtr Check(PGresult* raw) const {
        ResultPtr res(raw);
        const ExecStatusType status = res == nullptr ? PGRES_FATAL_ERROR : Libpq().PQresultStatus(res.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            Fail(conn_.get(), res.get());
        }
        return res;
    }

    void Simple(const char* sql) {
        Settle();
        if (!Pending()) {
            Check(Libpq().PQexec(conn_.get(), sql));
            return;
        }
        Exchange([&] {
            return Libpq().PQsendQueryParams(conn_.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        });
    }

    // Sends the deferred statements, then the one that send puts on the wire, in one pipeline (one
    // round trip); answers that one's result. A deferred statement's failure is the failure.
    ResultPtr Exchange(const std::function<int()>& send) {
        SendDeferred();
        if (send() == 0 || Libpq().PQpipelineSync(conn_.get()) == 0) {
            const std::string message = OneLine(Libpq().PQerrorMessage(conn_.get()));
            EndPipeline(conn_.get());
            throw EDatabaseError(message);
        }
        ResultPtr failure = CollectDeferred();
        ResultPtr main = LastResult();
        EndPipeline(conn_.get());
        if (failure != nullptr) {
            Fail(conn_.get(), failure.get());
        }
        return Check(main.release());
    }

    // Whether statements wait to go with the next one: deferred ones, or releases the session can
    // run now (not in a transaction that has failed, where the server refuses all but its end).
    [[nodiscard]] bool Pending() const { return !deferred_.empty() || ReleasesRunNow(); }
    [[nodiscard]] bool ReleasesRunNow() const {
        return !releases_.empty() && Libpq().PQtransactionStatus(conn_.get()) != PQTRANS_INERROR;
    }

    // Enters pipeline mode and sends the statements that go before the next one: the releases
    // first, where they run now, so that nothing the batch meets later (a lock that times out) can
    // keep them from running; then the deferred statements.
    void SendDeferred() {
        if (Libpq().PQenterPipelineMode(conn_.get()) == 0) {
            Fail(conn_.get(), nullptr);
        }
        sentReleases_ = ReleasesRunNow() ? releases_.size() : 0;
        const auto send = [this](const std::string& sql) {
            if (Libpq().PQsendQueryParams(conn_.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                                          0) == 0) {
                const std::string message = OneLine(Libpq().PQerrorMessage(conn_.get()));
                deferred_.clear();
                EndPipeline(conn_.get());
                throw EDatabaseError(message);
            }
        };
        for (std::size_t i = 0; i < sentReleases_; ++i) {
            send("DEALLOCATE " + releases_[i]);
        }
        // The releases end at a sync of their own: statements of a pipeline before its first sync
        // share one transaction, and a transaction that a release has begun can no longer take the
        // isolation level of a snapshot begun after it.
        if (sentReleases_ > 0 && Libpq().PQpipelineSync(conn_.get()) == 0) {
            const std::string message = OneLine(Libpq().PQerrorMessage(conn_.get()));
            deferred_.clear();
            EndPipeline(conn_.get());
            throw EDatabaseError(message);
        }
        for (const std::string& sql : deferred_) {
            send(sql);
        }
    }

    // The outcome of the pipeline's statement whose results come next: its last result. (libpq
    // may hand a pipeline's first statement over row by row when the one before it was read so.)
    ResultPtr LastResult() {
        ResultPtr last;
        while (PGresult* res = Libpq().PQgetResult(conn_.get())) {
            last.reset(res);
        }
        return last;
    }

    // Reads the answers of the releases and deferred statements sent; answers the first failure
    // among them. A release that did not run stays for the next statement; one the server refused
    // is dropped, its failure being the batch's.
    ResultPtr CollectDeferred() {
        ResultPtr failure;
        std::vector<std::string> unreleased;
        for (std::size_t i = 0; i < sentReleases_; ++i) {
            ResultPtr res = LastResult();
            const ExecStatusType status =
                res == nullptr ? PGRES_PIPELINE_ABORTED : Libpq().PQresultStatus(res.get());
            if (status == PGRES_PIPELINE_ABORTED) {
                unreleased.push_back(std::move(releases_[i]));
            } else if (failure == nullptr && status != PGRES_COMMAND_OK) {
                failure = std::move(res);
            }
        }
        if (sentReleases_ > 0) {
            ReadSync();
        }
        releases_.erase(releases_.begin(), releases_.begin() + static_cast<std::ptrdiff_t>(sentReleases_));
        releases_.insert(releases_.begin(), std::make_move_iterator(unreleased.begin()),
                         std::make_move_iterator(unreleased.end()));
        sentReleases_ = 0;
        for (std::size_t i = 0; i < deferred_.size(); ++i) {
            ResultPtr res = LastResult();
            const ExecStatusType status =
                res == nullptr ? PGRES_FATAL_ERROR : Libpq().PQresultStatus(res.get());
            if (failure == nullptr && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                failure = std::move(res);
            }
        }
        deferred_.clear();
        return failure;
    }

    // Reads the sync that ends the releases of a batch.
    void ReadSync() {
        while (PGresult* res = Libpq().PQgetResult(conn_.get())) {
            const bool sync = Libpq().PQresultStatus(res) == PGRES_PIPELINE_SYNC;
            Libpq().PQclear(res);
            if (sync) {
                return;
            }
        }
    }

    // Frees the connection of a statement whose rows are still coming, for the next statement.
    void Settle() {
        if (streaming_ != nullptr) {
            streaming_->Drain();
        }
    }

    // Prepared once per text, and again as its runs double (from kFirstReplan on): the server infers
    // each parameter's type, and we send values in it. The server plans the first runs for their
    // values, then keeps a generic plan where that costs no more, until the table's statistics
    // change; one chosen while a table was nearly empty (a sequential scan) would stay with it as
    // the table grows within a session. Planning again as the runs double keeps up with the table
    // for a few plans in all.
    const Prepared& Prepare(const std::string& text) {
        if (auto it = prepared_.find(text); it != prepared_.end()) {
            Prepared& known = it->second;
            if (++known.runs < known.replanAt) {
                return known;
            }
            Prepared again = PrepareOnServer(text);
            again.runs = known.runs;
            again.replanAt = known.replanAt * 2;
            // Released with the next statement, in its round trip (see SendDeferred).
            releases_.push_back(known.name);
            known = std::move(again);
            return known;
        }
        return prepared_.emplace(text, PrepareOnServer(text)).first->second;
    }

    Prepared PrepareOnServer(const std::string& text) {
        Settle();
        Prepared p;
        p.name = "vz" + std::to_string(++counter_);
        Check(Libpq().PQprepare(conn_.get(), p.name.c_str(), text.c_str(), 0, nullptr));
        ResultPtr described = Check(Libpq().PQdescribePrepared(conn_.get(), p.name.c_str()));
        for (int i = 0; i < Libpq().PQnparams(described.get()); ++i) {
            p.parameterTypes.push_back(Libpq().PQparamtype(described.get(), i));
        }
        const int columns = Libpq().PQnfields(described.get());
        bool binary = columns > 0;
        for (int i = 0; i < columns && binary; ++i) {
            binary = ReadsInBinary(Libpq().PQftype(described.get(), i), reading_);
        }
        p.resultFormat = binary ? 1 : 0;
        return p;
    }

    // The values in the types the server inferred, bytea as raw bytes.
    struct Bound {
        const Prepared* statement = nullptr;
        std::vector<std::string> texts;
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        std::vector<int> formats;
    };

    Bound Bind(const ParsedSql& sql, std::span<const BoundValue> values) {
        Bound b;
        b.statement = &Prepare(RewriteJetDelete(sql.Render(Placeholder)));
        const Prepared& p = *b.statement;
        const std::size_t n = p.parameterTypes.size();
        b.texts.resize(n);
        b.pointers.assign(n, nullptr);
        b.lengths.assign(n, 0);
        b.formats.assign(n, 0);
        for (std::size_t i = 0; i < n && i < values.size(); ++i) {
            const rtl::Variant& v = *values[i].Value;
            if (v.IsNull() || v.IsEmpty()) {
                continue;
            }
            const Oid type = p.parameterTypes[i];
            b.texts[i] = type == kBytea ? v.AsString() : ParameterText(type, v);
            b.pointers[i] = b.texts[i].data();
            b.lengths[i] = static_cast<int>(b.texts[i].size());
            b.formats[i] = type == kBytea ? 1 : 0;
        }
        return b;
    }

    ResultPtr Run(const ParsedSql& sql, std::span<const BoundValue> values) {
        Settle();
        const Bound b = Bind(sql, values);
        const Prepared& p = *b.statement;
        if (!Pending()) {
            return Check(Libpq().PQexecPrepared(conn_.get(), p.name.c_str(),
                                                static_cast<int>(b.pointers.size()), b.pointers.data(),
                                                b.lengths.data(), b.formats.data(), p.resultFormat));
        }
        return Exchange([&] { return Send(b); });
    }

    int Send(const Bound& b) {
        const Prepared& p = *b.statement;
        return Libpq().PQsendQueryPrepared(conn_.get(), p.name.c_str(), static_cast<int>(b.pointers.size()),
                                           b.pointers.data(), b.lengths.data(), b.formats.data(),
                                           p.resultFormat);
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
        releases_.clear();
        Simple("DEALLOCATE ALL");
    }

    ConnectionPtr conn_;
    bool readOnly_;
    BinaryReading reading_;
    PgRows* streaming_ = nullptr;        // the result whose rows are still coming, if any
    std::vector<std::string> deferred_;  // statements that go with the next one
    // Prepared statements that the session no longer runs and the server still keeps, and how many
    // of them the batch being read has released.
    std::vector<std::string> releases_;
    std::size_t sentReleases_ = 0;
    std::unordered_map<std::string, Prepared> prepared_;
    std::uint64_t counter_ = 0;
    std::optional<std::set<std::string>> reserved_;  // read from the server once
};

std::unique_ptr<DriverConnection> ConnectPostgres(std::string_view connectionString, TOpenMode mode) {
    return std::make_unique<PgConnection>(Conninfo(connectionString), mode);
}

// A URI takes the password as its query parameter, which libpq takes over the user:PASSWORD@ part;
// keyword pairs take password='...' at their end, which wins over one before it.
std::string WithPasswordGiven(std::string_view connectionString, std::string_view password) {
    std::string s(connectionString);
    if (s.find("://") != std::string::npos) {
        return s + (s.find('?') == std::string::npos ? "?" : "&") + "password=" + PercentEncoded(password);
    }
    std::string quoted;
    for (const char c : password) {
        if (c == '\\' || c == '\'') {
            quoted += '\\';
        }
        quoted += c;
    }
    return s + " password='" + quoted + "'";
}

}  // namespace

const TEngine& Engine() {
    static const TEngine engine{"PostgreSQL",
                                {"postgresql", "postgres"},
                                &IsKeywordString,
                                &ConnectPostgres,
                                false,
                                "postgresql://USER:PASSWORD@HOST/DB (or 'host=HOST dbname=DB')",
                                nullptr,
                                5432,
                                &WithPasswordGiven,
                                {}};
    return engine;
}

}  // namespace ado::postgres
