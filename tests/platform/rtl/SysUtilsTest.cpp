#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/Errors.h"

namespace rtl {
namespace {

TEST(SysUtils, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(Trim(" \t\r\n abc \x01\x1f "), "abc");
    EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(TrimRight("  a b  "), "  a b");
    EXPECT_EQ(Trim("\x7f"), "\x7f");  // DEL is no blank
}

TEST(SysUtils, CaseMappingAndComparisonPerCodePoint) {
    EXPECT_EQ(AnsiUpperCase("straße čšž"), "STRAßE ČŠŽ");
    EXPECT_TRUE(AnsiSameText("Čaša", "čAŠA"));
    EXPECT_FALSE(AnsiSameText("a", "ab"));
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
    // Bytes that are no UTF-8 pass through and compare as themselves.
    EXPECT_EQ(AnsiUpperCase("a\xE9z"), "A\xE9Z");
    EXPECT_FALSE(AnsiSameText("\xE9", "\xC9"));
    EXPECT_EQ(UpperCase("čabc"), "čABC");
}

TEST(SysUtils, IntegerConversions) {
    EXPECT_EQ(StrToInt(" 42 "), 42);
    EXPECT_EQ(StrToInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_THROW((void)StrToInt("2147483648"), EConvertError);
    EXPECT_THROW((void)StrToInt("12a"), EConvertError);
    EXPECT_THROW((void)StrToInt(""), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 7), 7);
    try {
        (void)StrToInt("abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(SysUtils, FloatTextUsesTheDecimalSeparatorAndReadsBackExactly) {
    const char saved = FormatSettings.DecimalSeparator;
    FormatSettings.DecimalSeparator = '.';
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(-2.5e-7), "-2.5E-7");
    EXPECT_EQ(FloatToStr(45000.25), "45000.25");
    EXPECT_EQ(StrToFloat("45000.25"), 45000.25);
    EXPECT_THROW((void)StrToFloat("1,5"), EConvertError);
    FormatSettings.DecimalSeparator = ',';
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_THROW((void)StrToFloat("1.5"), EConvertError);
    FormatSettings.DecimalSeparator = saved;
}

TEST(SysUtils, FileNamePieces) {
    EXPECT_EQ(ExtractFileName("/a/b/c.vav"), "c.vav");
    EXPECT_EQ(ExtractFileName("C:\\dir\\x#y.vav"), "x#y.vav");
    EXPECT_EQ(ExtractFilePath("/a/b/c.vav"), "/a/b/");
    EXPECT_EQ(ExtractFileExt("a.b/c.VAV"), ".VAV");
    EXPECT_EQ(ExtractFileExt("a.b/c"), "");
    EXPECT_EQ(ChangeFileExt("/x/r.vav", ".rtm"), "/x/r.rtm");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
    EXPECT_EQ(ExpandFileName("/a/./b/../c"), "/a/c");
}

}  // namespace
}  // namespace rtl
