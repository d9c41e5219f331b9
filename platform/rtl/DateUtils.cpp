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

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

std::tm ToTm(const DateTimeParts& p) {
    std::tm t{};
    t.tm_year = p.year - 1900;
    t.tm_mon = p.month - 1;
    t.tm_mday = p.day;
    t.tm_hour = p.hour;
    t.tm_min = p.minute;
    t.tm_sec = p.second;
    t.tm_isdst = -1;
    return t;
}

std::string Strftime(const std::string& format, const std::tm& t) {
    char buf[256];
    const std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &t);
    return std::string(buf, n);
}

// Parses text against format; answers the position after what matched, or nullptr.
const char* Strptime(const char* text, const std::string& format, std::tm& t) {
    return ::strptime(text, format.c_str(), &t);
}

}  // namespace

TDateTime EncodeDateTime(const DateTimeParts& p) {
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999) {
        throw EConvertError("Invalid argument to date encode");
    }
    const double days = static_cast<double>(DaysFromCivil(p.year, static_cast<unsigned>(p.month),
                                                          static_cast<unsigned>(p.day))) +
                        kUnixEpochDays;
    const double time = (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / kMsPerDay;
    // Before the epoch the whole days count down while the time of day still counts up.
    return days < 0 ? days - time : days + time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    double whole = std::trunc(value);
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * kMsPerDay));
    if (ms >= static_cast<std::int64_t>(kMsPerDay)) {
        ms -= static_cast<std::int64_t>(kMsPerDay);
        whole += value < 0 ? -1 : 1;
    }
    DateTimeParts p;
    CivilFromDays(static_cast<std::int64_t>(whole - kUnixEpochDays), p.year, p.month, p.day);
    p.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    return p;
}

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

std::tm DateTimeToTm(TDateTime value) {
    return ToTm(DecodeDateTime(value));
}

std::string DateTimeToStr(TDateTime value) {
    const std::tm t = DateTimeToTm(value);
    return Strftime(FormatSettings.ShortDateFormat, t) + " " + Strftime(FormatSettings.LongTimeFormat, t);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
    const std::string s = Trim(text);
    std::tm t{};
    const char* rest = Strptime(s.c_str(), FormatSettings.ShortDateFormat, t);
    if (rest == nullptr) {
        return false;
    }
    while (*rest == ' ') {
        ++rest;
    }
    if (*rest != '\0') {
        rest = Strptime(rest, FormatSettings.LongTimeFormat, t);
        if (rest == nullptr) {
            return false;
        }
        while (*rest == ' ') {
            ++rest;
        }
        if (*rest != '\0') {
            return false;
        }
    }
    try {
        value = EncodeDateTime({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0});
    } catch (const EConvertError&) {
        return false;
    }
    return true;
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
    if (!IsDateTimeInRange(value)) {
        throw EConvertError("'" + FloatToStr(value) + "' is no date-time from the year 1 to the year 9999");
    }
    const DateTimeParts p = DecodeDateTime(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.millisecond);
    return buf;
}

}  // namespace rtl
