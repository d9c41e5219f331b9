// Exactness of the extended float conversions, checked against the C library's correctly rounded
// long double conversions on x86-64 and against known bit patterns.
#include "platform/rtl/objstream/Extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace rtl::objstream {
namespace {

// The value is digits times 10^exponent10. A result other than Ok is recorded as a failure with
// its input, but the test goes on with v as it then stands.
TExtended Parse(const std::string& digits, std::int64_t exponent10, bool negative = false) {
    TExtended v;
    EXPECT_EQ(DecimalToExtended(negative, digits, exponent10, v), TDecimalResult::Ok)
        << digits << "E" << exponent10;
    return v;
}

// Comparing this text compares bits, so -0 differs from 0 and a failure prints readably. Bytes
// stand in memory order: eight of significand, low byte first, then two of sign and exponent.
std::string Hex(const TExtended& v) {
    char b[kExtendedBytes];
    StoreExtended(v, b);
    std::string s;
    char buf[4];
    for (const char c : b) {
        // Without the cast a negative char would be sign-extended and print as FFFFFFxx.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
        s += buf;
    }
    return s;
}

// On x86-64 a long double takes 16 bytes, but only the first ten carry the value. The padding
// never reaches Hex, so its content cannot upset a comparison.
TExtended FromLongDouble(long double x) {
    char b[sizeof(long double)] = {};
    std::memcpy(b, &x, sizeof x);
    return LoadExtended(b);
}

// Splits decimal text such as "-1.25E-3" into sign, digits and power of ten.
TExtended ParseText(const std::string& text) {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
    std::size_t i = 0;
    if (text[i] == '-') {
        negative = true;
        ++i;
    }
    bool afterPoint = false;
    for (; i < text.size() && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
            continue;
        }
        digits += text[i];
        // Each digit behind the point lowers the power by one: "-1.25E-3" gives digits 125 and -2,
        // and the written exponent then makes it -5.
        if (afterPoint) {
            --exponent;
        }
    }
    // The loop stopped either at the E or at the end of the text; in the latter case there is no
    // exponent to add.
    if (i < text.size()) {
        exponent += std::stoll(text.substr(i + 1));
    }
    return Parse(digits, exponent, negative);
}

TEST(ExtendedFloat, KnownBitPatterns) {
    struct Case {
        const char* text;
        const char* hex;
    } const cases[] = {
        {"1.5", "00000000000000C0FF3F"},
        {"0.1", "CDCCCCCCCCCCCCCCFB3F"},
        {"-2.25", "000000000000009000C0"},
        {"1E10", "0000000000F902952040"},
        {"0", "00000000000000000000"},
        {"-0", "00000000000000000080"},
        {"18446744073709551617.0", "00000000000000803F40"},       // exact tie between 2^64 and its successor
        {"1.18973149535723176502E4932", "FFFFFFFFFFFFFFFFFE7F"},  // largest finite
        {"2E-4951", "01000000000000000000"},                      // smallest denormal
        {"1E-4951", "00000000000000000000"},                      // below half of it
        {"3.64519953188247460253E-4951", "01000000000000000000"},
    };
    for (const auto& c : cases) {
        // For example, -2.25 is 1.125 times 2: significand 0x9000000000000000, exponent 0x4000,
        // and with the sign bit 0xC000, which is stored as 00C0 at the end.
        EXPECT_EQ(Hex(ParseText(c.text)), c.hex) << c.text;
    }
}

TEST(ExtendedFloat, OverflowIsReported) {
    TExtended v;
    // The largest finite value is about 1.19E4932, so 2E4932 is just too big. Zero stays zero
    // whatever its exponent and must not be reported.
    EXPECT_EQ(DecimalToExtended(false, "2", 4932, v), TDecimalResult::Overflow);
    EXPECT_EQ(DecimalToExtended(false, "1", 4933, v), TDecimalResult::Overflow);
    EXPECT_EQ(DecimalToExtended(true, "1", 100000, v), TDecimalResult::Overflow);
    EXPECT_EQ(DecimalToExtended(false, "0", 100000, v), TDecimalResult::Ok);
}

TEST(ExtendedFloat, ParsingMatchesCorrectlyRoundedStrtold) {
    // A fixed seed makes a failure repeatable.
    std::mt19937_64 random(12345);
    for (int i = 0; i < 3000; ++i) {
        // Up to 25 digits with exponents over the whole range, denormals included.
        const int length = 1 + static_cast<int>(random() % 25);
        std::string digits;
        for (int d = 0; d < length; ++d) {
            digits += static_cast<char>('0' + random() % 10);
        }
        // Gives -4970 to 4929. With 25 digits in front the value can reach about 1E4954, beyond
        // the format.
        const int exponent = static_cast<int>(random() % 9900) - 4970;
        const std::string text = digits + "E" + std::to_string(exponent);
        const long double expected = std::strtold(text.c_str(), nullptr);
        // On overflow strtold returns infinity. Parse would count the Overflow result as a
        // failure, so such inputs are passed over here; OverflowIsReported covers that side.
        if (expected > 1.18973149535723176502E4932L) {
            continue;
        }
        EXPECT_EQ(Hex(Parse(digits, exponent)), Hex(FromLongDouble(expected))) << text;
    }
}

TEST(ExtendedFloat, ParsingNearOneMatchesStrtold) {
    // The range templates use, where the x87 fast path answers: it must agree with exact rounding.
    std::mt19937_64 random(99);
    for (int i = 0; i < 20000; ++i) {
        // The modulus is 10^19, which is below 2^64, so the digits always fit a 64-bit integer.
        std::string digits = std::to_string(random() % 10000000000000000000ull);
        const int exponent = static_cast<int>(random() % 60) - 30;
        const std::string text = digits + "E" + std::to_string(exponent);
        EXPECT_EQ(Hex(Parse(digits, exponent)), Hex(FromLongDouble(std::strtold(text.c_str(), nullptr))))
            << text;
    }
}

TEST(ExtendedFloat, ShortestReadsBackAndIsShortest) {
    std::mt19937_64 random(777);
    auto check = [](const TExtended& v) {
        const TShortestDecimal d = ExtendedToShortest(v);
        // pointPosition counts from the front of the digits, while Parse wants the power of the
        // last one. For 0.75 the digits are 75 and the point position is 0, so the power is 0 - 2
        // = -2.
        EXPECT_EQ(
            Hex(Parse(d.digits, d.pointPosition - static_cast<std::int64_t>(d.digits.size()), d.negative)),
            Hex(v));
        // One digit fewer, correctly rounded by the C library, must not read back.
        if (d.digits.size() > 1) {
            long double x = 0;
            char b[sizeof x] = {};
            StoreExtended(v, b);
            // Only the ten value bytes are copied; the padding of x keeps what the initialisation
            // gave it.
            std::memcpy(&x, b, kExtendedBytes);
            char shorter[64];
            // %Le prints one digit before the point and the precision counts those after it, so
            // size - 2 yields size - 1 significant digits.
            std::snprintf(shorter, sizeof shorter, "%.*Le", static_cast<int>(d.digits.size()) - 2, x);
            EXPECT_NE(Hex(FromLongDouble(std::strtold(shorter, nullptr))), Hex(v)) << shorter;
        }
        // 21 significant digits are enough to tell apart any two values with a 64-bit significand.
        EXPECT_LE(d.digits.size(), 21u);
    };
    for (int i = 0; i < 3000; ++i) {
        TExtended v;
        // The format stores its integer bit explicitly; a normal number must have bit 63 set.
        v.significand = random() | (std::uint64_t{1} << 63);
        // The exponent runs from 1 to 0x7FFE, which leaves out denormals (0) and infinities and
        // NaNs (0x7FFF). Every other value is negative.
        v.signExponent = static_cast<std::uint16_t>(1 + random() % 0x7FFE) | (i % 2 == 0 ? 0x8000 : 0);
        check(v);
    }
    // Short decimals, as templates hold them, and the edges of the range.
    for (int i = 0; i < 5000; ++i) {
        check(ParseText(std::to_string(random() % 100000) + "E" +
                        std::to_string(static_cast<int>(random() % 40) - 20)));
    }
    check(TExtended{1, 0});                                  // smallest denormal
    check(TExtended{(std::uint64_t{1} << 63) - 1, 0});       // largest denormal
    check(TExtended{std::uint64_t{1} << 63, 1});             // smallest normal
    check(TExtended{~std::uint64_t{0}, 0x7FFE});             // largest finite
    check(TExtended{std::uint64_t{1} << 63, 0x3FFF + 200});  // a power of two: closer lower neighbour
}

TEST(ExtendedFloat, TextForm) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"0.75", "0.75"},         {"1.5", "1.5"},
        {"100", "100.0"},         {"-0", "-0.0"},
        {"0.0001", "0.0001"},     {"0.00001", "1E-5"},
        {"1.5E-7", "1.5E-7"},     {"1E17", "100000000000000000.0"},
        {"1E18", "1E18"},         {"0.1", "0.1"},
        {"-39083.5", "-39083.5"}, {"123456.789", "123456.789"},
        {"1.25E300", "1.25E300"},
    };
    // The cases mark where the notation changes: 0.0001 and 1E17 are still written out, 0.00001
    // and 1E18 take an exponent. Written-out values keep at least one decimal, so 100 becomes
    // 100.0 and cannot be mistaken for an integer.
    for (const auto& c : cases) {
        std::string text;
        AppendShortestText(ParseText(c.in), text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(ExtendedFloat, WideningFromSingleAndDouble) {
    EXPECT_EQ(Hex(ExtendedFromSingle(0x3FC00000)), "00000000000000C0FF3F");  // 1.5f
    EXPECT_EQ(Hex(ExtendedFromDouble(1.5)), "00000000000000C0FF3F");
    // Bit pattern 1 is the smallest denormal single, 2^-149 or about 1.4E-45. The 40 digits with
    // power -84 describe it far more closely than 64 bits can hold.
    EXPECT_EQ(Hex(ExtendedFromSingle(1)), Hex(Parse("1401298464324817070923729583289916131280", -84)));
    // The smallest denormal double is an ordinary normal number in the wider format, so widening
    // has to shift its significand up and adjust the exponent.
    EXPECT_EQ(Hex(ExtendedFromDouble(std::numeric_limits<double>::denorm_min())),
              Hex(FromLongDouble(std::ldexp(1.0L, -1074))));
}

TEST(ExtendedFloat, EveryKindOfDoubleRoundTripsExactly) {
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -2.5,
                            0.1,
                            45000.123456789,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min() * 12345,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    for (const double d : cases) {
        const TExtended e = ExtendedFromDouble(d);
        const double back = ExtendedToDouble(e);
        // 0.0 == -0.0 holds, so the comparison below would miss a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(d)) << d;
        EXPECT_EQ(back, d) << d;
        EXPECT_EQ(ExtendedToLongDouble(e), static_cast<long double>(d)) << d;
        EXPECT_EQ(ExtendedFromLongDouble(static_cast<long double>(d)), e) << d;
    }
    // NaN is unequal to itself, which keeps it out of the table above.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(ExtendedFromDouble(std::numeric_limits<double>::quiet_NaN()))));
    // 1.0 is significand 0x8000000000000000, exponent 0x3FFF, stored little-endian.
    EXPECT_EQ(Hex(ExtendedFromDouble(1.0)), "0000000000000080FF3F");
    char bytes[kExtendedBytes];
    StoreExtended(ExtendedFromDouble(-2.5), bytes);
    EXPECT_EQ(LoadExtended(bytes), ExtendedFromDouble(-2.5));
}

TEST(ExtendedFloat, NarrowingRoundsToNearestEven) {
    // 1 + 2^-53 is a tie between 1 and the next double: it goes to the even one, 1.
    TExtended tie = ExtendedFromDouble(1.0);
    tie.significand |= std::uint64_t{1} << 10;  // 2^-53 relative to the integer bit at 63
    EXPECT_EQ(ExtendedToDouble(tie), 1.0);
    // A double keeps bits 63 to 11 of the significand. Bit 10 alone is exactly half of the last
    // kept place; with bit 9 added the dropped part is more than half, and the value must round
    // up.
    tie.significand |= std::uint64_t{1} << 9;  // just above the tie
    EXPECT_EQ(ExtendedToDouble(tie), std::nextafter(1.0, 2.0));
}

}  // namespace
}  // namespace rtl::objstream
