// The template's two forms, the binary one and the text one: telling them apart by their first bytes
// and converting between them.
//
// Pure functions of the streams given (the caller's); the conversions raise rtl::EParserError for
// what is not a template of the other form, and leave the source's content as it was. The text
// conversion sets the process-wide decimal separator for its duration, so one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/Classes.h"

namespace vuzazuz {

// The first bytes of the binary form and of the text form (no terminator).
inline constexpr char kBinarySignature[4] = {'T', 'P', 'F', '0'};
inline constexpr char kTextSignature[6] = {'o', 'b', 'j', 'e', 'c', 't'};

// True when the bytes at the stream's position are the signature; the position is left as it was.
[[nodiscard]] bool StartsWithTextSignature(rtl::TStream& stream);
[[nodiscard]] bool StartsWithBinarySignature(rtl::TStream& stream);
// The text form, whichever form the stream holds from its start.
[[nodiscard]] std::string TemplateText(rtl::TStream& stream);
// Leaves stream holding the binary form at position 0: a binary stream as it is, a text one replaced
// by a new memory stream of its binary form.
void MakeBinary(std::unique_ptr<rtl::TMemoryStream>& stream);
// A new memory stream holding the binary form of the text form in stream, positioned at its end.
// The decimal separator is '.' during the conversion and restored on every path.
[[nodiscard]] std::unique_ptr<rtl::TMemoryStream> TextToBinary(rtl::TMemoryStream& stream);

}  // namespace vuzazuz
