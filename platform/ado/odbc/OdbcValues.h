// Values between the query layer and an ODBC driver: a result column's field type as the driver
// describes it, a column's value of the current row read whole (long data in pieces, SQLGetData),
// and the parameters of a statement bound from variants (long data sent in pieces at execution,
// SQLPutData).
//
// A parameter goes in the SQL type of the column that it is assigned to or compared with, where the
// statement names one (the driver converts): so text and numbers reach a column as its type, a
// binary value a binary column as bytes, and a date-time double a timestamp column as a timestamp
// (a number column as the day count it is). Raises EDatabaseError (EDatabaseBusy as the busy codes
// say) with the driver's diagnostics. One thread at a time, as the statement handle.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/ado/Driver.h"
#include "platform/ado/odbc/OdbcApi.h"
#include "platform/rtl/Variants.h"

namespace ado::odbc {

// A column of a result as SQLDescribeCol tells it.
struct TResultColumn {
    std::string Name;
    SQLSMALLINT SqlType = SQL_UNKNOWN_TYPE;
    SQLULEN Size = 0;
    SQLSMALLINT Digits = 0;
    TFieldType Type = TFieldType::ftUnknown;
    // Text read as its bytes (SQL_C_BINARY), which a driver hands over unchanged whatever the value
    // is, where reading it as text would turn a binary value into hex; and integers read as their
    // text, where a value that is no number would read as 0 (SQLite keeps any kind in any column).
    bool TextAsBytes = false;
};

// The query layer's field type of an SQL type: integers by width, numeric with no scale as an
// integer, text by whether it is fixed, varying or long, every binary type a blob (a template may
// sit in a VARBINARY(MAX)), date, time and timestamp.
[[nodiscard]] TFieldType FieldTypeOf(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits);

// Whether values of the SQL type are bytes, and whether they are a date or a timestamp.
[[nodiscard]] bool IsBinarySqlType(SQLSMALLINT sqlType);
[[nodiscard]] bool IsDateSqlType(SQLSMALLINT sqlType);

// The value of the column (numbered from 1) in the statement's current row, read whole: SQL NULL
// as a null variant, integers as 32-bit variants where they fit, dates as date-times, fixed-width
// text without its padding, binary columns as bytes. Columns are read in order, each once. Adds the
// size of a text or binary value to *bytes, where given.
[[nodiscard]] rtl::Variant ReadValue(SQLHSTMT stmt, SQLUSMALLINT number, const TResultColumn& column,
                                     const TBusyCodes& busy, std::size_t* bytes = nullptr);

// Values of this size and more go to the driver at execution, in pieces.
inline constexpr std::size_t kLongValue = 32 * 1024;

// The values bound to one run of a statement; they stay where the driver was told they are until
// the run is over.
class TParameters {
  public:
    // Binds values[markers[k]] to the statement's parameter k + 1; targets[i] is the SQL type of
    // the column that parameter i is assigned to or compared with (SQL_UNKNOWN_TYPE for none). With
    // ownKinds, text and bytes go as what they are whatever the column (SQLite keeps each value's
    // kind, text in a BLOB column included), and a date-time to a date column as the ISO text that
    // the native SQLite driver writes.
    void Bind(SQLHSTMT stmt, std::span<const int> markers, std::span<const BoundValue> values,
              std::span<const SQLSMALLINT> targets, bool ownKinds, const TBusyCodes& busy);
    // Runs the prepared statement (SQLExecute), sending the long values when the driver asks for
    // them; answers the run's return code, SQL_NO_DATA for a change of no rows included.
    [[nodiscard]] SQLRETURN Execute(SQLHSTMT stmt, const TBusyCodes& busy);

  private:
    struct Slot {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLSMALLINT sqlType = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLBIGINT integer = 0;
        double real = 0;
        SQL_TIMESTAMP_STRUCT stamp{};
        std::string bytes;
        SQLLEN indicator = 0;
        bool atExecution = false;
    };
    [[nodiscard]] static Slot MakeSlot(const BoundValue& value, SQLSMALLINT target, bool ownKinds);
    std::vector<Slot> slots_;
};

}  // namespace ado::odbc
