/*
 * The text walks here rest on DecodeUtf8, which moves the caller's index forward by at least one
 * byte on each call, so a loop over s ends even on malformed input. Validation stops at the first
 * -1, while counting and prefix measuring discard the result and use just the movement of the
 * index. LeftChars validates first and then chooses between cutting by bytes and by code points.
 * The two encoders append to the caller's string and keep what it already holds.
 */
#include "platform/rtl/Utf8.h"

namespace rtl {

long DecodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    long cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return -1;
    }
    // i + extra is the index of the last continuation byte, so it must lie below s.size(). With a
    // three-byte lead at i = 4 in a 6-byte string, 4 + 2 >= 6 rejects it, and just the lead is
    // skipped so that the next call looks at the following byte afresh.
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by extra: the smallest code point that needs that many continuation bytes. The bytes
    // C0 80 decode to 0, which is below 0x80, and are refused.
    static constexpr long kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void EncodeUtf8(long cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (DecodeUtf8(s, i) < 0) {
            return false;
        }
    }
    return true;
}

std::size_t Utf8CharCount(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        (void)DecodeUtf8(s, i);
    }
    return count;
}

std::size_t Utf8PrefixBytes(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < s.size(); ++n) {
        (void)DecodeUtf8(s, i);
    }
    return i;
}

std::string LeftChars(std::string_view s, std::size_t count) {
    // A character takes at least one byte, so text of at most count bytes fits whole and needs no
    // decoding.
    if (s.size() <= count) {
        return std::string(s);
    }
    if (!IsValidUtf8(s)) {
        return std::string(s.substr(0, count));
    }
    return std::string(s.substr(0, Utf8PrefixBytes(s, count)));
}

void AppendUtf16(long cp, std::u16string& out) {
    if (cp >= 0x10000) {
        // The offset leaves 20 bits, ten for each unit: U+1F600 becomes 0xF600, whose high bits
        // 0x3D give D83D and low bits 0x200 give DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace rtl
