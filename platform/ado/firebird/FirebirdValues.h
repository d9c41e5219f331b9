// How the Firebird driver lays out a statement's values: the row buffer of a statement's output, its
// columns' values as the query layer's variants, and the parameters' values in the types the engine
// takes. Internal to the driver (it includes the client's <ibase.h>).
//
// Dates: the engine counts days from 17 November 1858 and the time of day in ten-thousandths of a
// second; the query layer counts days from 30 December 1899 with the time of day as the fraction
// (before that day the whole days count down while the time of day still counts up). Both
// directions go to the millisecond, as the other engines' text forms do. Pure functions, except
// that blobs are left to the caller; raise EDatabaseError for a value the type cannot hold.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/Driver.h"

namespace ado::firebird {

// One column of a statement's output as it sits in the row buffer.
struct TColumn {
    std::string Name;
    short SqlType = 0;  // without the nullable bit
    short Scale = 0;
    short SubType = 0;  // blobs: 0 binary, 1 text; strings: the character set (1 is OCTETS)
    short Length = 0;
    std::size_t Data = 0;  // offsets into the row buffer
    std::size_t Null = 0;
    TFieldType Type = TFieldType::ftUnknown;
};

// The output of a statement laid out in one buffer: each column's data (aligned) and its null
// indicator. Points the descriptor's variables at buffer, which must hold Size bytes.
struct TRowLayout {
    std::vector<TColumn> Columns;
    std::size_t Size = 0;
};
[[nodiscard]] TRowLayout LayOut(XSQLDA& out);
void PointInto(XSQLDA& out, const TRowLayout& layout, char* buffer);

[[nodiscard]] TFieldType FieldTypeOf(short sqlType, short scale, short subType);

[[nodiscard]] bool IsNullIn(const TColumn& column, const char* row);
// The column's value in the row, a blob's aside (see BlobIdIn).
[[nodiscard]] rtl::Variant ValueIn(const TColumn& column, const char* row);
[[nodiscard]] ISC_QUAD BlobIdIn(const TColumn& column, const char* row);
// A string column's bytes, CHAR(n) without its padding.
[[nodiscard]] std::string_view TextIn(const TColumn& column, const char* row);

[[nodiscard]] ISC_TIMESTAMP ToTimestamp(double dateTime);
[[nodiscard]] double FromTimestamp(ISC_DATE date, ISC_TIME time);

// The bytes that one execution's parameters point at, kept until it has run.
class TParameterStore {
  public:
    // Room for size bytes that stays where it is until the store goes.
    [[nodiscard]] char* Take(std::size_t size);
    [[nodiscard]] short* Indicator(short value);

  private:
    std::deque<std::string> blocks_;
    std::deque<short> indicators_;
};

// Sets var to carry value in a type that the engine converts to the type it described (described,
// the nullable bit aside): dates and booleans in their own types, numbers as 64-bit integers or
// doubles, text as text. Blob parameters are the caller's (it writes the blob and binds its id).
void BindValue(XSQLVAR& var, short described, short describedSubType, const rtl::Variant& value,
               TParameterStore& store);
void BindNull(XSQLVAR& var, short described, TParameterStore& store);
void BindBlobId(XSQLVAR& var, ISC_QUAD id, TParameterStore& store);

}  // namespace ado::firebird
