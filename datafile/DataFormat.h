// The record layout of a data file, in one place.
//
// A data file is records back to back, no file header: an 80-byte header, then DataSize payload
// bytes. Header (descrambled), little-endian: Signature (int32, always 274) at 0, Section name
// (36 bytes) at 4, Ident name (36 bytes) at 40, DataSize (int32) at 76. A name ends at its first
// zero byte; a name of exactly 36 characters fills its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vuzazuz::dataformat {

inline constexpr std::int32_t kSignature = 274;
inline constexpr std::size_t kNameSize = 36;
inline constexpr std::size_t kSignatureOffset = 0;
inline constexpr std::size_t kSectionOffset = 4;
inline constexpr std::size_t kIdentOffset = kSectionOffset + kNameSize;
inline constexpr std::size_t kDataSizeOffset = kIdentOffset + kNameSize;
inline constexpr std::size_t kHeaderSize = kDataSizeOffset + 4;
static_assert(kIdentOffset == 40);
static_assert(kDataSizeOffset == 76);
static_assert(kHeaderSize == 80);

// The value name that, given to a lookup, matches any value of a section (letter case counts).
inline constexpr std::string_view kAnyIdent = "$test";

// Font record: charset (1), colour (int32), pitch (1), size (uint16), style (1), name + zero.
inline constexpr std::size_t kFontCharsetOffset = 0;
inline constexpr std::size_t kFontColorOffset = 1;
inline constexpr std::size_t kFontPitchOffset = 5;
inline constexpr std::size_t kFontSizeOffset = 6;
inline constexpr std::size_t kFontStyleOffset = 8;
inline constexpr std::size_t kFontNameOffset = 9;
inline constexpr std::size_t kFontMinSize = 10;
static_assert(kFontNameOffset + 1 == kFontMinSize);

inline constexpr std::size_t kExtendedSize = 10;

}  // namespace vuzazuz::dataformat
