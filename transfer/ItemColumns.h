// The columns of an item row as exports and listings read them, with errors in words a user knows.
//
// Each function reads one column of the query's current row. Null reads as 0. A value that does
// not convert raises rtl::EConvertError naming the column and its value ("the Size column holds
// 'abc', which is not a whole number"); the caller says which row or report it was. A date must be
// a number of days (a finite one); one outside the years that the calendar forms can show is no
// error here, since it is carried unchanged. Same thread as the query.
#pragma once

#include <cstdint>
#include <string>

namespace ado {
class TDataSet;
class TField;
}  // namespace ado

namespace vuzazuz {

[[nodiscard]] std::int32_t IntegerColumn(ado::TDataSet& query, const std::string& column);
// The same for a field found once (a walk over many rows).
[[nodiscard]] std::int32_t IntegerColumn(const ado::TField& field, const std::string& column);
[[nodiscard]] double DateColumn(ado::TDataSet& query, const std::string& column);

}  // namespace vuzazuz
