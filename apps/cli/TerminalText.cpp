/*
 * Makes text fit to print on a terminal by walking it one UTF-8 sequence at a time, copying what
 * is harmless to display and writing the rest as hex escapes. TerminalLine and TerminalLines share
 * this walk and differ in whether line breaks and tabs survive. Dates are turned into text
 * separately, with a wording for values that are no date.
 */
#include "apps/cli/TerminalText.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz::cli {

namespace {

void AppendHex(std::string& out, std::string_view bytes) {
    for (const char b : bytes) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(b));
        out += buf;
    }
}

std::string Escaped(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // A carriage return counts as part of a line break only before a line feed; alone it
            // would move the cursor back over printed text, so it becomes \x0d.
            const bool lineBreak =
                c == '\n' || c == '\t' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
            if (IsControlCharacter(c) && !(keepLineBreaks && lineBreak)) {
                AppendHex(out, text.substr(i, 1));
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::size_t next = i;
        // Moves next past the sequence and gives a negative value for invalid bytes. A C1 control
        // is escaped byte by byte: U+009B, stored as C2 9B, prints as \xc2\x9b.
        const long codePoint = rtl::DecodeUtf8(text, next);
        const std::string_view sequence = text.substr(i, next - i);
        if (codePoint < 0 || IsControlCharacter(static_cast<std::uint32_t>(codePoint))) {
            AppendHex(out, sequence);
        } else {
            out += sequence;
        }
        i = next;
    }
    return out;
}

}  // namespace

std::string TerminalLine(std::string_view text) {
    return Escaped(text, false);
}

std::string TerminalLines(std::string_view text) {
    return Escaped(text, true);
}

std::string DateTimeText(double days) {
    if (std::isnan(days)) {
        return "not a number";
    }
    if (!rtl::IsDateTimeInRange(days)) {
        return "out of range (years 1 to 9999)";
    }
    return rtl::DateTimeToISO(days);
}

}  // namespace vuzazuz::cli
