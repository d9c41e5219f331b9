// Report and folder import: exchange files into report items of the database.

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz {

namespace {

constexpr std::size_t kItemNameLength = 75;

}  // namespace

bool TVuzazuz::ImportReport(const std::string& fileName, std::int32_t folderId) {
    bool result = false;
    Initialize();
    ado::TADOQuery& query = Query();
    // A missing file would be created, empty, by the container and imported as an empty report.
    if (!rtl::FileExists(fileName)) {
        throw rtl::EFOpenError(
            "Cannot open file \"" + fileName + "\". " +
            (rtl::DirectoryExists(fileName) ? "It is a directory." : "It does not exist."));
    }
    std::string name = fileName;
    NormalizeFileName(name);

    // Everything the import changes, the folders it creates included, stays only if it all succeeds.
    ado::TOwnTransaction transaction(query.Connection());
    bool ok = true;
    if (AutoNames) {
        ok = DecodeName(name);
    } else {
        TargetFolderId = folderId == -1 ? 0 : folderId;
    }
    if (!ok) {
        return false;
    }
    if (OnBeforeImportReport) {
        OnBeforeImportReport(TargetFolderId, fileName);
    }
    std::int32_t newItemId = 0;
    {
        TDataFile container(fileName, TDataFileAccess::ReadOnly);
        container.Password = PasswordPatern;
        TZavaItemInfo info;
        (void)ReadSmallExchangeData(&container, &info);
        info.ItemName = rtl::LeftChars(name, kItemNameLength);
        info.FolderId = TargetFolderId;
        if (!RunSQLInsertReport(info, true) || !RunSQLSelectReport(info.FolderId, info.ItemName)) {
            return false;
        }
        newItemId = query.FieldByName(ItemIdColumn).Value().AsInteger();
        (void)ReadBigExchangeData(&container, &info);
        std::string data;
        if (Explorer().TemplateFormat == rb::TppFormatType::ftASCII) {
            data = std::move(info.Template);
        } else {
            rtl::TStringList lines;
            lines.SetText(info.Template);
            rtl::TMemoryStream text;
            lines.SaveToStream(text);
            const std::unique_ptr<rtl::TMemoryStream> binary = TextStreamToBinaryStream(text);
            data.assign(binary->View());
        }
        result = RunSQLUpdateReport(newItemId, data);
    }
    if (!result) {
        return false;
    }
    transaction.Commit();
    if (OnAfterImportReport) {
        OnAfterImportReport(newItemId, fileName);
    }
    return true;
}

bool TVuzazuz::ImportReport() {
    std::string fileName;
    if (!SelectReportFile(ImportDirectory, fileName)) {
        return false;
    }
    return ImportReport(fileName, -1);
}

bool TVuzazuz::ImportReportHere(std::int32_t folderId) {
    const bool autoNames = AutoNames;
    AutoNames = false;
    const rtl::Finally restore([this, autoNames]() noexcept { AutoNames = autoNames; });
    std::string fileName;
    if (!SelectReportFile(ImportDirectory, fileName)) {
        return false;
    }
    return ImportReport(fileName, folderId);
}

bool TVuzazuz::ImportFolder(const std::string& directory) {
    if (!rtl::DirectoryExists(directory)) {
        return false;
    }
    const rtl::DirectorySearch search = rtl::SearchDirectory(rtl::ExpandFileName(directory), ".vav");
    bool result = search.anyEntry;
    if (search.files.empty()) {
        return result;
    }
    ProgressTotal = static_cast<std::int32_t>(search.files.size());
    // The window closes on every path; an error of closing it reaches the caller unless the run
    // already failed.
    return rtl::TryFinally(
        [&] {
            InitializeProgressForm();
            InitializeProgressData(ProgressTotal);
            TfrmRuzoruzIvovizev* const window = ProgressWindow();
            for (std::size_t i = 0; i < search.files.size(); ++i) {
                ProgressPosition = static_cast<std::int32_t>(i) + 1;
                if (OnProgress) {
                    OnProgress(ProgressPosition, ProgressTotal);
                }
                if (window != nullptr) {
                    window->UpdateLabel();
                }
                result = ImportReport(directory + rtl::PathDelim + search.files[i], -1);
                if (window != nullptr) {
                    window->UpdateProgress();
                }
                if (!result || (window != nullptr && !window->Running)) {
                    break;
                }
            }
            return result;
        },
        [this] { FinishProgressForm(); });
}

bool TVuzazuz::ImportFolder() {
    std::string directory;
    if (!SelectReportFolder(directory)) {
        return false;
    }
    return ImportFolder(directory);
}

}  // namespace vuzazuz
