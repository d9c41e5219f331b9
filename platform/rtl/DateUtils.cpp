/*
 * Turns calendar fields into a double that counts days, and back, and builds the date-time text on
 * top of that pair. Text going out is decoded into fields first and then printed by strftime or
 * snprintf. Text coming in is split into fields by strptime or by the digit readers and then goes
 * through EncodeDateTime, which checks the ranges; the parsers that report failure by result catch
 * its EConvertError. Nothing is kept between calls, but the default text forms read the
 * process-wide FormatSettings, so writer and reader must see the same settings.
 */
#include "platform/rtl/DateUtils.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kMsPerDay = 86400000.0;

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Days since 1970-01-01 of a proleptic Gregorian date; the date must be valid.
std::int64_t DaysFromCivil(const year_month_day& date) {
    return sys_days(date).time_since_epoch().count();
}

// The day number must give a year that std::chrono::year can hold; IsDateTimeInRange bounds the
// value before it decodes for that reason.
year_month_day CivilFromDays(std::int64_t daysSinceUnixEpoch) {
    return year_month_day(sys_days(days(daysSinceUnixEpoch)));
}

std::tm ToTm(const DateTimeParts& p) {
    std::tm t{};
    t.tm_year = p.year - 1900;
    t.tm_mon = p.month - 1;
    t.tm_mday = p.day;
    t.tm_hour = p.hour;
    t.tm_min = p.minute;
    t.tm_sec = p.second;
    // -1 tells the C library that it is unknown whether daylight saving applies, as the fields
    // carry no zone.
    t.tm_isdst = -1;
    return t;
}

// A result that does not fit the buffer with its terminator makes strftime answer 0, which gives
// an empty string here.
std::string Strftime(const std::string& format, const std::tm& t) {
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &t);
    return std::string(buf, n);
}

// Parses text against format; answers the position after what matched, or nullptr.
const char* Strptime(const char* text, const std::string& format, std::tm& t) {
    return ::strptime(text, format.c_str(), &t);
}

// Reads exactly `width` digits at pos; answers false when they are not all digits.
bool ReadNumber(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    if (pos + width > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += width;
    return true;
}

// A mismatch leaves pos alone, so a failed call also serves as a test for an optional separator.
bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

const char* SkipSpaces(const char* p) {
    while (*p == ' ') {
        ++p;
    }
    return p;
}

}  // namespace

TDateTime EncodeDateTime(const DateTimeParts& p) {
    // Built before the checks, but its answer counts only together with them: chrono's month and
    // day do not reliably hold numbers far out of range, so the plain integers are compared as
    // well. What ok() adds is the length of the month, which refuses 30 February.
    const year_month_day date{std::chrono::year(p.year), std::chrono::month(static_cast<unsigned>(p.month)),
                              std::chrono::day(static_cast<unsigned>(p.day))};
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || !date.ok() ||
        p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 ||
        p.millisecond < 0 || p.millisecond > 999) {
        throw EConvertError("Invalid argument to date encode");
    }
    const double days = static_cast<double>(DaysFromCivil(date)) + kUnixEpochDays;
    // 06:00 gives 21600000 / 86400000 = 0.25, so 1970-01-01 06:00 becomes 25569.25 and 1899-12-29
    // 06:00 becomes -1.25.
    const double time = (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / kMsPerDay;
    // Before the epoch the whole days count down while the time of day still counts up.
    return days < 0 ? days - time : days + time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    double whole = std::trunc(value);
    // The sign belongs to the day count alone, so the fraction is taken without it: -1.25 is day
    // -1 at 06:00, just as 1.25 is day 1 at 06:00.
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
    if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
        ms -= static_cast<std::int64_t>(kMsPerDay);
        whole += value < 0 ? -1 : 1;
    }
    const year_month_day date = CivilFromDays(static_cast<std::int64_t>(whole - kUnixEpochDays));
    DateTimeParts p;
    p.year = static_cast<int>(date.year());
    p.month = static_cast<int>(static_cast<unsigned>(date.month()));
    p.day = static_cast<int>(static_cast<unsigned>(date.day()));
    // The units are peeled off from the smallest up: 3661001 ms leaves 1 ms, then 3661 s leaves 1
    // s, then 61 min leaves 1 min and 1 hour.
    p.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    return p;
}

// Local wall-clock time, so it can jump when the clock or daylight saving changes. Seconds and
// milliseconds come from one clock reading and therefore belong together.
TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    DateTimeParts p{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
                    local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
    return EncodeDateTime(p);
}

// Milliseconds are dropped, not rounded: 12:00:00.999 is written as 12:00:00.
std::string FormatDateTime(std::string_view format, TDateTime value) {
    return Strftime(std::string(format), ToTm(DecodeDateTime(value)));
}

bool TryParseDateTime(std::string_view text, std::string_view dateFormat, std::string_view timeFormat,
                      TDateTime& value) {
    const std::string s = Trim(text);
    // The zeroed fields make a missing time midnight. A date format that sets no day leaves day 0,
    // which EncodeDateTime refuses.
    std::tm t{};
    const char* rest = Strptime(s.c_str(), std::string(dateFormat), t);
    if (rest == nullptr) {
        return false;
    }
    rest = SkipSpaces(rest);
    if (*rest != '\0') {
        rest = Strptime(rest, std::string(timeFormat), t);
        if (rest == nullptr || *SkipSpaces(rest) != '\0') {
            return false;
        }
    }
    try {
        // strptime checks fields one by one and may let 31 April through; the encoding refuses it.
        // On failure value keeps what the caller had in it.
        value = EncodeDateTime({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0});
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

std::string FullYearDateFormat(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            // The character after '%' is consumed with it, so in "%%y" the y stays plain text,
            // while "%d.%m.%y" becomes "%d.%m.%Y".
            const char conversion = format[++i];
            if (conversion == 'y') {
                out += "%Y";
            } else if (conversion == 'D') {
                out += "%m/%d/%Y";
            } else {
                out += '%';
                out += conversion;
            }
            continue;
        }
        out += format[i];
    }
    return out;
}

std::string TimeFormatWithSeconds(std::string_view format) {
    for (const std::string_view withSeconds : {"%S", "%T", "%r"}) {
        if (format.find(withSeconds) != std::string_view::npos) {
            return std::string(format);
        }
    }
    return "%H:%M:%S";
}

std::string DateTimeToStr(TDateTime value) {
    return FormatDateTime(FormatSettings.ShortDateFormat + " " + FormatSettings.LongTimeFormat, value);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
    return TryParseDateTime(text, FormatSettings.ShortDateFormat, FormatSettings.LongTimeFormat, value);
}

TDateTime StrToDateTime(std::string_view text) {
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v)) {
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    }
    return v;
}

bool IsDateTimeInRange(TDateTime value) {
    // Far outside the calendar's years the day count would not even fit the decoding's integers.
    constexpr double kFarOut = 4e6;
    if (!std::isfinite(value) || std::fabs(value) > kFarOut) {
        return false;
    }
    const int year = DecodeDateTime(value).year;
    return year >= 1 && year <= 9999;
}

std::string DateTimeToISO(TDateTime value) {
    // Checked before decoding, since NaN or a huge value has no defined conversion to an integer.
    if (!IsDateTimeInRange(value)) {
        throw EConvertError("'" + FloatToStr(value) + "' is no date-time from the year 1 to the year 9999");
    }
    const DateTimeParts p = DecodeDateTime(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.millisecond);
    return buf;
}

std::optional<TDateTime> ISOToDateTime(std::string_view text) {
    DateTimeParts parts;
    std::size_t pos = 0;
    if (!ReadNumber(text, pos, 4, parts.year) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 2, parts.month) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 2, parts.day)) {
        return std::nullopt;
    }
    parts.hour = parts.minute = parts.second = parts.millisecond = 0;
    double fraction = 0;
    if (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
        ++pos;
        if (!ReadNumber(text, pos, 2, parts.hour) || !Expect(text, pos, ':') ||
            !ReadNumber(text, pos, 2, parts.minute)) {
            return std::nullopt;
        }
        if (Expect(text, pos, ':') && !ReadNumber(text, pos, 2, parts.second)) {
            return std::nullopt;
        }
        if (Expect(text, pos, '.')) {
            double scale = 0.1;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                fraction += (text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
        }
    }
    // What may follow is a zone (+02, -05:30, Z); anything else is not a timestamp.
    if (pos < text.size() && text[pos] != '+' && text[pos] != '-' && text[pos] != 'Z') {
        return std::nullopt;
    }
    int ms = static_cast<int>(std::lround(fraction * 1000));
    // A fraction such as .9996 rounds to 1000, which the encoding would refuse; it stays at 999
    // instead of carrying into the seconds.
    if (ms > 999) {
        ms = 999;
    }
    parts.millisecond = ms;
    try {
        return EncodeDateTime(parts);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

}  // namespace rtl
