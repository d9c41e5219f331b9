/*
 * Maps a folder id and report name to one base name by climbing parent links, and maps a base name
 * back by descending from the root one folder name at a time. Both directions share the delimiters
 * and one statements object, obtained on first use and then kept for the codec's life.
 */
#include "transfer/NameCodec.h"

#include <algorithm>
#include <set>
#include <utility>

#include "database/FolderRunCache.h"
#include "platform/ado/ADOConnection.h"
#include "platform/rtl/Errors.h"
#include "transfer/FileNames.h"

namespace vuzazuz {

namespace {

[[noreturn]] void FolderLoop(std::int32_t folderId) {
    throw rtl::EInvalidOperation("The folder table's parent links form a loop at folder " +
                                 std::to_string(folderId));
}

}  // namespace

TNameCodec::TNameCodec(TStatementsSource statements, std::string folderDelimiter,
                       std::string recycleBinDelimiter)
    : source_(std::move(statements)),
      folderDelimiter_(std::move(folderDelimiter)),
      recycleBinDelimiter_(std::move(recycleBinDelimiter)) {}

TExplorerStatements& TNameCodec::Statements() {
    if (!statements_) {
        statements_.emplace(source_());
    }
    return *statements_;
}

// Collects names from the innermost folder outward, then reverses them. If folder 7 lies in folder
// 3 and 3 in the root, the climb visits 7, 3 and 0, and the result lists 3's name before 7's.
std::vector<std::string> TNameCodec::FolderPath(std::int32_t folderId) {
    std::vector<std::string> path;
    std::set<std::int32_t> visited;
    std::int32_t id = folderId;
    while (id >= 1) {
        const TFolderRow row = Statements().SelectFolderRow(id);
        if (!row.exists) {
            break;
        }
        // Without this check a loop would never end: with 5 under 8 and 8 under 5, the second
        // arrival at 5 raises.
        if (!visited.insert(id).second) {
            FolderLoop(id);
        }
        const std::int32_t parent = row.parent.AsInteger();
        path.push_back(row.name);
        id = parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

std::string TNameCodec::Encode(std::int32_t folderId, std::string_view itemName) {
    // A negative id gives an empty path without a query and selects the recycle-bin form.
    return EncodeBaseName(FolderPath(folderId), itemName, folderId < 0,
                          {folderDelimiter_, recycleBinDelimiter_});
}

TResolvedName TNameCodec::Decode(std::string_view baseName, const std::function<void(std::string)>& notice) {
    const TDecodedName decoded = DecodeBaseName(baseName, {folderDelimiter_, recycleBinDelimiter_});
    TResolvedName result;
    if (decoded.recycleBin) {
        result.resolved = true;
        result.folderId = -1;
        result.name = decoded.reportName;
        return result;
    }
    // The folders' look-ups hold their locks until the end of a transaction (the caller's, an
    // import's, or this one); the folders made before a piece that fails stay.
    ado::TOwnTransaction transaction(Statements().Query().Connection());
    for (std::size_t i = 0; i < decoded.folders.size(); ++i) {
        const std::string& folder = decoded.folders[i];
        // Recorded before the look-up, so a failure still tells which folder was tried and what
        // text remained. For "A##Rep" with "#" as delimiter, the empty second piece fails with
        // "Rep" left in name.
        result.lastFolder = folder;
        result.name = decoded.After(i, folderDelimiter_);
        // The same field is the parent to search under and receives the folder found, so each pass
        // goes one level deeper, beginning at the root's 0.
        if (folder.empty() ||
            !Statements().FindOrInsertFolder(folder, result.folderId, result.folderId, notice)) {
            // Committing here keeps the folders made by earlier passes, while resolved stays
            // false.
            transaction.Commit();
            return result;
        }
    }
    transaction.Commit();
    // A name without folders skips the loop and resolves to the root, with lastFolder unset.
    result.resolved = true;
    result.name = decoded.reportName;
    return result;
}

}  // namespace vuzazuz
