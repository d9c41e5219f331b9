/*
 * Moves values both ways between an ODBC statement handle and variants. On the way in, ReadValue
 * picks a C type from the column's SQL type, fetches through ReadFixed or ReadPieces and turns the
 * result into a variant. On the way out, Bind has MakeSlot build one slot per marker and then
 * gives the driver addresses inside those slots; Execute runs the statement and supplies the long
 * values when asked. The driver reads the slots during the run, so Bind comes first and the slots
 * stay untouched until the run is over.
 */
#include "platform/ado/odbc/OdbcValues.h"

#include <cmath>
#include <limits>

#include "platform/ado/ValueText.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ado::odbc {

namespace {

// Long values are read and sent in pieces of this size at most.
constexpr std::size_t kPiece = 1024 * 1024;
// What the first read of a text or binary value makes room for, when the column's size does not
// say less.
constexpr std::size_t kFirstPiece = 16 * 1024;

bool IsIntegerSqlType(SQLSMALLINT sqlType) {
    return sqlType == SQL_TINYINT || sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER ||
           sqlType == SQL_BIGINT;
}

bool IsFloatSqlType(SQLSMALLINT sqlType) {
    return sqlType == SQL_REAL || sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE;
}

// SQL_BIT counts as a number, so that MakeSlot binds a boolean or an integer to a bit column in
// the column's own type.
bool IsNumberSqlType(SQLSMALLINT sqlType) {
    return IsIntegerSqlType(sqlType) || IsFloatSqlType(sqlType) || sqlType == SQL_NUMERIC ||
           sqlType == SQL_DECIMAL || sqlType == SQL_BIT;
}

bool IsTextSqlType(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return true;
        default:
            return false;
    }
}

// Picks the variant's width by the value: 2147483647 stays 32-bit, 2147483648 becomes 64-bit.
rtl::Variant Integer(std::int64_t v) {
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
        return rtl::Variant(static_cast<std::int32_t>(v));
    }
    return rtl::Variant(v);
}

// Reads a fixed-size value; false for SQL NULL.
template <typename T>
bool ReadFixed(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT cType, T& value, const TBusyCodes& busy) {
    // T must be the C type that cType names: for fixed-size types the driver writes a whole value
    // of that type and does not go by the buffer length.
    SQLLEN indicator = 0;
    Check(Odbc().SQLGetData(stmt, number, cType, &value, sizeof value, &indicator), SQL_HANDLE_STMT, stmt,
          "Reading a column", busy);
    return indicator != SQL_NULL_DATA;
}

// Reads a text (SQL_C_CHAR) or binary value whole, in pieces; false for SQL NULL.
bool ReadPieces(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT cType, std::size_t columnSize,
                std::string& out, const TBusyCodes& busy) {
    // A piece of text ends in a NUL that the driver adds, which the next piece overwrites.
    const std::size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    // The column size is only a hint for the first read. A text column of size 10 gets 11 bytes
    // and one for the NUL; an unknown size (0) or a large one gets kFirstPiece. A value with more
    // bytes than that goes round the loop again.
    const std::size_t first = columnSize > 0 && columnSize < kFirstPiece ? columnSize + 1 : kFirstPiece;
    out.assign(first + terminator, '\0');
    std::size_t have = 0;
    for (;;) {
        const std::size_t room = out.size() - have;
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            Odbc().SQLGetData(stmt, number, cType, out.data() + have, static_cast<SQLLEN>(room), &indicator);
        // On a later round this says that the earlier pieces already held the whole value, so it
        // ends the loop rather than counting as a failure.
        if (rc == SQL_NO_DATA) {
            break;
        }
        Check(rc, SQL_HANDLE_STMT, stmt, "Reading a column", busy);
        if (indicator == SQL_NULL_DATA) {
            return false;
        }
        // The indicator counts the bytes left before this call, without the NUL. In a room of 12,
        // text of 11 bytes fits (11 + 1) and ends the loop; text of 12 bytes does not, and only 11
        // of them have arrived.
        if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) + terminator <= room) {
            have += static_cast<std::size_t>(indicator);
            break;
        }
        // Cut short: the piece filled the room; the indicator says what was left before it.
        const std::size_t got = room - terminator;
        // With those 12 bytes, total is 12 and have becomes 11, so the buffer grows to 13 and the
        // next call has room for the last byte and its NUL. Where the driver cannot tell the
        // length, the buffer doubles instead. The have + 1 below keeps room for at least one more
        // byte, without which the loop could not advance.
        const std::size_t total =
            indicator == SQL_NO_TOTAL ? out.size() * 2 : have + static_cast<std::size_t>(indicator);
        have += got;
        out.resize(std::max(total, have + 1) + terminator);
    }
    out.resize(have);
    return true;
}

rtl::Variant DateTimeOf(const SQL_TIMESTAMP_STRUCT& t) {
    if (t.year == 0 && t.month == 0 && t.day == 0) {
        return rtl::Null();  // a "zero date", which names no day
    }
    rtl::DateTimeParts parts;
    parts.year = t.year;
    parts.month = t.month;
    parts.day = t.day;
    parts.hour = t.hour;
    parts.minute = t.minute;
    parts.second = t.second;
    const rtl::TDateTime whole = rtl::EncodeDateTime(parts);
    // The fraction is in nanoseconds; the day count keeps what a double holds of it.
    const double fraction = static_cast<double>(t.fraction) / 1e9 / 86400.0;
    // Before day zero the time of day counts away from zero: -1.25 is 06:00 on day -1, so a later
    // moment of that day is a smaller number. Adding the fraction there would move the time
    // backwards.
    return rtl::Variant::FromDateTime(whole < 0 ? whole - fraction : whole + fraction);
}

// The casts narrow without a check, so the caller makes sure first that the day count is in range,
// as MakeSlot does.
SQL_TIMESTAMP_STRUCT TimestampOf(double dateTime) {
    const rtl::DateTimeParts parts = rtl::DecodeDateTime(dateTime);
    SQL_TIMESTAMP_STRUCT t{};
    t.year = static_cast<SQLSMALLINT>(parts.year);
    t.month = static_cast<SQLUSMALLINT>(parts.month);
    t.day = static_cast<SQLUSMALLINT>(parts.day);
    t.hour = static_cast<SQLUSMALLINT>(parts.hour);
    t.minute = static_cast<SQLUSMALLINT>(parts.minute);
    t.second = static_cast<SQLUSMALLINT>(parts.second);
    // Milliseconds to nanoseconds: 250 becomes 250000000. Anything finer is not sent, in keeping
    // with the 3 decimal digits that MakeSlot declares.
    t.fraction = static_cast<SQLUINTEGER>(parts.millisecond) * 1000000U;
    return t;
}

// Numeric and decimal values come as text, exact: an integer where they have no fraction, and text
// that is no number as the text.
rtl::Variant NumericValue(std::string text) {
    std::int64_t integer = 0;
    // The integer is tried first because a double would round large ones: 9007199254740993 would
    // come out as 9007199254740992. Text such as 12.50 goes on to become a double.
    if (rtl::TryStrToInt64(text, integer)) {
        return Integer(integer);
    }
    if (const auto d = ParseDouble(text)) {
        return rtl::Variant(*d);
    }
    return rtl::Variant(std::move(text));
}

}  // namespace

bool IsBinarySqlType(SQLSMALLINT sqlType) {
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

// Takes the older ODBC 2 codes beside those of ODBC 3. A time alone does not count: ReadValue
// handles it in a branch of its own.
bool IsDateSqlType(SQLSMALLINT sqlType) {
    return sqlType == SQL_TYPE_DATE || sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_DATE ||
           sqlType == SQL_TIMESTAMP;
}

TFieldType FieldTypeOf(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits) {
    switch (sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
            return TFieldType::ftSmallint;
        case SQL_INTEGER:
            return TFieldType::ftInteger;
        case SQL_BIGINT:
            return TFieldType::ftLargeint;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            // Nine digits always fit 32 bits and eighteen fit 64; nineteen may not, so wider
            // columns are floating point, as are those of unknown size (0). This types the field
            // only: NumericValue still goes by each value.
            if (digits == 0 && size > 0 && size <= 18) {
                return size <= 9 ? TFieldType::ftInteger : TFieldType::ftLargeint;
            }
            return TFieldType::ftFloat;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return TFieldType::ftFloat;
        case SQL_BIT:
            return TFieldType::ftBoolean;
        case SQL_CHAR:
        case SQL_WCHAR:
            return TFieldType::ftFixedChar;
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            return TFieldType::ftMemo;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return TFieldType::ftBlob;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return TFieldType::ftDate;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return TFieldType::ftTime;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return TFieldType::ftDateTime;
        // SQL_VARCHAR and SQL_WVARCHAR land here, and so does a type with no case above; ReadValue
        // likewise reads such a type as text.
        default:
            return TFieldType::ftString;
    }
}

rtl::Variant ReadValue(SQLHSTMT stmt, SQLUSMALLINT number, const TResultColumn& column,
                       const TBusyCodes& busy, std::size_t* size) {
    const SQLSMALLINT sqlType = column.SqlType;
    if (IsIntegerSqlType(sqlType) && column.TextAsBytes) {
        // A value of another kind than its column's (text in an integer column) as what it is,
        // where a driver would read it as a number it is not.
        std::string text;
        // The size is passed as 0 because an integer column's size says nothing about the length
        // of text stored in it.
        if (!ReadPieces(stmt, number, SQL_C_BINARY, 0, text, busy)) {
            return rtl::Null();
        }
        return NumericValue(text);
    }
    if (IsIntegerSqlType(sqlType)) {
        SQLBIGINT v = 0;
        return ReadFixed(stmt, number, SQL_C_SBIGINT, v, busy) ? Integer(v) : rtl::Null();
    }
    if (IsFloatSqlType(sqlType)) {
        double v = 0;
        return ReadFixed(stmt, number, SQL_C_DOUBLE, v, busy) ? rtl::Variant(v) : rtl::Null();
    }
    if (sqlType == SQL_BIT) {
        unsigned char v = 0;
        return ReadFixed(stmt, number, SQL_C_BIT, v, busy) ? rtl::Variant(v != 0) : rtl::Null();
    }
    // A plain date is fetched as a timestamp too; the driver fills its time with zeros, so one
    // conversion serves both.
    if (IsDateSqlType(sqlType)) {
        SQL_TIMESTAMP_STRUCT v{};
        return ReadFixed(stmt, number, SQL_C_TYPE_TIMESTAMP, v, busy) ? DateTimeOf(v) : rtl::Null();
    }
    if (sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME) {
        SQL_TIME_STRUCT v{};
        if (!ReadFixed(stmt, number, SQL_C_TYPE_TIME, v, busy)) {
            return rtl::Null();
        }
        // A time is a fraction of a day: 18:00:00 is 64800 / 86400 = 0.75. The ODBC time structure
        // holds no fraction of a second.
        return rtl::Variant::FromDateTime((v.hour * 3600.0 + v.minute * 60.0 + v.second) / 86400.0);
    }
    const bool binary = IsBinarySqlType(sqlType);
    std::string bytes;
    if (!ReadPieces(stmt, number, binary || column.TextAsBytes ? SQL_C_BINARY : SQL_C_CHAR, column.Size,
                    bytes, busy)) {
        return rtl::Null();
    }
    // Only values read by the call above are counted: nulls have returned already, and fixed-size
    // values and integers read as bytes never get here.
    if (size != nullptr) {
        *size += bytes.size();
    }
    // Decided by the column's type and not by the C type of the read, so text fetched under
    // TextAsBytes still ends as text.
    if (binary) {
        return rtl::Variant::FromBytes(std::move(bytes));
    }
    if (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) {
        return NumericValue(std::move(bytes));
    }
    // Only the fixed-width types lose their padding; blanks at the end of varying text belong to
    // the value and stay.
    if (sqlType == SQL_CHAR || sqlType == SQL_WCHAR) {
        bytes.resize(TrimPadding(bytes).size());
    }
    return rtl::Variant(std::move(bytes));
}

// Works out how one value travels: the C type it is held in, the SQL type declared for it, its
// size and its indicator. It calls no driver function and records no address, since the slot still
// moves into the vector. Without a known target the value's own kind decides.
TParameters::Slot TParameters::MakeSlot(const BoundValue& bound, SQLSMALLINT target, bool ownKinds) {
    const rtl::Variant& v = *bound.Value;
    const bool known = target != SQL_UNKNOWN_TYPE;
    Slot s;
    switch (v.VarType()) {
        case rtl::TVarType::varEmpty:
        case rtl::TVarType::varNull:
            // Even a null is declared with a type, the column's where known. Text and binary types
            // get size 1, as a driver may refuse a length of 0.
            s.sqlType = known ? target : SQL_VARCHAR;
            s.size = IsTextSqlType(s.sqlType) || IsBinarySqlType(s.sqlType) ? 1 : 0;
            s.indicator = SQL_NULL_DATA;
            return s;
        case rtl::TVarType::varBoolean:
        case rtl::TVarType::varInteger:
        case rtl::TVarType::varInt64:
            s.cType = SQL_C_SBIGINT;
            s.integer = v.AsInt64();
            // A column that is no number (text, say) does not set the type here: the value goes as
            // an integer and the conversion is left to the system.
            s.sqlType = known && IsNumberSqlType(target)         ? target
                        : v.VarType() == rtl::TVarType::varInt64 ? SQL_BIGINT
                                                                 : SQL_INTEGER;
            if (s.sqlType == SQL_NUMERIC || s.sqlType == SQL_DECIMAL) {
                // 19 digits hold the largest 64-bit integer, 9223372036854775807; the scale stays
                // 0.
                s.size = 19;
            }
            return s;
        case rtl::TVarType::varDouble:
        case rtl::TVarType::varDate:
            // A day count goes to a date column as the timestamp it is, and to any other as the
            // number; a date-time without a column to go by as a timestamp.
            if ((known && IsDateSqlType(target)) || (!known && v.VarType() == rtl::TVarType::varDate)) {
                if (rtl::IsDateTimeInRange(v.AsDouble()) && ownKinds && known) {
                    // SQLite keeps the text it is given: the ISO form that the native driver writes.
                    s.bytes = FormatDateText(v.AsDouble(), target == SQL_TYPE_DATE || target == SQL_DATE);
                    s.size = s.bytes.size();
                    s.indicator = static_cast<SQLLEN>(s.bytes.size());
                    return s;
                }
                // A day count out of range falls through and is bound as a plain double, even for
                // a date column.
                if (rtl::IsDateTimeInRange(v.AsDouble())) {
                    s.cType = SQL_C_TYPE_TIMESTAMP;
                    // Declared as a timestamp for a date column as well, so that binding does not
                    // cut off the time of day. Size 23 is the length of yyyy-mm-dd hh:mm:ss.fff,
                    // with 3 digits of fraction.
                    s.sqlType = SQL_TYPE_TIMESTAMP;
                    s.stamp = TimestampOf(v.AsDouble());
                    s.size = 23;
                    s.digits = 3;
                    return s;
                }
            }
            s.cType = SQL_C_DOUBLE;
            s.real = v.AsDouble();
            s.sqlType = known && IsNumberSqlType(target) ? target : SQL_DOUBLE;
            if (s.sqlType == SQL_NUMERIC || s.sqlType == SQL_DECIMAL) {
                // 38 digits with 15 after the point leave 23 before it.
                s.size = 38;
                s.digits = 15;
            }
            return s;
        case rtl::TVarType::varString:
        case rtl::TVarType::varBytes:
            break;
    }
    s.bytes = v.AsString();
    const bool ownBinary = v.VarType() == rtl::TVarType::varBytes || IsBinaryType(bound.DataType);
    // The column the value goes to, where it decides the kind: not where the value keeps its own
    // and differs (text to a blob column, bytes to a text one).
    const SQLSMALLINT column = ownKinds && IsBinarySqlType(target) != ownBinary ? SQL_UNKNOWN_TYPE : target;
    // For example, text for a BLOB column under ownKinds has no column to go by here and is bound
    // as text; without ownKinds the same text goes as binary. Where the kinds agree, the column's
    // type is kept either way.
    const bool toColumn = column != SQL_UNKNOWN_TYPE;
    const bool binary = toColumn ? IsBinarySqlType(column) : ownBinary;
    const bool longValue = s.bytes.size() >= kLongValue;
    s.cType = binary ? SQL_C_BINARY : SQL_C_CHAR;
    if (binary) {
        s.sqlType = longValue ? SQL_LONGVARBINARY : toColumn ? column : SQL_VARBINARY;
    } else if (toColumn && !IsTextSqlType(column)) {
        s.sqlType = column;  // text the driver reads as the column's type
    } else {
        s.sqlType = longValue ? SQL_LONGVARCHAR : SQL_VARCHAR;
    }
    if (IsTextSqlType(s.sqlType) || IsBinarySqlType(s.sqlType)) {
        // An empty value is declared with size 1 but its indicator stays 0, so it arrives empty
        // and not as a null.
        s.size = std::max<SQLULEN>(s.bytes.size(), 1);
    } else if (IsDateSqlType(s.sqlType)) {
        s.size = 23;
        s.digits = 3;
    } else if (s.sqlType == SQL_NUMERIC || s.sqlType == SQL_DECIMAL) {
        s.size = 38;
        s.digits = 15;
    }
    s.atExecution = longValue;
    // The macro folds the total length into a negative indicator, 40000 bytes giving -40100, so
    // the driver knows the length before the first piece arrives.
    s.indicator = longValue ? SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(s.bytes.size()))
                            : static_cast<SQLLEN>(s.bytes.size());
    return s;
}

void TParameters::Bind(SQLHSTMT stmt, std::span<const int> markers, std::span<const BoundValue> values,
                       std::span<const SQLSMALLINT> targets, bool ownKinds, const TBusyCodes& busy) {
    // This ends the life of the addresses that the driver holds from an earlier Bind, so the
    // statement may run again only after this one has finished.
    slots_.clear();
    slots_.reserve(markers.size());
    for (const int parameter : markers) {
        const auto at = static_cast<std::size_t>(parameter);
        // A parameter used twice has two markers and gets two slots: markers 0, 1, 0 bind
        // values[0] at positions 1 and 3. A negative index turns into a huge one in the cast and
        // is caught here as well.
        if (at >= values.size()) {
            throw EDatabaseError("The statement has a parameter that was given no value");
        }
        slots_.push_back(
            MakeSlot(values[at], at < targets.size() ? targets[at] : SQL_UNKNOWN_TYPE, ownKinds));
    }
    // Addresses are taken in a second pass, once the vector has stopped growing. A short string
    // keeps its characters inside the slot itself, so a slot that moved would leave the driver
    // with a stale pointer.
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        Slot& s = slots_[k];
        SQLPOINTER data = nullptr;
        SQLLEN length = 0;
        if (s.atExecution) {
            data = reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(k));  // told back by SQLParamData
        } else if (s.cType == SQL_C_SBIGINT) {
            data = &s.integer;
        } else if (s.cType == SQL_C_DOUBLE) {
            data = &s.real;
        } else if (s.cType == SQL_C_TYPE_TIMESTAMP) {
            data = &s.stamp;
        } else {
            data = s.bytes.data();
            length = static_cast<SQLLEN>(s.bytes.size());
        }
        // The driver only notes the addresses of the value and its indicator here and reads both
        // at SQLExecute.
        Check(Odbc().SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, s.cType,
                                      s.sqlType, s.size, s.digits, data, length, &s.indicator),
              SQL_HANDLE_STMT, stmt, "Binding a parameter", busy);
    }
}

SQLRETURN TParameters::Execute(SQLHSTMT stmt, const TBusyCodes& busy) {
    SQLRETURN rc = Odbc().SQLExecute(stmt);
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        // Each call names the next parameter whose data is wanted; the call after the last one
        // completes the run.
        rc = Odbc().SQLParamData(stmt, &token);
        // Any other code is the outcome of the statement itself, a failure included, and goes to
        // the caller unchecked.
        if (rc != SQL_NEED_DATA) {
            break;
        }
        // The token is the slot's index that Bind gave in place of an address; for the first slot
        // it is a null pointer.
        const Slot& s = slots_.at(static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(token)));
        std::size_t sent = 0;
        do {
            // A value of 2500000 bytes goes as two pieces of 1048576 and one of 402848.
            const std::size_t piece = std::min(kPiece, s.bytes.size() - sent);
            const SQLRETURN put =
                Odbc().SQLPutData(stmt, const_cast<char*>(s.bytes.data()) + sent, static_cast<SQLLEN>(piece));
            if (!SQL_SUCCEEDED(put)) {
                // The run stops here; the statement must not wait for the rest.
                const std::vector<TDiagnostic> records = Diagnostics(SQL_HANDLE_STMT, stmt);
                // The diagnostics are read before this call, since another call on the handle
                // discards the records of the failed one.
                Odbc().SQLCancel(stmt);
                Raise(records, busy, "Sending a long value", put);
            }
            sent += piece;
        } while (sent < s.bytes.size());
    }
    return rc;
}

}  // namespace ado::odbc
