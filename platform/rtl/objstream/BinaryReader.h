// The binary form's reader: walks "TPF0" and the root object and feeds the events.
//
// Raises EReadError naming what is wrong and the stream offset (counted from baseOffset) for a
// missing signature, an unknown tag, malformed UTF-8, a float without a text form (infinity, NaN,
// unnormal), nesting deeper than kMaxNesting, or bytes that end too soon. Never reads outside the
// bytes it is given. Any thread; nothing shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/rtl/objstream/Events.h"

namespace rtl::objstream {

// Reads the binary form (signature included) and answers how many bytes the root object took;
// bytes after it are not looked at.
std::size_t ReadObjectBinary(std::string_view bytes, TObjectEvents& events, std::int64_t baseOffset = 0);

}  // namespace rtl::objstream
