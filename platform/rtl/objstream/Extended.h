// The 80-bit extended float, as streamed components and exchange files store it, and its exact
// conversions.
//
// TExtended holds the ten bytes of an x87 extended value as fields: a 64-bit significand with an
// explicit integer bit (bytes 0 to 7, little-endian), then the 15-bit exponent (bias 16383) and the
// sign bit (bytes 8 and 9). Widening from single and double is exact for every value (subnormals,
// infinities and NaNs included); narrowing to double rounds to nearest, ties to even.
// DecimalToExtended rounds a decimal number to the nearest extended value (ties to even, denormals
// included); ExtendedToShortest finds the shortest decimal that reads back to the same ten bytes.
// Both are exact for every input: a fast path on the x87 `long double` is taken only where one
// correctly rounded operation on exact operands gives the answer, everything else goes through
// big-integer arithmetic. Pure functions, safe on any thread; they raise nothing (range problems
// are reported by the result).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl::objstream {

struct TExtended {
    std::uint64_t significand = 0;   // bit 63 is the explicit integer bit
    std::uint16_t signExponent = 0;  // bit 15 sign, bits 0-14 exponent biased by 16383

    [[nodiscard]] bool Negative() const { return (signExponent & 0x8000) != 0; }
    [[nodiscard]] int Exponent() const { return signExponent & 0x7FFF; }
    // Zero, a normal number (integer bit set) or a true denormal (exponent 0, integer bit clear):
    // the values that have a decimal form reading back to the same bytes.
    [[nodiscard]] bool HasDecimalForm() const;
    friend bool operator==(const TExtended&, const TExtended&) = default;
};

// The ten bytes as files hold them.
inline constexpr int kExtendedBytes = 10;
void StoreExtended(const TExtended& value, char* out);
[[nodiscard]] TExtended LoadExtended(const char* in);

// Widening of the IEEE single and double formats; exact.
[[nodiscard]] TExtended ExtendedFromSingle(std::uint32_t bits);
[[nodiscard]] TExtended ExtendedFromDouble(double value);
// Narrowing to double, rounded to nearest, ties to even (into the subnormal range too); infinities
// stay infinite and NaNs stay NaN. Unnormals and pseudo-denormals are read by their value.
[[nodiscard]] double ExtendedToDouble(const TExtended& value);
// The compiler's long double where that is the x87 type (x86): exact both ways; elsewhere the
// conversions go through double.
[[nodiscard]] TExtended ExtendedFromLongDouble(long double value);
[[nodiscard]] long double ExtendedToLongDouble(const TExtended& value);

enum class TDecimalResult { Ok, Overflow };

// digits: the mantissa digits without sign or point ('0'-'9' only, at most a few hundred);
// exponent10: the power of ten to apply to them as one integer. Overflow answers when the value
// is beyond the largest finite extended value after rounding.
[[nodiscard]] TDecimalResult DecimalToExtended(bool negative, std::string_view digits,
                                               std::int64_t exponent10, TExtended& result);

// The shortest decimal that reads back to value: significant digits without leading or trailing
// zeros ("0" for zero) and the exponent such that value = 0.DIGITS x 10^pointPosition.
struct TShortestDecimal {
    bool negative = false;
    std::string digits;
    int pointPosition = 0;
};
// value must have a decimal form (HasDecimalForm).
[[nodiscard]] TShortestDecimal ExtendedToShortest(const TExtended& value);

// The shortest decimal as text: plain digits where the point falls within 18 places of the first
// digit and no more than three zeros follow the point, otherwise one digit, a point and an
// exponent ("1.5E-5", "1E20"). A whole number keeps ".0" ("100.0", "-0.0") so that the text reads
// back as a float, not as an integer. '.' is the decimal point whatever the process's settings.
void AppendShortestText(const TExtended& value, std::string& out);

}  // namespace rtl::objstream
