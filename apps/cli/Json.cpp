#include "apps/cli/Json.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

Json JsonText(std::string_view bytes) {
    if (rtl::IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // Latin-1: the byte is the code point.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += ch;
        }
    }
    return text;
}

Json JsonIsoDate(double days) {
    return days == 0 ? Json(nullptr) : Json(rtl::DateTimeToISO(days));
}

std::string JsonLine(const Json& document) {
    return document.dump() + '\n';
}

}  // namespace vuzazuz::cli
