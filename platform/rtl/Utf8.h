// The one UTF-8 codec: decoding and encoding code points, validity, counting and cutting text by
// characters, and the UTF-16 units of a code point.
//
// Text is std::string holding bytes; on Linux the system code page is UTF-8, so where a function
// needs characters it reads the bytes as UTF-8. Decoding is strict: overlong forms, surrogates,
// code points above U+10FFFF and sequences cut short are no characters, and a byte that starts no
// valid sequence counts as one character of its own. Plain functions; raise nothing; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/rtl/Export.h"

namespace rtl {

// Decodes the sequence at s[i] (i < s.size()) and advances i past it; answers -1 (advancing one
// byte) where the bytes are no valid sequence.
[[nodiscard]] VUZAZUZ_API long DecodeUtf8(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of a code point (at most U+10FFFF).
VUZAZUZ_API void EncodeUtf8(long codePoint, std::string& out);
[[nodiscard]] bool IsValidUtf8(std::string_view s);

// The number of characters in s, and the bytes its first `count` characters take (all of s when it
// has fewer); a byte that starts no valid sequence counts as one character.
[[nodiscard]] std::size_t Utf8CharCount(std::string_view s);
[[nodiscard]] std::size_t Utf8PrefixBytes(std::string_view s, std::size_t count);

// The first count characters of s: code points where s is valid UTF-8, bytes otherwise, so that a
// cut never splits a character.
[[nodiscard]] std::string LeftChars(std::string_view s, std::size_t count);

// Appends the UTF-16 code units of a code point (a surrogate pair above U+FFFF).
VUZAZUZ_API void AppendUtf16(long codePoint, std::u16string& out);

}  // namespace rtl
