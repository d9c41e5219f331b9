// Conversion of a streamed component between its text form and its binary form.
//
// ObjectTextToBinary reads the text form ("object Name: TClass ... end") from the input's position
// and appends the binary form ("TPF0" ...) at the output's position; ObjectBinaryToText goes the
// other way and writes the text in the original platform's layout (two-space indentation, CR LF).
// The input is left positioned after what was read: the root object's closing `end` and the blanks
// after it (at most up to a NUL byte, which ends text input), or the end of the root object of a
// binary form. In both forms whatever follows the root object is ignored, not read; the caller can
// tell that something did from the position.
//
// Errors: malformed text raises EParserError naming what was expected, the line and column and the
// stream offset (EParserError::Position);
// malformed or truncated binary raises EReadError naming the stream offset; a binary float that no
// text can reproduce (infinity, NaN) raises EReadError too. Output already appended when an error
// is raised is incomplete and must be discarded. Nothing in the conversion depends on
// FormatSettings: floats always use '.'. Streams are used from the calling thread only.
#pragma once

#include "platform/rtl/Classes.h"

namespace rtl {

void ObjectTextToBinary(TStream& input, TStream& output);
void ObjectBinaryToText(TStream& input, TStream& output);

}  // namespace rtl
