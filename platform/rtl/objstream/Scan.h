// Run searches for the text form's lexer and writer: each returns the first byte at or after p (and before
// end) that ends a run of one kind of byte, or end when the run goes on to the end.
//
// Where SSE2 is there (every x86-64), 16 bytes are tested at once while 16 remain before end; the
// last bytes, and every byte elsewhere, go through the same classes one at a time, so both ways
// stop at the same byte. Reads nothing outside [p, end). Pure functions, safe on any thread.
#pragma once

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rtl::objstream::scan {

// Bits of kClass: what one byte can be in the text form.
inline constexpr std::uint8_t kBlank = 1;        // space, tab, CR, LF
inline constexpr std::uint8_t kDigit = 2;        // 0-9
inline constexpr std::uint8_t kLetter = 4;       // A-Z, a-z, _
inline constexpr std::uint8_t kHex = 8;          // 0-9, A-F, a-f
inline constexpr std::uint8_t kStringStop = 16;  // ' CR LF: where a quoted piece's bytes stop
inline constexpr std::uint8_t kUnquoted = 32;    // ' and the bytes below the blank: written as #codes

inline constexpr std::array<std::uint8_t, 256> kClass = [] {
    std::array<std::uint8_t, 256> table{};
    for (const unsigned char c : {' ', '\t', '\r', '\n'}) {
        table[c] |= kBlank;
    }
    for (unsigned char c = '0'; c <= '9'; ++c) {
        table[c] |= kDigit | kHex;
    }
    for (unsigned char c = 'A'; c <= 'Z'; ++c) {
        table[c] |= kLetter;
        table[c + 32] |= kLetter;
    }
    table['_'] |= kLetter;
    for (unsigned char c = 'A'; c <= 'F'; ++c) {
        table[c] |= kHex;
        table[c + 32] |= kHex;
    }
    for (const unsigned char c : {'\'', '\r', '\n'}) {
        table[c] |= kStringStop;
    }
    for (unsigned char c = 0; c < ' '; ++c) {
        table[c] |= kUnquoted;
    }
    table['\''] |= kUnquoted;
    return table;
}();

[[nodiscard]] inline bool Is(char c, std::uint8_t classes) {
    return (kClass[static_cast<unsigned char>(c)] & classes) != 0;
}

// The value of a hexadecimal digit, -1 for any other byte.
inline constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int c = 0; c < 10; ++c) {
        table['0' + c] = static_cast<std::int8_t>(c);
    }
    for (int c = 0; c < 6; ++c) {
        table['A' + c] = static_cast<std::int8_t>(10 + c);
        table['a' + c] = static_cast<std::int8_t>(10 + c);
    }
    return table;
}();

#if defined(__SSE2__)
namespace detail {

inline __m128i Load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Equal(__m128i v, char c) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
// Bytes from lo to hi (unsigned): shifted so that lo is the smallest signed byte, one compare.
inline __m128i InRange(__m128i v, unsigned char lo, unsigned char hi) {
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(0x80 + hi - lo + 1)));
}
struct Blanks {
    static __m128i Match(__m128i v) {
        return _mm_or_si128(_mm_or_si128(Equal(v, ' '), Equal(v, '\t')),
                            _mm_or_si128(Equal(v, '\r'), Equal(v, '\n')));
    }
};
struct Digits {
    static __m128i Match(__m128i v) { return InRange(v, '0', '9'); }
};
struct IdentChars {
    static __m128i Match(__m128i v) {
        const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
        return _mm_or_si128(_mm_or_si128(Digits::Match(v), InRange(lower, 'a', 'z')), Equal(v, '_'));
    }
};
struct HexDigits {
    static __m128i Match(__m128i v) {
        const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
        return _mm_or_si128(Digits::Match(v), InRange(lower, 'a', 'f'));
    }
};
struct StringStops {
    static __m128i Match(__m128i v) {
        return _mm_or_si128(Equal(v, '\''), _mm_or_si128(Equal(v, '\r'), Equal(v, '\n')));
    }
};
struct Unquoted {
    static __m128i Match(__m128i v) { return _mm_or_si128(Equal(v, '\''), InRange(v, 0, ' ' - 1)); }
};

// The first byte whose match differs from `inside` (Run::Match gives 0xFF for the bytes of the
// run) among the whole blocks of 16 from p on; else nullptr, with p past those blocks.
template <typename Run, bool inside>
inline const char* Find(const char*& p, const char* end) {
    while (end - p >= 16) {
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(Run::Match(Load(p))));
        const unsigned stops = inside ? ~mask & 0xFFFFu : mask;
        if (stops != 0) {
            return p + __builtin_ctz(stops);
        }
        p += 16;
    }
    return nullptr;
}

}  // namespace detail
#endif

// Past the bytes of `classes` from p on.
template <std::uint8_t classes>
[[nodiscard]] inline const char* SkipScalar(const char* p, const char* end) {
    while (p < end && Is(*p, classes)) {
        ++p;
    }
    return p;
}

// Tokens often follow each other without blanks: that case is answered before any search.
[[nodiscard]] inline const char* SkipBlanks(const char* p, const char* end) {
    if (p < end && !Is(*p, kBlank)) {
        return p;
    }
#if defined(__SSE2__)
    if (const char* stop = detail::Find<detail::Blanks, true>(p, end)) {
        return stop;
    }
#endif
    return SkipScalar<kBlank>(p, end);
}

[[nodiscard]] inline const char* SkipDigits(const char* p, const char* end) {
#if defined(__SSE2__)
    if (const char* stop = detail::Find<detail::Digits, true>(p, end)) {
        return stop;
    }
#endif
    return SkipScalar<kDigit>(p, end);
}

// ASCII identifier characters: letters, digits and '_'.
[[nodiscard]] inline const char* SkipAsciiIdent(const char* p, const char* end) {
#if defined(__SSE2__)
    if (const char* stop = detail::Find<detail::IdentChars, true>(p, end)) {
        return stop;
    }
#endif
    return SkipScalar<kLetter | kDigit>(p, end);
}

[[nodiscard]] inline const char* SkipHexDigits(const char* p, const char* end) {
#if defined(__SSE2__)
    if (const char* stop = detail::Find<detail::HexDigits, true>(p, end)) {
        return stop;
    }
#endif
    return SkipScalar<kHex>(p, end);
}

// The next quote, CR or LF.
[[nodiscard]] inline const char* FindStringStop(const char* p, const char* end) {
#if defined(__SSE2__)
    if (const char* stop = detail::Find<detail::StringStops, false>(p, end)) {
        return stop;
    }
#endif
    while (p < end && !Is(*p, kStringStop)) {
        ++p;
    }
    return p;
}

// The next byte an 8-bit string writes as a #code: a quote or a byte below the blank.
[[nodiscard]] inline const char* FindUnquoted(const char* p, const char* end) {
#if defined(__SSE2__)
    if (const char* stop = detail::Find<detail::Unquoted, false>(p, end)) {
        return stop;
    }
#endif
    while (p < end && !Is(*p, kUnquoted)) {
        ++p;
    }
    return p;
}

}  // namespace rtl::objstream::scan
