// Exchange file naming: the folder path of a report in its file's name, and back.
#include <set>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace vuzazuz {

namespace {

constexpr std::string_view kExchangeExtension = ".vav";
constexpr const char* kSelectFolderCaption = "Odabir direktorija...";

[[noreturn]] void FolderLoop(std::int32_t folderId) {
    throw rtl::EInvalidOperation("The folder table's parent links form a loop at folder " +
                                 std::to_string(folderId));
}

}  // namespace

bool TVuzazuz::EncodeName(std::int32_t folderId, std::string_view itemName, std::string& name) {
    name.clear();
    Initialize();
    if (folderId < 0) {
        name = RecycleBinDelimiter + rtl::Trim(itemName);
        return !name.empty();
    }
    std::set<std::int32_t> visited;
    std::int32_t id = folderId;
    while (id >= 1 && RunSQLSelectFolder(id)) {
        if (!visited.insert(id).second) {
            FolderLoop(id);
        }
        ado::TADOQuery& q = Query();
        const std::int32_t parent = q.FieldByName(FolderParentIdColumn).Value().AsInteger();
        const std::string folderName = q.FieldByName(FolderNameColumn).AsString();
        name = folderName + FolderDelimiter + name;
        id = parent;
    }
    if (name.empty()) {
        name = FolderDelimiter + std::string(itemName);
    } else {
        name += itemName;
    }
    return !name.empty();
}

bool TVuzazuz::DecodeName(std::string& name) {
    Initialize();
    if (!RecycleBinDelimiter.empty()) {
        const std::size_t rb = name.find(RecycleBinDelimiter);
        if (rb != std::string::npos) {
            name.erase(0, rb + RecycleBinDelimiter.size());
            TargetFolderId = -1;
            return true;
        }
    }
    TargetFolderId = 0;
    if (FolderDelimiter.empty()) {
        return true;  // an empty delimiter is never found: the whole name is the report's
    }
    std::size_t at = name.find(FolderDelimiter);
    if (at == 0) {
        name.erase(0, FolderDelimiter.size());
        return true;
    }
    // The folders' look-ups hold their locks until the end of a transaction (the caller's, an
    // import's, or this one); the folders made before a piece that fails stay.
    ado::TOwnTransaction transaction(Query().Connection());
    bool result = true;
    while (at != std::string::npos) {
        DecodedFolderName = name.substr(0, at);
        name.erase(0, at + FolderDelimiter.size());
        if (DecodedFolderName.empty() ||
            !FindOrInsertFolder(DecodedFolderName, TargetFolderId, TargetFolderId)) {
            result = false;
            break;
        }
        at = name.find(FolderDelimiter);
    }
    transaction.Commit();
    return result;
}

void TVuzazuz::NormalizeFileName(std::string& name) const {
    // The file's own name: after the last backslash, slash or drive colon.
    const std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) {
        name.erase(0, cut + 1);
    }
    if (rtl::AnsiUpperCase(name).find(rtl::AnsiUpperCase(kExchangeExtension)) != std::string::npos) {
        name = rtl::Trim(std::string_view(name).substr(0, name.size() - kExchangeExtension.size()));
    }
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
