#include "platform/ado/ValueText.h"

#include <charconv>
#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"

namespace ado {

namespace {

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

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

std::optional<double> ParseTimestamp(std::string_view text) {
    rtl::DateTimeParts parts;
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
    if (ms > 999) {
        ms = 999;
    }
    parts.millisecond = ms;
    try {
        return rtl::EncodeDateTime(parts);
    } catch (const rtl::EConvertError&) {
        return std::nullopt;
    }
}

std::string FormatTimestamp(double dateTime) {
    std::string iso = rtl::DateTimeToISO(dateTime);
    const std::size_t t = iso.find('T');
    if (t != std::string::npos) {
        iso[t] = ' ';
    }
    return iso;
}

std::string FormatDouble(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::optional<double> ParseDouble(std::string_view text) {
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string_view TrimPadding(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace ado
