#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/DateUtils.h"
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

TEST(DateUtils, EncodeDecodeRoundTripAndEpoch) {
    EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_EQ(EncodeDateTime({1900, 1, 1, 12, 0, 0, 0}), 2.5);
    EXPECT_EQ(EncodeDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
    const DateTimeParts p = DecodeDateTime(EncodeDateTime({2026, 12, 22, 13, 45, 59, 0}));
    EXPECT_EQ(p.year, 2026);
    EXPECT_EQ(p.month, 12);
    EXPECT_EQ(p.day, 22);
    EXPECT_EQ(p.hour, 13);
    EXPECT_EQ(p.minute, 45);
    EXPECT_EQ(p.second, 59);
    EXPECT_THROW((void)EncodeDateTime({2025, 2, 29, 0, 0, 0, 0}), EConvertError);
    const TDateTime v = EncodeDateTime({2024, 2, 29, 23, 59, 58, 0});
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(v)), v);
}

}  // namespace
}  // namespace rtl
