/*
 * Converts ten-byte extended values to and from single, double, long double and decimal digits. A
 * decimal being read is trimmed and range-checked, then tried as one long double operation, and
 * what that cannot take goes to a big-integer calculation whose bits RoundToExtended fits to the
 * format. A value being written follows the reverse path: FastShortest proposes digits and reads
 * each proposal back through FastDecimalToExtended, while ExactShortest generates digits from
 * exact fractions when no proposal is accepted. The text layout is applied last, to digits that
 * are already final. The functions share only constants, so no order of calls matters between
 * them.
 */
#include "platform/rtl/objstream/Extended.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/rtl/Coding.h"

namespace rtl::objstream {

namespace {

constexpr int kBias = 16383;
// This exponent field is reserved for infinities and NaNs, so the largest finite value has field
// 0x7FFE and rounding must report overflow on reaching this one.
constexpr int kMaxExponentField = 0x7FFF;
// Scale of the least significant bit of a denormal (and of the smallest normal exponent).
constexpr int kMinLsbExponent = 1 - kBias - 63;  // -16445
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
__extension__ typedef unsigned __int128 u128;  // the compilers we build with all have it

// Unsigned integer of any size, just what the two exact conversions need.
class BigUInt {
  public:
    BigUInt() = default;
    // Splits the value into 32-bit limbs, lowest first. Zero adds no limb, which is the empty form
    // that IsZero and BitLength expect.
    explicit BigUInt(std::uint64_t v) {
        while (v != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }

    [[nodiscard]] bool IsZero() const { return limbs_.empty(); }
    // Position of the highest set bit plus one. 2^32 is held as limbs {0, 1}, giving 32 + 1 = 33.
    // The answer is right only while the top limb is nonzero.
    [[nodiscard]] int BitLength() const {
        if (limbs_.empty()) {
            return 0;
        }
        return static_cast<int>(limbs_.size() - 1) * 32 + std::bit_width(limbs_.back());
    }

    // Multiplies in place and adds, carrying from the lowest limb up. The product of two 32-bit
    // numbers plus a 32-bit carry still fits in 64 bits, so no step can overflow. On an empty
    // number the addend alone becomes the first limb, which is how DigitsToBig starts.
    void MulAdd(std::uint32_t factor, std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (auto& limb : limbs_) {
            const std::uint64_t t = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
        Trim();
    }

    // Multiplies by 10^n for n >= 0, nine powers at a time because 10^9 is the largest power of
    // ten that fits a 32-bit factor. For n = 20 it multiplies twice by 10^9 and then by kSmall[2]
    // = 100.
    void MulPow10(std::int64_t n) {
        for (; n >= 9; n -= 9) {
            MulAdd(1000000000u, 0);
        }
        static constexpr std::uint32_t kSmall[] = {1,      10,      100,      1000,     10000,
                                                   100000, 1000000, 10000000, 100000000};
        MulAdd(kSmall[n], 0);
    }

    // Takes a count of zero or more. A shift by 70 moves the bits by 6 within the limbs, then
    // inserts two zero limbs at the low end.
    void ShiftLeft(std::int64_t bits) {
        if (limbs_.empty() || bits == 0) {
            return;
        }
        const auto whole = static_cast<std::size_t>(bits / 32);
        const int part = static_cast<int>(bits % 32);
        // A shift by whole limbs must skip this part: with part 0 the carry would need a 32-bit
        // shift of a 32-bit limb, which is undefined.
        if (part != 0) {
            std::uint32_t carry = 0;
            for (auto& limb : limbs_) {
                const std::uint32_t next = limb >> (32 - part);
                limb = (limb << part) | carry;
                carry = next;
            }
            if (carry != 0) {
                limbs_.push_back(carry);
            }
        }
        limbs_.insert(limbs_.begin(), whole, 0);
    }

    void ShiftRight1() {
        // Goes upward so that limb i + 1 still has its old low bit when limb i takes it over.
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << 31 : 0;
            limbs_[i] = (limbs_[i] >> 1) | high;
        }
        Trim();
    }

    // Needs no trimming, since a sum is never shorter than its longer operand. A carry out of the
    // top becomes a new limb.
    void Add(const BigUInt& other) {
        if (limbs_.size() < other.limbs_.size()) {
            limbs_.resize(other.limbs_.size(), 0);
        }
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint64_t t =
                std::uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
            limbs_[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }

    // Requires *this >= other.
    void Sub(const BigUInt& other) {
        // Each difference is taken in signed 64 bits; a negative one gets 2^32 added back and
        // borrows 1 from the next limb. The final borrow is dropped, hence the precondition.
        // Trimming matters here because leading limbs often cancel to zero.
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t t =
                std::int64_t{limbs_[i]} - (i < other.limbs_.size() ? other.limbs_[i] : 0) - borrow;
            borrow = t < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(t + (borrow << 32));
        }
        Trim();
    }

    // Returns -1, 0 or 1. Comparing limb counts first is valid only because no number carries zero
    // limbs at its top.
    friend int Compare(const BigUInt& a, const BigUInt& b) {
        if (a.limbs_.size() != b.limbs_.size()) {
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        }
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
            }
        }
        return 0;
    }

    // The highest `count` bits (count <= 96) as a number; sticky tells whether any lower bit is set.
    [[nodiscard]] u128 TopBits(int count, bool& sticky) const {
        // Bits below position drop only feed sticky, and the scan stops at the first one set. When
        // the number has fewer than count bits, drop is negative and the whole number is returned.
        const int drop = BitLength() - count;
        u128 top = 0;
        sticky = false;
        for (int bit = BitLength() - 1; bit >= 0; --bit) {
            const bool set = ((limbs_[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1u) != 0;
            if (bit >= drop) {
                top = (top << 1) | (set ? 1u : 0u);
            } else if (set) {
                sticky = true;
                break;
            }
        }
        return top;
    }

    // Takes the four lowest limbs and ignores higher ones, so the caller checks the bit length
    // first.
    [[nodiscard]] u128 Low128() const {
        u128 v = 0;
        for (std::size_t i = std::min<std::size_t>(limbs_.size(), 4); i-- > 0;) {
            v = (v << 32) | limbs_[i];
        }
        return v;
    }

  private:
    void Trim() {
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }
    // Lowest limb first, with no zero limb at the top; zero is the empty vector. Every operation
    // that can clear the top limb ends in Trim to keep this true.
    std::vector<std::uint32_t> limbs_;
};

// exponentField must lie in 0 to 0x7FFF, because a higher bit would run into the sign.
TExtended Make(bool negative, int exponentField, std::uint64_t significand) {
    return TExtended{significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | exponentField)};
}

// value = q x 2^qExponent, plus something below the last bit of q when sticky; q > 0 with at most
// 67 bits. Rounds to nearest, ties to even, onto the extended grid (denormals included).
TDecimalResult RoundToExtended(bool negative, u128 q, std::int64_t qExponent, bool sticky,
                               TExtended& result) {
    // Number of significant bits in q. The two 64-bit halves are examined separately, and q must
    // not be zero.
    const int length = 128 - (q >> 64 != 0 ? std::countl_zero(static_cast<std::uint64_t>(q >> 64))
                                           : 64 + std::countl_zero(static_cast<std::uint64_t>(q)));
    const std::int64_t e2 = length - 1 + qExponent;
    // The last kept bit normally sits 63 places below the leading one. For tiny values it is held
    // at the denormal grid instead, so fewer bits survive and rounding happens once, at the right
    // place.
    std::int64_t lsb = std::max<std::int64_t>(e2 - 63, kMinLsbExponent);
    const std::int64_t drop = lsb - qExponent;
    u128 significand = 0;
    // With drop <= 0 every bit of q fits and nothing is rounded; sticky is not looked at, so a
    // caller passing it must supply more than 64 bits. When drop exceeds length, the value is
    // below half of the last place and the significand stays zero.
    if (drop <= 0) {
        significand = q << -drop;
    } else if (drop <= length) {
        significand = q >> drop;
        const bool half = ((q >> (drop - 1)) & 1) != 0;
        const bool rest = sticky || (q & ((u128{1} << (drop - 1)) - 1)) != 0;
        // Example with qExponent 0 and drop 2: q = 2^65 + 2 is an exact tie above the even 2^63
        // and stays there, while q = 2^65 + 6 is a tie above the odd 2^63 + 1 and goes up to 2^63
        // + 2. A set sticky turns the first tie into a round up.
        if (half && (rest || (significand & 1) != 0)) {
            ++significand;
        }
    }
    // Rounding up a significand of all ones gives 2^64, which no longer fits 64 bits; halving it
    // and raising the exponent keeps the value.
    if (significand == (u128{1} << 64)) {
        significand >>= 1;
        ++lsb;
    }
    if (significand == 0) {
        result = Make(negative, 0, 0);
        return TDecimalResult::Ok;
    }
    int field = 0;
    // Without the integer bit the value is a denormal and the field stays 0. A denormal that
    // rounds up to 2^63 lands here with lsb = -16445, so f = 1, the smallest normal number. On
    // overflow result is left untouched.
    if (significand >= kIntegerBit) {
        const std::int64_t f = lsb + 63 + kBias;
        if (f >= kMaxExponentField) {
            return TDecimalResult::Overflow;
        }
        field = static_cast<int>(f);
    }
    result = Make(negative, field, static_cast<std::uint64_t>(significand));
    return TDecimalResult::Ok;
}

// Reads nine digits at a time so that value and scale both fit 32 bits. "12345678901" becomes
// 123456789, then that times 100 plus 1. An empty string gives zero.
BigUInt DigitsToBig(std::string_view digits) {
    BigUInt n;
    std::size_t i = 0;
    while (i < digits.size()) {
        const std::size_t chunk = std::min<std::size_t>(9, digits.size() - i);
        std::uint32_t value = 0;
        std::uint32_t scale = 1;
        for (std::size_t j = 0; j < chunk; ++j) {
            value = value * 10 + static_cast<std::uint32_t>(digits[i + j] - '0');
            scale *= 10;
        }
        n.MulAdd(scale, value);
        i += chunk;
    }
    return n;
}

// Handles any digits and exponent by integers alone. digits must hold a nonzero digit, since
// RoundToExtended cannot take q = 0.
TDecimalResult ExactDecimalToExtended(bool negative, std::string_view digits, std::int64_t exponent10,
                                      TExtended& result) {
    BigUInt n = DigitsToBig(digits);
    if (exponent10 >= 0) {
        n.MulPow10(exponent10);
        const int length = n.BitLength();
        // Up to 66 bits the number is passed on whole. A longer one is cut to its top 66 bits,
        // with sticky recording whether the cut lost anything, which is enough to tell a tie from
        // a value just above it.
        if (length <= 66) {
            return RoundToExtended(negative, n.Low128(), 0, false, result);
        }
        bool sticky = false;
        const u128 top = n.TopBits(66, sticky);
        return RoundToExtended(negative, top, length - 66, sticky, result);
    }
    BigUInt denominator(1);
    denominator.MulPow10(-exponent10);
    // Scale so that the quotient has 66 or 67 bits: enough for the 64 kept, a rounding bit and more.
    const std::int64_t shift = 66 + denominator.BitLength() - n.BitLength();
    if (shift >= 0) {
        n.ShiftLeft(shift);
    } else {
        denominator.ShiftLeft(-shift);
    }
    // Binary long division: the divisor starts 66 places up and moves down one place per step,
    // giving one quotient bit each time from bit 66 to bit 0. What is left in n is the remainder,
    // and a nonzero one becomes sticky. For 1E-1, shift is 66 + 4 - 1 = 69 and q is 2^69 / 10
    // rounded down, which has 66 bits.
    denominator.ShiftLeft(66);
    u128 q = 0;
    for (int bit = 66; bit >= 0; --bit) {
        if (Compare(n, denominator) >= 0) {
            n.Sub(denominator);
            q |= u128{1} << bit;
        }
        denominator.ShiftRight1();
    }
    return RoundToExtended(negative, q, -shift, !n.IsZero(), result);
}

// One correctly rounded x87 operation on exact operands gives the exact answer: a significand of
// at most 64 bits times or over a power of ten up to 10^27 (5^27 < 2^64, so it is exact too).
constexpr bool kHaveX87 = std::numeric_limits<long double>::digits == 64 &&
                          std::numeric_limits<long double>::max_exponent == 16384 &&
                          sizeof(long double) >= 10;
constexpr int kFastPow10Max = 27;

// n must lie in 0 to kFastPow10Max; the callers check this before they index the table.
long double FastPow10(int n) {
    static const long double kTable[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                         1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                         1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    return kTable[n];
}

// Returns false, leaving result alone, when the exponent is outside the table or long double is
// not the x87 type. The caller must then use another way.
bool FastDecimalToExtended(bool negative, std::uint64_t mantissa, int exponent10, TExtended& result) {
    if constexpr (!kHaveX87) {
        return false;
    }
    if (exponent10 < -kFastPow10Max || exponent10 > kFastPow10Max) {
        return false;
    }
    long double x = static_cast<long double>(mantissa);
    // Negative powers divide by an exact 10^n. Multiplying by 10^-n would start from an already
    // rounded factor and round a second time.
    x = exponent10 >= 0 ? x * FastPow10(exponent10) : x / FastPow10(-exponent10);
    result = ExtendedFromLongDouble(x);
    if (negative) {
        result.signExponent |= 0x8000;
    }
    return true;
}

// Digits are produced from the last to the first, filling the buffer from its end. The loop body
// runs at least once, so zero gives "0"; the largest 64-bit value needs 20 characters.
std::string DigitsOf(std::uint64_t value) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::string(p, end);
}

// pointPosition needs no change, because digits stand behind the point: 0.150 and 0.15 are the
// same number. One digit is always kept.
void StripTrailingZeros(TShortestDecimal& d) {
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
    }
}

// A candidate from long double arithmetic, checked exactly. c19, the value scaled to 19 digits,
// is within 1.5 of the exact scaled value, and any decimal that reads back lies within 0.55 of
// that (half an ulp is below 2^-64 of the value), so a p-digit decimal can only read back when a
// multiple of 10^(19-p) lies within 3 of c19: every other precision is skipped without a check.
bool FastShortest(const TExtended& v, TShortestDecimal& out) {
    if constexpr (!kHaveX87) {
        return false;
    }
    const TExtended magnitude{v.significand, static_cast<std::uint16_t>(v.Exponent())};
    const long double x = ExtendedToLongDouble(magnitude);
    // Estimates the count of digits before the point from the binary exponent alone, so it can be
    // one too low. For 10 the exponent is 3 and point starts at 1; y is then 1e19, point goes to
    // 2, and the next attempt gives 1e18.
    int point = static_cast<int>(std::floor((v.Exponent() - kBias) * 0.30102999566398120)) + 1;
    long double y = 0;
    for (int attempt = 0;; ++attempt) {
        const int scale = 19 - point;
        // Three attempts are allowed, so a value whose scaled form rounds across a power of ten
        // cannot make point swing back and forth without end.
        if (scale < -kFastPow10Max || scale > kFastPow10Max || attempt == 3) {
            return false;
        }
        y = scale >= 0 ? x * FastPow10(scale) : x / FastPow10(-scale);
        if (y >= 1e19L) {
            ++point;
        } else if (y < 1e18L) {
            --point;
        } else {
            break;
        }
    }
    const auto c19 = static_cast<std::uint64_t>(y + 0.5L);
    // Tests candidate x 10^-scale by reading it back and comparing all bits with the magnitude.
    // The sign is left out of the test and copied from v. out is written only on success.
    auto accept = [&](std::uint64_t candidate, int scale) {
        TExtended back;
        if (candidate == 0 || !FastDecimalToExtended(false, candidate, -scale, back) ||
            !(back == magnitude)) {
            return false;
        }
        out.negative = v.Negative();
        out.digits = DigitsOf(candidate);
        out.pointPosition = static_cast<int>(out.digits.size()) - scale;
        StripTrailingZeros(out);
        return true;
    };
    std::uint64_t unit = 1000000000000000000ull;  // 10^(19-p)
    // Goes from the fewest digits upward and stops at the first success. For 1.5, c19 is 15
    // followed by 17 zeros: one digit leaves a rest of 5 x 10^17 and is skipped, two digits leave
    // 0, and candidate 15 with scale 1 is accepted.
    for (int precision = 1; precision <= 18; ++precision, unit /= 10) {
        const std::uint64_t rest = c19 % unit;
        if (rest > 3 && rest < unit - 3) {
            continue;
        }
        const int scale = precision - point;
        const std::uint64_t low = c19 / unit;
        // low + 1 covers values lying just under a round decimal. If it gains a digit, as 9 + 1 =
        // 10 does, the point is still right because it is computed from the candidate's actual
        // length.
        if (accept(low, scale) || accept(low + 1, scale)) {
            return true;
        }
    }
    const int scale = 19 - point;
    return accept(c19, scale) || accept(c19 - 1, scale) || accept(c19 + 1, scale);
}

// Free-format shortest digits by exact interval arithmetic: r/s is the value, mPlus/s and
// mMinus/s the distances to the rounding boundaries, which are inclusive for an even significand
// because reading rounds ties to even.
TShortestDecimal ExactShortest(const TExtended& v) {
    const std::uint64_t f = v.significand;
    const int field = v.Exponent();
    const std::int64_t e = field == 0 ? kMinLsbExponent : field - kBias - 63;
    // At a power of two the neighbour below is only half as far away as the one above. Field 1 is
    // excepted because the denormals beneath it have the same spacing.
    const bool lowerCloser = f == kIntegerBit && field > 1;
    const bool inclusive = (f & 1) == 0;

    BigUInt r(f);
    BigUInt s(1);
    BigUInt mPlus(1);
    BigUInt mMinus(1);
    // The extra factor of 2 or 4 in r and s keeps the half and quarter distances whole numbers.
    // With extra = 2, mPlus / s is half a unit in the last place and mMinus / s a quarter; with
    // extra = 1 both are half.
    const int extra = lowerCloser ? 2 : 1;
    if (e >= 0) {
        r.ShiftLeft(e + extra);
        s.ShiftLeft(extra);
        mPlus.ShiftLeft(e + extra - 1);
        mMinus.ShiftLeft(e);
    } else {
        r.ShiftLeft(extra);
        s.ShiftLeft(extra - e);
        mPlus.ShiftLeft(extra - 1);
    }
    const int bits = std::bit_width(f) - 1 + static_cast<int>(e);
    // Estimates the decimal exponent from the leading bit's position. The small subtraction keeps
    // floating-point noise from lifting an exact whole number to the next one; the loops below
    // correct a wrong estimate either way.
    int k = static_cast<int>(std::ceil(bits * 0.30102999566398120 - 1e-9));
    if (k >= 0) {
        s.MulPow10(k);
    } else {
        r.MulPow10(-k);
        mPlus.MulPow10(-k);
        mMinus.MulPow10(-k);
    }
    auto highReaches = [&](const BigUInt& scaleTo) {
        BigUInt high = r;
        high.Add(mPlus);
        const int c = Compare(high, scaleTo);
        return inclusive ? c >= 0 : c > 0;
    };
    // Raises k until the upper boundary lies below 10^k, so no generated digit sequence needs a
    // place further left. For 1.0 the estimate is k = 0, the upper boundary is at or past 1, and k
    // becomes 1, meaning 0.1 x 10^1.
    while (highReaches(s)) {
        s.MulAdd(10, 0);
        ++k;
    }
    for (;;) {
        BigUInt tenth = s;  // is the estimate one too high?
        BigUInt high = r;
        high.Add(mPlus);
        high.MulAdd(10, 0);
        const int c = Compare(high, tenth);
        if (inclusive ? c >= 0 : c > 0) {
            break;
        }
        r.MulAdd(10, 0);
        mPlus.MulAdd(10, 0);
        mMinus.MulAdd(10, 0);
        --k;
    }

    TShortestDecimal out;
    out.negative = v.Negative();
    out.pointPosition = k;
    BigUInt high;
    for (;;) {
        r.MulAdd(10, 0);
        mPlus.MulAdd(10, 0);
        mMinus.MulAdd(10, 0);
        int digit = 0;
        // Each round multiplies the remainder and both distances by ten, then counts how often s
        // fits: that count is the next digit, and r keeps the remainder.
        while (Compare(r, s) >= 0) {
            r.Sub(s);
            ++digit;
        }
        // nearLow means the digits so far already read back to the value; nearHigh means they do
        // with the last digit raised by one. Until one holds, more digits are needed, so the first
        // stop gives the shortest form.
        const int low = Compare(r, mMinus);
        const bool nearLow = inclusive ? low <= 0 : low < 0;
        high = r;  // reuses its storage from round to round
        high.Add(mPlus);
        const int hc = Compare(high, s);
        const bool nearHigh = inclusive ? hc >= 0 : hc > 0;
        if (!nearLow && !nearHigh) {
            out.digits.push_back(static_cast<char>('0' + digit));
            continue;
        }
        // When both choices read back, the one closer to the value wins, judged by whether the
        // remainder is at least half of s.
        if (nearLow && nearHigh) {
            BigUInt twice = r;
            twice.ShiftLeft(1);
            if (Compare(twice, s) >= 0) {
                ++digit;
            }
        } else if (nearHigh) {
            ++digit;
        }
        out.digits.push_back(static_cast<char>('0' + digit));
        break;
    }
    // A last digit rounded up to ten carries into the digits before it.
    for (std::size_t i = out.digits.size(); i-- > 0;) {
        if (out.digits[i] <= '9') {
            break;
        }
        out.digits[i] = '0';
        if (i == 0) {
            out.digits.insert(out.digits.begin(), '1');
            ++out.pointPosition;
        } else {
            ++out.digits[i - 1];
        }
    }
    StripTrailingZeros(out);
    return out;
}

}  // namespace

// An exponent of 0 with the integer bit set, or a nonzero exponent without it, still has a numeric
// value, but DecimalToExtended would build different bytes for that value.
bool TExtended::HasDecimalForm() const {
    const bool integerBit = (significand & kIntegerBit) != 0;
    if (Exponent() == kMaxExponentField) {
        return false;
    }
    return Exponent() == 0 ? !integerBit : integerBit;
}

// Writes exactly ten bytes, so out must have room for them; LoadExtended reads the same layout
// back.
void StoreExtended(const TExtended& value, char* out) {
    EncodeFixed64(out, value.significand);
    EncodeFixed16(out + 8, value.signExponent);
}

TExtended LoadExtended(const char* in) {
    return TExtended{DecodeFixed64(in), DecodeFixed16(in + 8)};
}

// Moving the 23 fraction bits up by 40 puts them directly below the integer bit, which the single
// format only implies. 1.0 has exponent 127 and becomes field 16383 with only bit 63 set.
TExtended ExtendedFromSingle(std::uint32_t bits) {
    const bool negative = (bits >> 31) != 0;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    std::uint64_t fraction = bits & 0x7FFFFF;
    if (exponent == 0xFF) {
        return Make(negative, kMaxExponentField, kIntegerBit | (fraction << 40));
    }
    if (exponent == 0) {
        if (fraction == 0) {
            return Make(negative, 0, 0);
        }
        // Every nonzero subnormal becomes a normal number here, since the wider exponent reaches
        // far lower. For bits = 1, shift is 63 and the exponent is -126 - 23 = -149, matching the
        // value 2^-149.
        const int shift = std::countl_zero(fraction);
        return Make(negative, -126 - (shift - 40) + kBias, fraction << shift);
    }
    return Make(negative, exponent - 127 + kBias, kIntegerBit | (fraction << 40));
}

TExtended ExtendedFromDouble(double value) {
    const std::uint64_t bits = DoubleBits(value);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) {
        return Make(negative, kMaxExponentField, kIntegerBit | (fraction << 11));
    }
    if (exponent == 0) {
        if (fraction == 0) {
            return Make(negative, 0, 0);
        }
        // Same normalisation with 52 fraction bits: the smallest subnormal has shift 63 and
        // exponent -1022 - 52 = -1074.
        const int shift = std::countl_zero(fraction);
        return Make(negative, -1022 - (shift - 11) + kBias, fraction << shift);
    }
    return Make(negative, exponent - 1023 + kBias, kIntegerBit | (fraction << 11));
}

double ExtendedToDouble(const TExtended& value) {
    std::uint64_t significand = value.significand;
    const int exponent = value.Exponent();
    double result = 0.0;
    if (exponent == kMaxExponentField) {
        // The integer bit is shifted out because infinity has it set too; any remaining bit marks
        // a NaN. The NaN's payload is not carried over.
        const bool isNan = (significand << 1) != 0;
        result = isNan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    } else if (significand != 0) {
        // significand x 2^(exponent - bias - 63); ldexp is exact once the 64-bit significand is
        // rounded here to the bits a double keeps: 53, fewer when the result is subnormal.
        int e = (exponent == 0 ? 1 : exponent) - kBias - 63;
        const int shift = std::countl_zero(significand);  // pseudo-denormals and unnormals alike
        significand <<= shift;
        e -= shift;
        const int top = e + 63;  // exponent of the leading bit
        // Below 2^-1022 a double loses one bit for each further power of two: a leading bit at
        // 2^-1074 leaves keep = 1, and one at 2^-1075 leaves 0.
        const int keep = top < -1022 ? 53 - (-1022 - top) : 53;
        if (keep <= 0) {
            // Below half the smallest subnormal (or exactly half: ties to even gives zero).
            const bool aboveHalf = keep == 0 && (significand << 1) != 0;
            result = aboveHalf ? std::ldexp(1.0, -1074) : 0.0;
        } else {
            const int drop = 64 - keep;
            std::uint64_t kept = significand >> drop;
            const std::uint64_t rest = significand & ((std::uint64_t{1} << drop) - 1);
            const std::uint64_t half = std::uint64_t{1} << (drop - 1);
            // Rounding up may turn kept into 2^53, which a double still holds exactly, so ldexp
            // moves to the next exponent by itself. A result too large for a double becomes
            // infinity there.
            if (rest > half || (rest == half && (kept & 1) != 0)) {
                ++kept;
            }
            result = std::ldexp(static_cast<double>(kept), e + drop);
        }
    }
    // The sign is applied last so that negative zero and values rounded to zero keep it.
    return value.Negative() ? -result : result;
}

#if LDBL_MANT_DIG == 64
// The x87 value occupies the first ten bytes of the object; the rest is padding and is ignored.
TExtended ExtendedFromLongDouble(long double value) {
    char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value, sizeof value);
    return LoadExtended(bytes);
}

long double ExtendedToLongDouble(const TExtended& value) {
    // Zeroed first so that the padding bytes behind the ten stored ones have a defined content.
    char bytes[sizeof(long double)] = {};
    StoreExtended(value, bytes);
    long double out = 0;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}
#else
TExtended ExtendedFromLongDouble(long double value) {
    return ExtendedFromDouble(static_cast<double>(value));
}

long double ExtendedToLongDouble(const TExtended& value) {
    return ExtendedToDouble(value);
}
#endif

TDecimalResult DecimalToExtended(bool negative, std::string_view digits, std::int64_t exponent10,
                                 TExtended& result) {
    // An empty string or one of zeros only is a signed zero, whatever the exponent. This also
    // guarantees a nonzero first digit for the steps below.
    const auto first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) {
        result = Make(negative, 0, 0);
        return TDecimalResult::Ok;
    }
    digits.remove_prefix(first);
    // Trailing zeros move into the exponent, so that "1500000" is as cheap as "15E5".
    const auto last = digits.find_last_not_of('0');
    exponent10 += static_cast<std::int64_t>(digits.size() - 1 - last);
    digits = digits.substr(0, last + 1);

    // The value is 0.DIGITS x 10^magnitude. For "1500000" the digits are now "15", exponent10 is 5
    // and magnitude is 7. The two range checks answer hopeless cases early and so bound the powers
    // of ten the exact path has to build.
    const std::int64_t magnitude = exponent10 + static_cast<std::int64_t>(digits.size());
    if (magnitude > 4934) {
        return TDecimalResult::Overflow;
    }
    if (magnitude < -4951) {  // below 1E-4951, less than half the smallest denormal
        result = Make(negative, 0, 0);
        return TDecimalResult::Ok;
    }
    // Nineteen digits stay below 10^19 and fit 64 bits without overflow; twenty might not.
    if (digits.size() <= 19) {
        std::uint64_t mantissa = 0;
        for (const char c : digits) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (FastDecimalToExtended(negative, mantissa, static_cast<int>(exponent10), result)) {
            return TDecimalResult::Ok;
        }
    }
    return ExactDecimalToExtended(negative, digits, exponent10, result);
}

TShortestDecimal ExtendedToShortest(const TExtended& value) {
    if (value.significand == 0) {
        return TShortestDecimal{value.Negative(), "0", 1};
    }
    TShortestDecimal out;
    // Denormals go directly to the exact method, as does any value for which the fast one finds no
    // accepted candidate.
    if (value.Exponent() != 0 && FastShortest(value, out)) {
        return out;
    }
    return ExactShortest(value);
}

void AppendShortestText(const TExtended& value, std::string& out) {
    const TShortestDecimal d = ExtendedToShortest(value);
    if (d.negative) {
        out.push_back('-');
    }
    const int count = static_cast<int>(d.digits.size());
    const int point = d.pointPosition;
    if (d.digits == "0") {
        // The sign was already written, so negative zero gives "-0.0".
        out.append("0.0");
    } else if (point > 18 || point < -3) {
        // The exponent is point - 1 because one digit moves in front of the point: digits "15"
        // with point -4 give "1.5E-5". A single digit gets no point, as in "1E18".
        out.push_back(d.digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(d.digits, 1);
        }
        out.push_back('E');
        out.append(std::to_string(point - 1));
    } else if (point <= 0) {
        // Up to three zeros follow the point: digits "15" with point -3 give "0.00015".
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(d.digits);
    } else if (count <= point) {
        // A whole number is filled with zeros up to the point: "1" with point 3 gives "100.0".
        out.append(d.digits);
        out.append(static_cast<std::size_t>(point - count), '0');
        out.append(".0");
    } else {
        // The point falls inside the digits: "125" with point 2 gives "12.5".
        out.append(d.digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(d.digits, static_cast<std::size_t>(point));
    }
}

}  // namespace rtl::objstream
