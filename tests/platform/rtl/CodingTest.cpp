/*
 * Checks that integers are stored lowest byte first and read back unchanged, and that doubles
 * survive the trip through their 64-bit patterns. The Put calls append to one string, so the
 * offsets 0, 2 and 6 used for decoding follow from the widths written before them.
 */
#include "platform/rtl/Coding.h"

#include <gtest/gtest.h>

#include <string>

namespace rtl {
namespace {

TEST(Coding, FixedWidthIntegersAreLittleEndian) {
    std::string out;
    PutFixed16(out, 0xBEEF);
    PutFixed32(out, 0x12345678u);
    PutFixed64(out, 0x0102030405060708ull);
    EXPECT_EQ(out, std::string("\xEF\xBE"
                               "\x78\x56\x34\x12"
                               "\x08\x07\x06\x05\x04\x03\x02\x01",
                               14));
    EXPECT_EQ(DecodeFixed16(out.data()), 0xBEEF);
    EXPECT_EQ(DecodeFixed32(out.data() + 2), 0x12345678u);
    EXPECT_EQ(DecodeFixed64(out.data() + 6), 0x0102030405060708ull);
    // Bytes of 0x80 and above do not sign-extend into the higher ones.
    const char high[8] = {'\xFF', '\xFE', '\x80', '\x81', '\x90', '\xA0', '\xB0', '\xC0'};
    EXPECT_EQ(DecodeFixed16(high), 0xFEFFu);
    EXPECT_EQ(DecodeFixed32(high), 0x8180FEFFu);
    EXPECT_EQ(DecodeFixed64(high), 0xC0B0A0908180FEFFull);
    char buffer[8];
    EncodeFixed64(buffer, DoubleBits(-2.5));
    EXPECT_EQ(BitsToDouble(DecodeFixed64(buffer)), -2.5);
    // Sign 0, biased exponent 1023 (0x3FF) and an empty fraction.
    EXPECT_EQ(DoubleBits(1.0), 0x3FF0000000000000ull);
}

}  // namespace
}  // namespace rtl
