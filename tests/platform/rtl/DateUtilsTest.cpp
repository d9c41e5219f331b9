/*
 * Pins date-times, counted in days from 30 December 1899, to known numbers and checks that
 * encoding and decoding, formatting and parsing undo each other. Many later expectations are
 * themselves built with EncodeDateTime, so a fault there shows up in several tests; the first two,
 * which compare it with literals, are the ones to look at first.
 */
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {
namespace {

TEST(DateUtils, EncodeDecodeRoundTripAndEpoch) {
    EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_EQ(EncodeDateTime({1900, 1, 1, 12, 0, 0, 0}), 2.5);
    // The 29th is day -1 and six hours are a quarter day, which is subtracted: -1 - 0.25. Before
    // the epoch the fraction's size, not its sign, is the time of day.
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

TEST(DateUtils, CalendarEdgesHaveTheirKnownDayNumbers) {
    // 1 January 1900 is day 2, and 31 days of January and 28 of February bring 1 March to 61,
    // since 1900 was no leap year. 1600 and 2000 divide by 400 and do have a 29 February.
    struct Case {
        DateTimeParts date;
        TDateTime days;
    } const cases[] = {
        {{1, 1, 1}, -693593},  {{9999, 12, 31}, 2958465}, {{1900, 3, 1}, 61},  {{2000, 2, 29}, 36585},
        {{1970, 1, 1}, 25569}, {{1600, 2, 29}, -109512},  {{1899, 12, 31}, 1}, {{2100, 3, 1}, 73110},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDateTime(c.date), c.days) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        const DateTimeParts back = DecodeDateTime(c.days);
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.month, c.date.month);
        EXPECT_EQ(back.day, c.date.day);
    }
    // Years run from 1 to 9999, and a day or month that does not exist raises instead of rolling
    // over into the next one.
    for (const DateTimeParts bad :
         {DateTimeParts{1900, 2, 29}, DateTimeParts{2023, 4, 31}, DateTimeParts{0, 1, 1},
          DateTimeParts{10000, 1, 1}, DateTimeParts{2024, 13, 1}}) {
        EXPECT_THROW((void)EncodeDateTime(bad), EConvertError)
            << bad.year << "-" << bad.month << "-" << bad.day;
    }
    // Every day of the calendar's years decodes to the date that encodes back to it; before the
    // epoch the time of day counts away from zero too.
    for (TDateTime day = -693593; day <= 2958465; day += 97) {
        // Day -1 becomes -1.75, which is 18:00 on 29 December 1899; adding 0.75 there would give
        // -0.25, another day and hour.
        const DateTimeParts p = DecodeDateTime(day < 0 ? day - 0.75 : day + 0.75);
        EXPECT_EQ(p.hour, 18);
        ASSERT_EQ(EncodeDateTime({p.year, p.month, p.day}), day) << day;
    }
}

TEST(DateUtils, TextInAGivenPatternReadsBack) {
    const TDateTime v = EncodeDateTime({2024, 3, 15, 9, 5, 7, 0});
    EXPECT_EQ(FormatDateTime("%d.%m.%Y %H:%M:%S", v), "15.03.2024 09:05:07");
    EXPECT_EQ(FormatDateTime("%Y-%m-%d", 0), "1899-12-30");
    TDateTime back = 0;
    ASSERT_TRUE(TryParseDateTime("  15.03.2024   09:05:07 ", "%d.%m.%Y", "%H:%M:%S", back));
    EXPECT_DOUBLE_EQ(back, v);
    ASSERT_TRUE(TryParseDateTime("15.03.2024", "%d.%m.%Y", "%H:%M:%S", back));  // the time may be left out
    EXPECT_DOUBLE_EQ(back, EncodeDateTime({2024, 3, 15}));
    // Fitting the pattern is not enough: 31 April and 25 o'clock are refused, as is text left over
    // after the time.
    for (const char* bad : {"", "15.03.2024 x", "31.04.2024", "15.03.2024 25:00:00", "2024-03-15"}) {
        EXPECT_FALSE(TryParseDateTime(bad, "%d.%m.%Y", "%H:%M:%S", back)) << bad;
    }
}

TEST(DateUtils, PatternsThatReadBackWhatTheyWrite) {
    // Two-digit years would lose the century, so %y becomes %Y, and %D is spelled out because it
    // contains one. In "%%y" the percent sign is escaped and the y is plain text, so it stays.
    EXPECT_EQ(FullYearDateFormat("%d/%m/%y"), "%d/%m/%Y");
    EXPECT_EQ(FullYearDateFormat("%D"), "%m/%d/%Y");
    EXPECT_EQ(FullYearDateFormat("%e. %B %Y %%y"), "%e. %B %Y %%y");
    EXPECT_EQ(TimeFormatWithSeconds("%I:%M:%S %p"), "%I:%M:%S %p");
    EXPECT_EQ(TimeFormatWithSeconds("%T"), "%T");
    // Seconds are added only where the pattern has none; %T already includes them.
    EXPECT_EQ(TimeFormatWithSeconds("%H:%M"), "%H:%M:%S");
}

TEST(DateUtils, IsoTextReadsBackWhatDateTimeToIsoWrites) {
    const TDateTime v = EncodeDateTime({2026, 1, 2, 3, 4, 5, 678});
    EXPECT_EQ(DateTimeToISO(v), "2026-01-02T03:04:05.678");
    EXPECT_EQ(ISOToDateTime(DateTimeToISO(v)), v);
    // Digits after the point are a fraction, so ".5" is 500 ms, and ".9999" is cut to 999 ms, not
    // carried into the next second. The zone suffixes "+02" and "Z" are accepted but do not shift
    // the time. An hour needs its minutes; missing seconds count as 0.
    const struct {
        const char* text;
        std::optional<TDateTime> value;
    } cases[] = {
        {"2026-01-02", EncodeDateTime({2026, 1, 2})},
        {"2026-01-02 03:04", EncodeDateTime({2026, 1, 2, 3, 4, 0, 0})},
        {"2026-01-02T03:04:05", EncodeDateTime({2026, 1, 2, 3, 4, 5, 0})},
        {"2026-01-02 03:04:05.5+02", EncodeDateTime({2026, 1, 2, 3, 4, 5, 500})},
        {"2026-01-02 03:04:05.9999Z", EncodeDateTime({2026, 1, 2, 3, 4, 5, 999})},
        {"2026-1-02", std::nullopt},
        {"2026-02-30", std::nullopt},
        {"2026-01-02x03:04", std::nullopt},
        {"2026-01-02T03", std::nullopt},
        {"2026-01-02 03:04:05 junk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ISOToDateTime(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace rtl
