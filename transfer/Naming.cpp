// Exchange file naming: the folder path of a report in its file's name, and back.
#include <algorithm>
#include <set>
#include <vector>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "transfer/FileNames.h"

namespace vuzazuz {

namespace {

constexpr const char* kSelectFolderCaption = "Odabir direktorija...";

[[noreturn]] void FolderLoop(std::int32_t folderId) {
    throw rtl::EInvalidOperation("The folder table's parent links form a loop at folder " +
                                 std::to_string(folderId));
}

}  // namespace

std::vector<std::string> TVuzazuz::FolderPath(std::int32_t folderId) {
    Initialize();
    std::vector<std::string> path;
    std::set<std::int32_t> visited;
    std::int32_t id = folderId;
    while (id >= 1 && RunSQLSelectFolder(id)) {
        if (!visited.insert(id).second) {
            FolderLoop(id);
        }
        ado::TADOQuery& q = Query();
        const std::int32_t parent = q.FieldByName(FolderParentIdColumn).Value().AsInteger();
        path.push_back(q.FieldByName(FolderNameColumn).AsString());
        id = parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

bool TVuzazuz::EncodeName(std::int32_t folderId, std::string_view itemName, std::string& name) {
    name.clear();
    Initialize();
    name =
        EncodeBaseName(FolderPath(folderId), itemName, folderId < 0, {FolderDelimiter, RecycleBinDelimiter});
    return !name.empty();
}

bool TVuzazuz::DecodeName(std::string& name) {
    Initialize();
    const TDecodedName decoded = DecodeBaseName(name, {FolderDelimiter, RecycleBinDelimiter});
    if (decoded.recycleBin) {
        name = decoded.reportName;
        TargetFolderId = -1;
        return true;
    }
    TargetFolderId = 0;
    // The folders' look-ups hold their locks until the end of a transaction (the caller's, an
    // import's, or this one); the folders made before a piece that fails stay.
    ado::TOwnTransaction transaction(Query().Connection());
    for (std::size_t i = 0; i < decoded.folders.size(); ++i) {
        // On a failure the name is left as what was not yet consumed.
        DecodedFolderName = decoded.folders[i];
        name = decoded.After(i, FolderDelimiter);
        if (DecodedFolderName.empty() ||
            !FindOrInsertFolder(DecodedFolderName, TargetFolderId, TargetFolderId)) {
            transaction.Commit();
            return false;
        }
    }
    transaction.Commit();
    name = decoded.reportName;
    return true;
}

void TVuzazuz::NormalizeFileName(std::string& name) const {
    name = ExchangeBaseName(name);
}

bool TVuzazuz::SelectReportFile(const std::string& startDirectory, std::string& fileName) {
    if (!startDirectory.empty()) {
        ExchangeOpenDialog->InitialDir = startDirectory;
    }
    if (!ExchangeOpenDialog->Execute()) {
        return false;
    }
    fileName = ExchangeOpenDialog->FileName;
    return true;
}

bool TVuzazuz::SelectReportFolder(std::string& directory) {
    std::string chosen;
    if (!vcl::SelectDirectory(kSelectFolderCaption, "", chosen)) {
        return false;
    }
    directory = chosen;
    return true;
}

}  // namespace vuzazuz
