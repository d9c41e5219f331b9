// The text form's reader: a parser over TextLexer that feeds the events.
//
// The grammar is "object|inherited|inline [Name:] Class [[position]]", properties "Name = value",
// child objects, "end"; values are numbers, strings (pieces joined by '+'), identifiers, sets
// "[a, b]", lists "( ... )", binary data "{hex}" and collections "<item ... end>". Raises
// EParserError naming what was expected and where (line, column and byte offset); nesting deeper
// than kMaxNesting is refused. Never reads outside the text it is given. Any thread; nothing shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/objstream/Events.h"

namespace rtl::objstream {

// Where the events of a text come from: before each BeginObject, Property and value, the reader
// tells At the offset into the text (not counting baseOffset) of the token that begins it (the
// object's keyword, the property's name, the value's first token), so that a reader of the events
// can say on which line of the text each one stands. Offsets never decrease.
class TTextPlaces {
  public:
    virtual ~TTextPlaces() = default;
    virtual void At(std::size_t offset) = 0;
};

// Reads the text form and answers how many bytes it consumed: the root object up to its closing
// `end` and the blanks after it. What follows is not looked at, not even up to a NUL byte (which
// ends text input anyway). Offsets in messages count from baseOffset; places, when given, hears
// where each event begins.
std::size_t ReadObjectText(std::string_view text, TObjectEvents& events, std::int64_t baseOffset = 0,
                           TTextPlaces* places = nullptr);

}  // namespace rtl::objstream
