// The component's exchange file naming: the name codec of the folder delimiters in force, and the
// file and folder dialogs.
#include <utility>
#include <vector>

#include "component/Vuzazuz.h"
#include "database/ExplorerStatements.h"
#include "platform/vcl/Dialogs.h"
#include "transfer/FileNames.h"
#include "transfer/NameCodec.h"

namespace vuzazuz {

namespace {

constexpr const char* kSelectFolderCaption = "Odabir direktorija...";

}  // namespace

// The codec gets a function rather than a finished object, so each call of it builds statements
// from the names in force then. The function captures this, so a codec must not outlive the
// component.
TNameCodec TVuzazuz::NameCodec() {
    return {[this] { return Statements(); }, FolderDelimiter, RecycleBinDelimiter};
}

std::vector<std::string> TVuzazuz::FolderPath(std::int32_t folderId) {
    Initialize();
    return NameCodec().FolderPath(folderId);
}

// The name is cleared first, so it is empty if the refresh or the encoding throws. For the same
// reason itemName must not be a view into name. An empty result counts as failure.
bool TVuzazuz::EncodeName(std::int32_t folderId, std::string_view itemName, std::string& name) {
    name.clear();
    Initialize();
    name = NameCodec().Encode(folderId, itemName);
    return !name.empty();
}

TResolvedName TVuzazuz::ResolveName(std::string_view baseName) {
    Initialize();
    TResolvedName resolved = NameCodec().Decode(baseName, OnNotice);
    // Set even when the name was not fully resolved, whereas DecodedFolderName keeps its earlier
    // value if no last folder came back.
    TargetFolderId = resolved.folderId;
    if (resolved.lastFolder) {
        DecodedFolderName = *resolved.lastFolder;
    }
    return resolved;
}

bool TVuzazuz::DecodeName(std::string& name) {
    TResolvedName resolved = ResolveName(name);
    // On a failure the name is left as what was not yet consumed.
    name = std::move(resolved.name);
    return resolved.resolved;
}

void TVuzazuz::NormalizeFileName(std::string& name) const {
    name = ExchangeBaseName(name);
}

// On cancel fileName is left untouched. An empty startDirectory keeps the dialog's present folder.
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
    // A local receives the choice, so the caller's directory changes only after a confirmed
    // selection.
    std::string chosen;
    if (!vcl::SelectDirectory(kSelectFolderCaption, "", chosen)) {
        return false;
    }
    directory = chosen;
    return true;
}

}  // namespace vuzazuz
