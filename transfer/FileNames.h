// Unit-level helpers of exchange file names.
//
// ContainsAnyChar tells whether a text holds any of a set of characters; IsValidFileName whether a
// path may be used for an export (it holds none of < > " [ ] |). Pure functions; any thread.
#pragma once

#include <string_view>

namespace vuzazuz {

// The characters an export path may not hold, in the order they are tested.
inline constexpr std::string_view kForbiddenFileNameChars = "<>\"[]|";

[[nodiscard]] bool ContainsAnyChar(std::string_view Text, std::string_view Characters);
[[nodiscard]] bool IsValidFileName(std::string_view Path);

// A base name that names a file inside the export directory: not empty, without a path delimiter
// or a NUL, and not "." or "..". Content of the database can never reach outside the directory.
[[nodiscard]] bool IsPlainBaseName(std::string_view BaseName);

}  // namespace vuzazuz
