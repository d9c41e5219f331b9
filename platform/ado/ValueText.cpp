#include "platform/ado/ValueText.h"

#include <charconv>
#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"

namespace ado {

std::string FormatTimestamp(double dateTime) {
    std::string iso = rtl::DateTimeToISO(dateTime);
    const std::size_t t = iso.find('T');
    // Only this one character changes, so offsets hold: PostgresDriver.cpp cuts the date as
    // characters 0 to 9 and the time from 11.
    if (t != std::string::npos) {
        iso[t] = ' ';
    }
    return iso;
}

std::string FormatDateText(double dateTime, bool dateOnly) {
    std::string text = FormatTimestamp(dateTime);
    if (text.ends_with(".000")) {
        text.resize(text.size() - 4);
    }
    if (dateOnly && text.ends_with(" 00:00:00")) {
        text.resize(10);
    }
    return text;
}

std::string FormatDouble(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::optional<double> ParseDouble(std::string_view text) {
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "1.5x" stops at the x and gives nullopt, as does empty or
    // out-of-range text.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string_view TrimPadding(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    // The view still points into the caller's text; "AB  " has end 1 and keeps two characters.
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace ado
