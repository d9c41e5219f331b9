// Text that the commands print for people to read: names, paths, messages and templates, with
// every byte that would act on a terminal shown as an escape instead.
//
// TerminalLine is for one line (a name, a path, a message): the C0 control characters (tab and
// line breaks included), DEL and the C1 controls print as \xNN, and so do bytes that are not valid
// UTF-8; valid UTF-8 text stays as it is. TerminalLines is for text of several lines (a template):
// the same, except that its tabs and its line breaks (LF and CR LF) stay. DateTimeText shows a
// date-time of an exchange file or a database as ISO text, or says why it is no date. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vuzazuz::cli {

// The characters that act on a terminal: the C0 controls, DEL and the C1 controls. Every output
// of the commands (text here, JSON in Json.h) escapes exactly these.
[[nodiscard]] constexpr bool IsControlCharacter(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

[[nodiscard]] std::string TerminalLine(std::string_view text);
[[nodiscard]] std::string TerminalLines(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS.mmm", "not a number" or "out of range (years 1 to 9999)".
[[nodiscard]] std::string DateTimeText(double days);

}  // namespace vuzazuz::cli
