// TNameCodec: a report's place in the folder tree written into its exchange file's base name, and
// read back against the folder table.
//
// Made with the two delimiters as values and what gives it the statements (whose query it uses) when
// it first needs the database (encoding a report outside any folder and decoding a name of the
// recycle bin need none, and raise none of an unassigned query's errors). The pure form of the name is
// EncodeBaseName and DecodeBaseName (FileNames.h). Encoding reads the folder table;
// decoding finds the folders of the path, making those that are missing, each look-up serialised
// with every other connection's of the same name and parent until the transaction in progress (the
// caller's, or one of its own) ends. Raises EInvalidOperation when the folder table's parent links
// form a loop, and passes on the statements' errors. Same thread as the query.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/ExplorerStatements.h"

namespace vuzazuz {

// Where a base name puts its report.
struct TResolvedName {
    // False when a folder of the path has an empty name or could not be made.
    bool resolved = false;
    // The folder the report goes into (-1: the recycle bin; 0: the root); where the path failed, the
    // last folder it reached.
    std::int32_t folderId = 0;
    // The report's name; where the path failed, what of the base name was not yet consumed.
    std::string name;
    // The last folder name of the path that was looked at; none when the path names no folder.
    std::optional<std::string> lastFolder;
};

class TNameCodec {
  public:
    using TStatementsSource = std::function<TExplorerStatements()>;
    TNameCodec(TStatementsSource statements, std::string folderDelimiter, std::string recycleBinDelimiter);

    // The names of the folders from the outermost one down to folderId's own: the climb stops at an
    // id of 0 or less or at an id without exactly one row.
    [[nodiscard]] std::vector<std::string> FolderPath(std::int32_t folderId);
    // The base name of the report in that folder: its folder path and name, or the recycle-bin form
    // for a negative folder id.
    [[nodiscard]] std::string Encode(std::int32_t folderId, std::string_view itemName);
    // notice hears of a folder found more than once, with every id (the lowest is taken).
    [[nodiscard]] TResolvedName Decode(std::string_view baseName,
                                       const std::function<void(std::string)>& notice);

  private:
    [[nodiscard]] TExplorerStatements& Statements();

    TStatementsSource source_;
    std::optional<TExplorerStatements> statements_;
    std::string folderDelimiter_;
    std::string recycleBinDelimiter_;
};

}  // namespace vuzazuz
