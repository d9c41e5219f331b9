/*
 * Checks UTF-8 decoding, encoding, cutting by characters and conversion to UTF-16 against literal
 * byte strings. The decoding test sets the rule the cutting test relies on: bytes that form no
 * character move the index on by exactly one. The encoding test reads its output back through the
 * decoder, so it is only as strong as the decoding test.
 */
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace rtl {
namespace {

TEST(Utf8, DecodesStrictlyAndStepsOneByteOverWhatIsNoCharacter) {
    struct Case {
        std::string bytes;
        long codePoint;
        std::size_t length;
    } const cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\x80", -1, 1},          // overlong NUL
        {"\xE0\x80\xAF", -1, 1},      // overlong '/'
        {"\xED\xA0\x80", -1, 1},      // surrogate
        {"\xF4\x90\x80\x80", -1, 1},  // above U+10FFFF
        {"\xE2\x82", -1, 1},          // cut short
        {"\x80", -1, 1},              // continuation byte alone
        {"\xC3(", -1, 1},             // no continuation byte
        {"\xFF", -1, 1},
    };
    for (const auto& c : cases) {
        std::size_t i = 0;
        EXPECT_EQ(DecodeUtf8(c.bytes, i), c.codePoint) << c.bytes;
        EXPECT_EQ(i, c.length) << c.bytes;
        // Each case holds exactly one character or none, so validity of the whole string equals
        // success of this one decode.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.codePoint >= 0) << c.bytes;
    }
}

TEST(Utf8, EncodingReadsBack) {
    // The values sit on both sides of each length change: 0x7F is the last of one byte, 0x80 the
    // first of two, and so on.
    for (const long cp : {0x00L, 0x7FL, 0x80L, 0x7FFL, 0x800L, 0xFFFFL, 0x10000L, 0x10FFFFL}) {
        std::string bytes;
        EncodeUtf8(cp, bytes);
        std::size_t i = 0;
        EXPECT_EQ(DecodeUtf8(bytes, i), cp);
        EXPECT_EQ(i, bytes.size());
    }
}

TEST(Utf8, CountingAndCuttingByCharacters) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    EXPECT_EQ(Utf8CharCount(text), 5u);
    // 1 + 2 + 3 bytes for a, é and €.
    EXPECT_EQ(Utf8PrefixBytes(text, 3), 6u);
    EXPECT_EQ(Utf8PrefixBytes(text, 99), text.size());
    EXPECT_EQ(LeftChars(text, 4), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(LeftChars(text, 2), "a\xC3\xA9");
    EXPECT_EQ(LeftChars("abc", 5), "abc");
    // Text that is no UTF-8 is cut by bytes; each stray byte counts as one character.
    EXPECT_EQ(LeftChars("\xE9t\xE9 long", 3), "\xE9t\xE9");
    EXPECT_EQ(Utf8CharCount("\xE9t\xC3\xA9"), 3u);
}

TEST(Utf8, Utf16UnitsWithSurrogatePairs) {
    std::u16string units;
    AppendUtf16('A', units);
    AppendUtf16(0x20AC, units);
    AppendUtf16(0x1F600, units);
    EXPECT_EQ(units, u"A\u20AC\U0001F600");
    // Two units for A and €, plus a surrogate pair for U+1F600.
    EXPECT_EQ(units.size(), 4u);
}

}  // namespace
}  // namespace rtl
