#include "platform/ado/firebird/FirebirdValues.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/ado/ValueText.h"
#include "platform/rtl/DateUtils.h"

namespace ado::firebird {

namespace {

// The engine's day 0 (17 November 1858) in the query layer's days.
constexpr int kDayZero = -15018;
constexpr std::int64_t kMsPerDay = 86400000;
// The time of day comes in ten-thousandths of a second.
constexpr std::int64_t kTicksPerMs = 10;
constexpr short kOctets = 1;
// The longest string a parameter of type SQL_TEXT carries.
constexpr std::size_t kMaxText = 32767;

template <typename T>
T Read(const char* row, std::size_t offset) {
    T value;
    std::memcpy(&value, row + offset, sizeof value);
    return value;
}

std::size_t Aligned(std::size_t offset, std::size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

bool IsOctets(short subType) {
    return (subType & 0xff) == kOctets;
}

rtl::Variant Integer(std::int64_t value) {
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return rtl::Variant(static_cast<std::int32_t>(value));
    }
    return rtl::Variant(value);
}

// A scaled integer (NUMERIC, DECIMAL) as the double nearest to its value.
rtl::Variant Scaled(std::int64_t value, short scale) {
    if (scale >= 0) {
        return scale == 0 ? Integer(value) : rtl::Variant(static_cast<double>(value) * std::pow(10.0, scale));
    }
    return rtl::Variant(static_cast<double>(value) / std::pow(10.0, -scale));
}

// A float as the double its shortest text reads as, so that 0.1f comes back as 0.1.
double FloatValue(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return ParseDouble(std::string_view(text, static_cast<std::size_t>(written.ptr - text)))
        .value_or(static_cast<double>(value));
}

char* Copy(TParameterStore& store, const void* data, std::size_t size) {
    char* at = store.Take(size);
    std::memcpy(at, data, size);
    return at;
}

void SetText(XSQLVAR& var, const std::string& text, short subType, TParameterStore& store) {
    if (text.size() > kMaxText) {
        throw EDatabaseError("a value of " + std::to_string(text.size()) +
                             " bytes is longer than a Firebird string parameter takes (" +
                             std::to_string(kMaxText) + ")");
    }
    var.sqltype = SQL_TEXT + 1;
    var.sqlsubtype = subType;
    var.sqlscale = 0;
    var.sqllen = static_cast<short>(text.size());
    var.sqldata = Copy(store, text.data(), text.size());
    var.sqlind = store.Indicator(0);
}

void SetInt64(XSQLVAR& var, std::int64_t value, TParameterStore& store) {
    var.sqltype = SQL_INT64 + 1;
    var.sqlscale = 0;
    var.sqllen = sizeof(ISC_INT64);
    var.sqldata = Copy(store, &value, sizeof value);
    var.sqlind = store.Indicator(0);
}

void SetDouble(XSQLVAR& var, double value, TParameterStore& store) {
    var.sqltype = SQL_DOUBLE + 1;
    var.sqlscale = 0;
    var.sqllen = sizeof(double);
    var.sqldata = Copy(store, &value, sizeof value);
    var.sqlind = store.Indicator(0);
}

// A TIMESTAMP carries every date kind: the engine takes its date for a DATE, its time for a TIME.
void SetTimestamp(XSQLVAR& var, double dateTime, TParameterStore& store) {
    const ISC_TIMESTAMP stamp = ToTimestamp(dateTime);
    var.sqltype = SQL_TIMESTAMP + 1;
    var.sqlscale = 0;
    var.sqllen = sizeof(ISC_TIMESTAMP);
    var.sqldata = Copy(store, &stamp, sizeof stamp);
    var.sqlind = store.Indicator(0);
}

void SetBoolean(XSQLVAR& var, bool value, TParameterStore& store) {
    const FB_BOOLEAN b = value ? FB_TRUE : FB_FALSE;
    var.sqltype = SQL_BOOLEAN + 1;
    var.sqlscale = 0;
    var.sqllen = sizeof(FB_BOOLEAN);
    var.sqldata = Copy(store, &b, sizeof b);
    var.sqlind = store.Indicator(0);
}

// The value's text as a text column takes it: dates and doubles in the SQL forms.
std::string TextOf(const rtl::Variant& value) {
    switch (value.VarType()) {
        case rtl::TVarType::varDate:
            return FormatTimestamp(value.AsDouble());
        case rtl::TVarType::varDouble:
            return FormatDouble(value.AsDouble());
        default:
            return value.AsString();
    }
}

bool IsNumber(const rtl::Variant& value) {
    return value.IsNumeric() && value.VarType() != rtl::TVarType::varBoolean;
}

bool IsIntegral(rtl::TVarType kind) {
    return kind == rtl::TVarType::varInteger || kind == rtl::TVarType::varInt64 ||
           kind == rtl::TVarType::varBoolean;
}

// By the value's own kind, where the described type leaves the choice open.
void BindByKind(XSQLVAR& var, const rtl::Variant& value, TParameterStore& store) {
    const rtl::TVarType kind = value.VarType();
    if (IsIntegral(kind)) {
        SetInt64(var, value.AsInt64(), store);
    } else if (kind == rtl::TVarType::varDouble) {
        SetDouble(var, value.AsDouble(), store);
    } else if (kind == rtl::TVarType::varDate) {
        SetTimestamp(var, value.AsDouble(), store);
    } else {
        SetText(var, value.AsString(), kind == rtl::TVarType::varBytes ? kOctets : 0, store);
    }
}

}  // namespace

TFieldType FieldTypeOf(short sqlType, short scale, short subType) {
    switch (sqlType) {
        case SQL_TEXT:
            return IsOctets(subType) ? TFieldType::ftBytes : TFieldType::ftFixedChar;
        case SQL_VARYING:
            return IsOctets(subType) ? TFieldType::ftVarBytes : TFieldType::ftString;
        case SQL_SHORT:
            return scale < 0 ? TFieldType::ftFloat : TFieldType::ftSmallint;
        case SQL_LONG:
            return scale < 0 ? TFieldType::ftFloat : TFieldType::ftInteger;
        case SQL_INT64:
            return scale < 0 ? TFieldType::ftFloat : TFieldType::ftLargeint;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return TFieldType::ftFloat;
        case SQL_TIMESTAMP:
            return TFieldType::ftDateTime;
        case SQL_TYPE_DATE:
            return TFieldType::ftDate;
        case SQL_TYPE_TIME:
            return TFieldType::ftTime;
        case SQL_BOOLEAN:
            return TFieldType::ftBoolean;
        case SQL_BLOB:
            return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
        default:
            return TFieldType::ftUnknown;
    }
}

TRowLayout LayOut(XSQLDA& out) {
    TRowLayout layout;
    std::size_t offset = 0;
    for (int i = 0; i < out.sqld; ++i) {
        const XSQLVAR& var = out.sqlvar[i];
        TColumn column;
        const bool aliased = var.aliasname_length > 0;
        column.Name = aliased ? std::string(var.aliasname, static_cast<std::size_t>(var.aliasname_length))
                              : std::string(var.sqlname, static_cast<std::size_t>(var.sqlname_length));
        column.SqlType = static_cast<short>(var.sqltype & ~1);
        column.Scale = var.sqlscale;
        column.SubType = var.sqlsubtype;
        column.Length = var.sqllen;
        column.Type = FieldTypeOf(column.SqlType, column.Scale, column.SubType);
        const std::size_t size =
            static_cast<std::size_t>(var.sqllen) + (column.SqlType == SQL_VARYING ? 2 : 0);
        column.Data = Aligned(offset, 8);
        column.Null = Aligned(column.Data + size, alignof(short));
        offset = column.Null + sizeof(short);
        layout.Columns.push_back(std::move(column));
    }
    layout.Size = std::max<std::size_t>(offset, 1);
    return layout;
}

void PointInto(XSQLDA& out, const TRowLayout& layout, char* buffer) {
    for (int i = 0; i < out.sqld; ++i) {
        const TColumn& column = layout.Columns[static_cast<std::size_t>(i)];
        out.sqlvar[i].sqldata = buffer + column.Data;
        out.sqlvar[i].sqlind = reinterpret_cast<short*>(buffer + column.Null);
    }
}

bool IsNullIn(const TColumn& column, const char* row) {
    return Read<short>(row, column.Null) < 0;
}

ISC_QUAD BlobIdIn(const TColumn& column, const char* row) {
    return Read<ISC_QUAD>(row, column.Data);
}

std::string_view TextIn(const TColumn& column, const char* row) {
    if (column.SqlType == SQL_VARYING) {
        const auto length = static_cast<std::size_t>(Read<unsigned short>(row, column.Data));
        return {row + column.Data + 2, length};
    }
    const std::string_view text(row + column.Data, static_cast<std::size_t>(column.Length));
    return IsOctets(column.SubType) ? text : TrimPadding(text);
}

rtl::Variant ValueIn(const TColumn& column, const char* row) {
    if (IsNullIn(column, row)) {
        return rtl::Null();
    }
    switch (column.SqlType) {
        case SQL_TEXT:
        case SQL_VARYING: {
            std::string text(TextIn(column, row));
            return IsOctets(column.SubType) ? rtl::Variant::FromBytes(std::move(text))
                                            : rtl::Variant(std::move(text));
        }
        case SQL_SHORT:
            return Scaled(Read<std::int16_t>(row, column.Data), column.Scale);
        case SQL_LONG:
            return Scaled(Read<std::int32_t>(row, column.Data), column.Scale);
        case SQL_INT64:
            return Scaled(Read<std::int64_t>(row, column.Data), column.Scale);
        case SQL_FLOAT:
            return rtl::Variant(FloatValue(Read<float>(row, column.Data)));
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return rtl::Variant(Read<double>(row, column.Data));
        case SQL_TIMESTAMP: {
            const auto stamp = Read<ISC_TIMESTAMP>(row, column.Data);
            return rtl::Variant::FromDateTime(FromTimestamp(stamp.timestamp_date, stamp.timestamp_time));
        }
        case SQL_TYPE_DATE:
            return rtl::Variant::FromDateTime(FromTimestamp(Read<ISC_DATE>(row, column.Data), 0));
        case SQL_TYPE_TIME:
            return rtl::Variant::FromDateTime(FromTimestamp(-kDayZero, Read<ISC_TIME>(row, column.Data)));
        case SQL_BOOLEAN:
            return rtl::Variant(Read<FB_BOOLEAN>(row, column.Data) != FB_FALSE);
        case SQL_NULL:
            return rtl::Null();
        default:
            throw EDatabaseError("column " + column.Name +
                                 " has a type that the Firebird driver does not read (" +
                                 std::to_string(column.SqlType) + ")");
    }
}

ISC_TIMESTAMP ToTimestamp(double dateTime) {
    if (!rtl::IsDateTimeInRange(dateTime)) {
        throw EDatabaseError("the date-time " + FormatDouble(dateTime) + " lies outside the years 1 to 9999");
    }
    double whole = std::trunc(dateTime);
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(dateTime - whole) * kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += dateTime < 0 ? -1 : 1;
    }
    ISC_TIMESTAMP stamp;
    stamp.timestamp_date = static_cast<ISC_DATE>(static_cast<std::int64_t>(whole) - kDayZero);
    stamp.timestamp_time = static_cast<ISC_TIME>(ms * kTicksPerMs);
    return stamp;
}

double FromTimestamp(ISC_DATE date, ISC_TIME time) {
    std::int64_t days = static_cast<std::int64_t>(date) + kDayZero;
    std::int64_t ms = (static_cast<std::int64_t>(time) + kTicksPerMs / 2) / kTicksPerMs;
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++days;
    }
    const double fraction = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

char* TParameterStore::Take(std::size_t size) {
    return blocks_.emplace_back(std::max<std::size_t>(size, 8), '\0').data();
}

short* TParameterStore::Indicator(short value) {
    return &indicators_.emplace_back(value);
}

void BindValue(XSQLVAR& var, short described, short describedSubType, const rtl::Variant& value,
               TParameterStore& store) {
    const rtl::TVarType kind = value.VarType();
    switch (described & ~1) {
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
            if (IsNumber(value)) {
                SetTimestamp(var, value.AsDouble(), store);
                return;
            }
            break;
        case SQL_BOOLEAN:
            if (value.IsNumeric()) {
                SetBoolean(var, value.AsBoolean(), store);
                return;
            }
            break;
        case SQL_TEXT:
        case SQL_VARYING:
            SetText(var, TextOf(value), describedSubType, store);
            return;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            if (IsIntegral(kind)) {
                SetInt64(var, value.AsInt64(), store);
                return;
            }
            if (IsNumber(value)) {
                SetDouble(var, value.AsDouble(), store);
                return;
            }
            break;
        default:
            break;
    }
    BindByKind(var, value, store);
}

void BindNull(XSQLVAR& var, short described, TParameterStore& store) {
    var.sqltype = static_cast<short>(described | 1);
    var.sqldata = store.Take(static_cast<std::size_t>(std::max<short>(var.sqllen, 0)) + 2);
    var.sqlind = store.Indicator(-1);
}

void BindBlobId(XSQLVAR& var, ISC_QUAD id, TParameterStore& store) {
    var.sqltype = SQL_BLOB + 1;
    var.sqlscale = 0;
    var.sqllen = sizeof(ISC_QUAD);
    var.sqldata = Copy(store, &id, sizeof id);
    var.sqlind = store.Indicator(0);
}

}  // namespace ado::firebird
