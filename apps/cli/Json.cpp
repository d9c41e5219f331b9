#include "apps/cli/Json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "apps/cli/TerminalText.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz::cli {

Json JsonText(std::string_view bytes) {
    if (rtl::IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        rtl::EncodeUtf8(c, text);  // Latin-1: the byte is the code point
    }
    return text;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

void PutText(Json& object, const std::string& key, std::string_view bytes) {
    object[key] = JsonText(bytes);
    if (!rtl::IsValidUtf8(bytes)) {
        object[key + "Bytes"] = Base64(bytes);
    }
}

Json JsonIsoDate(double days) {
    return days == 0 || !rtl::IsDateTimeInRange(days) ? Json(nullptr) : Json(rtl::DateTimeToISO(days));
}

std::string JsonLine(const Json& document) {
    // The writer escapes the C0 controls itself; DEL and the C1 controls (U+0080 to U+009F, bytes
    // C2 80 to C2 9F in its UTF-8) it leaves as they are. Outside strings JSON has no such bytes.
    const std::string dumped = document.dump();
    std::string out;
    out.reserve(dumped.size() + 1);
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto c = static_cast<unsigned char>(dumped[i]);
        unsigned control = 0;
        if (c == 0x7F) {
            control = c;
        } else if (c == 0xC2 && i + 1 < dumped.size() &&
                   IsControlCharacter(static_cast<unsigned char>(dumped[i + 1]))) {
            control = static_cast<unsigned char>(dumped[++i]);
        }
        if (control != 0) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", control);
            out += escape;
        } else {
            out += dumped[i];
        }
    }
    return out + '\n';
}

}  // namespace vuzazuz::cli
