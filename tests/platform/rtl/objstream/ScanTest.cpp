// The lexer's run searches: for every byte value at every place of a run, short of and across the
// 16 bytes tested at once, and near the end of the text, where the bytes are tested one by one.
#include "platform/rtl/objstream/Scan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace rtl::objstream::scan {
namespace {

using Search = const char* (*)(const char*, const char*);

struct Kind {
    const char* name;
    Search search;
    bool (*inRun)(unsigned char);  // the bytes the search passes over, said plainly
    char filler;                   // a byte of the run
};

bool Blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool Digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool AsciiIdent(unsigned char c) {
    return Digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool Hex(unsigned char c) {
    return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool StringByte(unsigned char c) {
    return c != '\'' && c != '\r' && c != '\n';
}
bool QuotedByte(unsigned char c) {
    return c >= ' ' && c != '\'';
}

const Kind kKinds[] = {
    {"blanks", SkipBlanks, Blank, ' '},
    {"digits", SkipDigits, Digit, '7'},
    {"identifier", SkipAsciiIdent, AsciiIdent, 'q'},
    {"hexadecimal", SkipHexDigits, Hex, 'c'},
    {"string piece", FindStringStop, StringByte, 'x'},
    {"quoted run", FindUnquoted, QuotedByte, 'y'},
};

TEST(Scan, EveryByteEndsARunOrNotWhereverItStands) {
    for (const Kind& kind : kKinds) {
        for (int byte = 0; byte < 256; ++byte) {
            const auto c = static_cast<unsigned char>(byte);
            // Runs of 0 to 40 bytes, then c, then either the end of the text or 40 more run bytes.
            for (std::size_t length = 0; length <= 40; ++length) {
                for (const std::size_t after : {std::size_t{0}, std::size_t{40}}) {
                    std::string text(length, kind.filler);
                    text.push_back(static_cast<char>(c));
                    text.append(after, kind.filler);
                    const char* begin = text.data();
                    const char* end = begin + text.size();
                    const std::size_t expected = kind.inRun(c) ? text.size() : length;
                    EXPECT_EQ(static_cast<std::size_t>(kind.search(begin, end) - begin), expected)
                        << kind.name << ": byte " << byte << " after " << length << ", " << after << " after";
                }
            }
        }
    }
}

TEST(Scan, NothingBeyondTheEndIsRead) {
    // The bytes past the end would go on with the run; the search stops at the end given.
    for (const Kind& kind : kKinds) {
        const std::string text(64, kind.filler);
        for (std::size_t length = 0; length <= 40; ++length) {
            EXPECT_EQ(static_cast<std::size_t>(kind.search(text.data(), text.data() + length) - text.data()),
                      length)
                << kind.name << " " << length;
        }
    }
}

TEST(Scan, HexValues) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<char>(byte);
        const char* digits = "0123456789abcdef";
        const char* at = std::strchr(digits, std::tolower(byte));
        const int expected = byte != 0 && at != nullptr ? static_cast<int>(at - digits) : -1;
        EXPECT_EQ(kHexValue[static_cast<unsigned char>(c)], expected) << byte;
    }
}

}  // namespace
}  // namespace rtl::objstream::scan
