// Date-time values: a double counting days since 30 December 1899, the fraction being the time of day.
//
// Conversions between that double and calendar fields (the proleptic Gregorian calendar of
// std::chrono), the current time, and the one place that writes and reads date-time text: in a
// given pattern, or in the process-wide FormatSettings. Encoding and parsing raise EConvertError.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

using TDateTime = double;

struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Raises EConvertError for fields out of range.
[[nodiscard]] TDateTime EncodeDateTime(const DateTimeParts& parts);
// Rounds to the nearest millisecond.
[[nodiscard]] DateTimeParts DecodeDateTime(TDateTime value);
[[nodiscard]] TDateTime Now();

// ---- text ----
// Formats are strftime-style patterns ("%Y-%m-%d", "%H:%M:%S"); values are written to the second.

[[nodiscard]] std::string FormatDateTime(std::string_view format, TDateTime value);
// Reads a date in dateFormat, then, after blanks, an optional time in timeFormat; blanks around the
// whole are allowed. False for text that does not match or names no valid date and time.
[[nodiscard]] bool TryParseDateTime(std::string_view text, std::string_view dateFormat,
                                    std::string_view timeFormat, TDateTime& value);
// A date format with every year in four digits (%y and %D widened): a two-digit year would read
// 1899 back as 1999.
[[nodiscard]] std::string FullYearDateFormat(std::string_view format);
// The time format when it shows seconds; otherwise the 24-hour form with them.
[[nodiscard]] std::string TimeFormatWithSeconds(std::string_view format);

// Text in FormatSettings.ShortDateFormat and LongTimeFormat, joined by a blank.
[[nodiscard]] std::string DateTimeToStr(TDateTime value);
// Reads what DateTimeToStr writes (the time part may be left out); raises EConvertError
// "'TEXT' is not a valid date and time".
[[nodiscard]] TDateTime StrToDateTime(std::string_view text);
[[nodiscard]] bool TryStrToDateTime(std::string_view text, TDateTime& value);
// True when the value is a date-time of the years 1 to 9999 (the calendar forms have four digits
// for the year); false for NaN, infinities and day counts beyond.
[[nodiscard]] bool IsDateTimeInRange(TDateTime value);
// ISO 8601 form "YYYY-MM-DDTHH:MM:SS.mmm", for machine-readable output; raises EConvertError for a
// value out of that range.
[[nodiscard]] std::string DateTimeToISO(TDateTime value);
// Reads "YYYY-MM-DD[( |T)HH:MM[:SS[.fraction]]][zone]", as engines and people write ISO dates, to
// the millisecond; a zone suffix (+02, -05:30, Z) is ignored. Empty for anything else.
[[nodiscard]] std::optional<TDateTime> ISOToDateTime(std::string_view text);

}  // namespace rtl
