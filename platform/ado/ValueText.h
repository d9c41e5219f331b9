// Text forms of values that drivers exchange with engines: timestamps, floating-point numbers and
// fixed-width text.
//
// Independent of the process locale and of FormatSettings, since engines read and write the SQL
// forms (point as decimal separator, ISO dates). Pure functions; raise nothing; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ado {

// "YYYY-MM-DD HH:MM:SS.mmm"; rtl::ISOToDateTime reads it (and the other ISO forms) back.
[[nodiscard]] std::string FormatTimestamp(double dateTime);
// A date-time as a SQLite column declared with a date type holds it, as other programs write them:
// ISO text, the milliseconds only where there are some, and a date alone (dateOnly: a DATE column)
// where there is no time of day.
[[nodiscard]] std::string FormatDateText(double dateTime, bool dateOnly);
// The shortest text that reads back as the same double.
[[nodiscard]] std::string FormatDouble(double value);
[[nodiscard]] std::optional<double> ParseDouble(std::string_view text);
// The text without the blanks that pad a fixed-width (CHAR(n)) value on the right.
[[nodiscard]] std::string_view TrimPadding(std::string_view text);

}  // namespace ado
