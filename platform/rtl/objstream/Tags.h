// The binary form's constants: the signature, the value tags and the object prefix flags.
//
// A streamed component in binary form is the signature "TPF0" followed by its root object; an
// object is an optional prefix byte F0..FF (flags in the low nibble, a child position after it when
// kFlagChildPos is set), the class name and the object name as short strings, its properties
// (name, tag, payload) up to a 00 byte, and its children up to another 00 byte. Integers in the
// payloads are little-endian. Constants only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtl::objstream {

// Deeper nesting than real templates ever have; the limit keeps hostile input off the stack's end.
inline constexpr int kMaxNesting = 500;

// The binary form's value tags.
enum class TValueTag : std::uint8_t {
    Null = 0x00,
    List = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Extended = 0x05,
    String = 0x06,
    Ident = 0x07,
    False = 0x08,
    True = 0x09,
    Binary = 0x0A,
    Set = 0x0B,
    LString = 0x0C,
    Nil = 0x0D,
    Collection = 0x0E,
    Single = 0x0F,
    Currency = 0x10,
    Date = 0x11,
    WString = 0x12,
    Int64 = 0x13,
    Utf8String = 0x14,
    UString = 0x15,
    QWord = 0x16,
};

inline constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

// Object prefix flags (the low nibble of a prefix byte F0..FF).
inline constexpr std::uint8_t kPrefixMask = 0xF0;
inline constexpr std::uint8_t kFlagInherited = 1;
inline constexpr std::uint8_t kFlagChildPos = 2;
inline constexpr std::uint8_t kFlagInline = 4;

// A class name's length byte must stay below the prefix bytes, or it would read back as a prefix.
inline constexpr std::size_t kMaxClassName = kPrefixMask - 1;
// Names, identifiers, set elements and short strings carry a one-byte length.
inline constexpr std::size_t kMaxShortString = 255;

static_assert(static_cast<std::uint8_t>(TValueTag::QWord) < kPrefixMask, "a tag must not look like a prefix");
static_assert((kFlagInherited | kFlagChildPos | kFlagInline) < 0x10, "flags live in the low nibble");
static_assert(kMaxClassName == 239);

}  // namespace rtl::objstream
