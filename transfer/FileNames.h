// Exchange file names: the unit-level helpers and the pure name codec.
//
// ContainsAnyChar tells whether a text holds any of a set of characters; IsValidFileName whether a
// path may be used for an export (it holds none of < > " [ ] |). The codec writes a report's place in
// the folder tree into the base name of its exchange file (EncodeBaseName) and reads it back
// (DecodeBaseName) without looking at a database: TVuzazuz::EncodeName and DecodeName put the
// folder table around it. ExchangeBaseName is what import takes of a path, and BaseNameProblem
// tells export when a name would not come back as it went out. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vuzazuz {

// The characters an export path may not hold, in the order they are tested.
inline constexpr std::string_view kForbiddenFileNameChars = "<>\"[]|";
inline constexpr std::string_view kExchangeExtension = ".vav";
// Import stores, looks up and replaces an item under the first this many characters of its name.
inline constexpr std::size_t kItemNameLength = 75;

[[nodiscard]] bool ContainsAnyChar(std::string_view Text, std::string_view Characters);
[[nodiscard]] bool IsValidFileName(std::string_view Path);

// A base name that names a file inside the export directory: not empty, without a path delimiter
// or a NUL, and not "." or "..". Content of the database can never reach outside the directory.
[[nodiscard]] bool IsPlainBaseName(std::string_view BaseName);

// The two delimiters of the name form; an empty one is never found in a name.
struct TNameDelimiters {
    std::string_view folder;      // FolderDelimiter, "#" by default
    std::string_view recycleBin;  // RecycleBinDelimiter, "@" by default
};

// What a base name says: the recycle bin, or a folder path (outermost first; none: the root), and
// the report's name. A path that meets an empty folder piece stops there: that empty piece is the
// last folder, the rest of the name (not split further) is the report name, and the name does not
// resolve.
struct TDecodedName {
    bool recycleBin = false;
    std::vector<std::string> folders;
    std::string reportName;
    [[nodiscard]] bool Resolves() const;
    // The part of the base name after the delimiter that ends folders[index].
    [[nodiscard]] std::string After(std::size_t index, std::string_view folderDelimiter) const;
};

// The base name of a report in the recycle bin (recycle-bin delimiter and the trimmed name) or in the
// folder path given (the folders and the report name joined by the folder delimiter; with no
// folder, the delimiter and the name). The report name is not trimmed outside the recycle bin.
[[nodiscard]] std::string EncodeBaseName(const std::vector<std::string>& folders, std::string_view reportName,
                                         bool recycleBin, const TNameDelimiters& delimiters);
[[nodiscard]] TDecodedName DecodeBaseName(std::string_view baseName, const TNameDelimiters& delimiters);

// The base name import takes from a path: the part after the last "/" (a "\" or ":" is an ordinary
// character of a file name here) and, when it holds the exchange extension anywhere (letter case
// aside), without its last four characters and trimmed of blanks and control characters.
[[nodiscard]] std::string ExchangeBaseName(std::string_view path);

// Why an export under baseName would not be read back by an import as the same place and name, in
// words for the user; empty when it would. With decoded (AutoNames on), import decodes the folder
// path: it must give back `folders` and `reportName`, or the recycle bin and the name as the
// recycle-bin form trims it (that trim is the form's own, so a trimmed recycle-bin name counts as
// the same). Without, import keeps the whole base name as the report's name, which must then be
// `reportName`. Either way import cuts a name to kItemNameLength characters, so a longer one is a
// problem too, and it takes no report without a name, so an empty one (or one that the recycle-bin
// form trims to nothing) is one.
[[nodiscard]] std::string BaseNameProblem(std::string_view baseName, const std::vector<std::string>& folders,
                                          std::string_view reportName, bool recycleBin, bool decoded,
                                          const TNameDelimiters& delimiters);

}  // namespace vuzazuz
