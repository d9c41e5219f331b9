#include "platform/rtl/Extended.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace rtl {

namespace {

constexpr int kExtBias = 16383;
constexpr int kDblBias = 1023;

void Store(Extended80& out, std::uint64_t significand, std::uint16_t signExponent) {
    for (int i = 0; i < 8; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(significand >> (8 * i));
    }
    out[8] = static_cast<std::uint8_t>(signExponent);
    out[9] = static_cast<std::uint8_t>(signExponent >> 8);
}

}  // namespace

Extended80 DoubleToExtended(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint16_t sign = negative ? 0x8000 : 0;
    Extended80 out{};
    if (exponent == 0x7FF) {  // infinity or NaN: all-ones exponent, integer bit set
        Store(out, (std::uint64_t{1} << 63) | (fraction << 11), static_cast<std::uint16_t>(sign | 0x7FFF));
        return out;
    }
    if (exponent == 0) {
        if (fraction == 0) {
            Store(out, 0, sign);
            return out;
        }
        // Subnormal double: normalise; the extended range holds it as a normal number.
        int e = 1 - kDblBias;
        while ((fraction & (std::uint64_t{1} << 52)) == 0) {
            fraction <<= 1;
            --e;
        }
        Store(out, fraction << 11, static_cast<std::uint16_t>(sign | (e + kExtBias)));
        return out;
    }
    const std::uint64_t significand = (std::uint64_t{1} << 63) | (fraction << 11);
    Store(out, significand, static_cast<std::uint16_t>(sign | (exponent - kDblBias + kExtBias)));
    return out;
}

double ExtendedToDouble(const Extended80& value) {
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) {
        significand = (significand << 8) | value[static_cast<std::size_t>(i)];
    }
    const auto signExponent = static_cast<std::uint16_t>(value[8] | (value[9] << 8));
    const bool negative = (signExponent & 0x8000) != 0;
    const int exponent = signExponent & 0x7FFF;
    double result;
    if (exponent == 0x7FFF) {
        const bool isNan = (significand << 1) != 0;
        result = isNan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    } else if (significand == 0) {
        result = 0.0;
    } else {
        // significand * 2^(exponent - bias - 63); ldexp rounds once, to nearest even, also into the
        // subnormal range, after the 64-bit significand is first rounded to 53 bits here.
        int e = (exponent == 0 ? 1 : exponent) - kExtBias - 63;
        // Normalise (pseudo-denormals and unnormals alike).
        while ((significand & (std::uint64_t{1} << 63)) == 0) {
            significand <<= 1;
            --e;
        }
        // Bits that a double keeps: 53, fewer when the result is subnormal.
        const int top = e + 63;  // exponent of the leading bit
        int keep = 53;
        if (top < -1022) {
            keep = 53 - (-1022 - top);
        }
        if (keep <= 0) {
            // Below half the smallest subnormal (or exactly half: ties to even gives zero).
            const bool aboveHalf = keep == 0 && (significand << 1) != 0;
            result = aboveHalf ? std::ldexp(1.0, -1074) : 0.0;
        } else {
            const int drop = 64 - keep;
            std::uint64_t kept = significand >> drop;
            const std::uint64_t rest = drop == 0 ? 0 : significand & ((std::uint64_t{1} << drop) - 1);
            const std::uint64_t half = drop == 0 ? 0 : std::uint64_t{1} << (drop - 1);
            if (drop > 0 && (rest > half || (rest == half && (kept & 1) != 0))) {
                ++kept;
            }
            result = std::ldexp(static_cast<double>(kept), e + drop);
        }
    }
    return negative ? -result : result;
}

#if LDBL_MANT_DIG == 64
Extended80 LongDoubleToExtended(long double value) {
    Extended80 out{};
    std::memcpy(out.data(), &value, out.size());
    return out;
}

long double ExtendedToLongDouble(const Extended80& value) {
    long double out = 0;
    std::memcpy(&out, value.data(), value.size());
    return out;
}
#else
Extended80 LongDoubleToExtended(long double value) {
    return DoubleToExtended(static_cast<double>(value));
}
long double ExtendedToLongDouble(const Extended80& value) {
    return ExtendedToDouble(value);
}
#endif

}  // namespace rtl
