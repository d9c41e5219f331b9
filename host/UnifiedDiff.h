// UnifiedDiff: the lines that turn one text into another, in the unified form people read in
// patches and in `diff -u`.
//
// Lines end at LF, CR LF or a lone CR; the line break is not part of a line, so texts that differ in
// their line breaks only are the same, except that a last line without one differs from the same
// line with one ("\ No newline at end of file" follows it). The edit is a shortest one (Myers'
// algorithm, in linear space, with the ends the texts share taken off first); where two texts share
// so little that the shortest edit would take long to find, a part of them is given as removed and
// added whole, which is still an edit that turns one into the other. Pure functions of their input;
// any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vuzazuz::host {

// The lines of a text, and whether the last one ended with a line break.
struct TextLines {
    std::vector<std::string_view> lines;  // views into the text split
    bool lastEnded = true;                // false when the text ends without a line break
};
[[nodiscard]] TextLines SplitLines(std::string_view text);

// One step of an edit: a line of both texts, of the first only (removed) or of the second only
// (added), in the order of the texts.
enum class EditKind { Kept, Removed, Added };
struct EditLine {
    EditKind kind = EditKind::Kept;
    std::size_t first = 0;   // the line's index in the first text (Kept, Removed)
    std::size_t second = 0;  // the line's index in the second text (Kept, Added)
};
[[nodiscard]] std::vector<EditLine> EditScript(const TextLines& a, const TextLines& b);

// The hunks that turn a into b, each opened by "@@ -START,COUNT +START,COUNT @@" and with up to
// context unchanged lines around its changes, every line ended by LF; empty when their lines are
// the same. The "---" and "+++" lines that name the two are the caller's.
[[nodiscard]] std::string UnifiedDiff(std::string_view a, std::string_view b, std::size_t context = 3);

}  // namespace vuzazuz::host
