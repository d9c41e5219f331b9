// The x87 80-bit extended-precision float as stored in files: a 64-bit significand with an explicit
// integer bit in bytes 0 to 7 (little-endian), then the 15-bit exponent (bias 16383) and the sign
// bit in bytes 8 and 9.
//
// Conversions from double are exact for every double (subnormals, infinities and NaNs included);
// conversions to double round to nearest, ties to even. Plain functions; any thread.
#pragma once

#include <array>
#include <cstdint>

namespace rtl {

using Extended80 = std::array<std::uint8_t, 10>;

[[nodiscard]] Extended80 DoubleToExtended(double value);
[[nodiscard]] double ExtendedToDouble(const Extended80& value);

// The same through the compiler's long double where that is the x87 type (x86), else via double.
[[nodiscard]] Extended80 LongDoubleToExtended(long double value);
[[nodiscard]] long double ExtendedToLongDouble(const Extended80& value);

}  // namespace rtl
