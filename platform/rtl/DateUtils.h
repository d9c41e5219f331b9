// Date-time values: a double counting days since 30 December 1899, the fraction being the time of day.
//
// Conversions between that double and calendar fields, the current time, and the text form in the
// process-wide FormatSettings. Text parsing raises EConvertError. Stateless; any thread.
#pragma once

#include <cstdint>
#include <ctime>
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
// The calendar fields as the C library's formatting takes them (to the second; no time zone).
[[nodiscard]] std::tm DateTimeToTm(TDateTime value);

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

}  // namespace rtl
