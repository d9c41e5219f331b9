#include "apps/cli/Json.h"

#include <cmath>
#include <cstdio>

#include "apps/cli/TerminalText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz::cli {

namespace {

void AppendCodeEscape(std::string& out, unsigned codePoint) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", codePoint);
    out += buf;
}

void AppendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    // A byte of 0x80 or above is part of a UTF-8 sequence here, not a character of its own.
    if (c < 0x80 && IsControlCharacter(c)) {
        AppendCodeEscape(out, c);
    } else {
        out += static_cast<char>(c);
    }
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    const bool utf8 = rtl::IsValidUtf8(bytes);
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80 && !utf8) {
            // Latin-1: the byte is the code point.
            if (IsControlCharacter(c)) {
                AppendCodeEscape(out, c);
            } else {
                rtl::EncodeUtf8(c, out);
            }
        } else if (c == 0xC2 && i + 1 < bytes.size() &&
                   IsControlCharacter(static_cast<unsigned char>(bytes[i + 1]))) {
            // A C1 control in UTF-8: its two bytes go out as one escape, which a terminal does not act on.
            AppendCodeEscape(out, static_cast<unsigned char>(bytes[++i]));
        } else {
            AppendEscaped(out, c);
        }
    }
    out += '"';
    return out;
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

void JsonObject::Key(std::string_view key) {
    if (body_.size() > 1) {
        body_ += ',';
    }
    body_ += JsonString(key);
    body_ += ':';
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view text) {
    Key(key);
    body_ += JsonString(text);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, std::int64_t number) {
    Key(key);
    body_ += std::to_string(number);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, double number) {
    Key(key);
    body_ += JsonNumber(number);
    return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
    Key(key);
    body_ += json;
    return *this;
}

}  // namespace vuzazuz::cli
