// Report and folder import: exchange files into report items of the database.
#include <cmath>
#include <string_view>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "database/QueryDiscipline.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"
#include "transfer/FileNames.h"
#include "transfer/FolderRun.h"
#include "transfer/NameCodec.h"

namespace vuzazuz {

namespace {

// The section of an exchange file that holds the template.
constexpr std::string_view kTemplateSection = "BigReportData";

[[noreturn]] void Incomplete(const std::string& fileName, const std::string& why) {
    throw rtl::EReadError("Cannot import \"" + fileName + "\": " + why);
}

void CheckDate(const std::string& fileName, const std::string& name, double value) {
    if (!std::isfinite(value)) {
        Incomplete(fileName, "its " + name + " date is not a number");
    }
}

}  // namespace

bool TVuzazuz::ImportReport(const std::string& fileName, std::int32_t folderId) {
    Initialize();
    ado::TADOQuery& query = Query();
    // A missing file would be created, empty, by the container and imported as an empty report.
    if (const std::string problem = rtl::FileProblem(fileName); !problem.empty()) {
        throw rtl::EFOpenError("Cannot open file \"" + fileName + "\": " + problem);
    }
    std::string name = fileName;
    NormalizeFileName(name);

    TDataFile container(fileName, TDataFileAccess::ReadOnly);
    container.Password = PasswordPatern;
    // The whole record is read before anything happens: a file that is empty, cut short or of
    // another kind must never stand in for a good report.
    TZavaItemInfo info;
    if (!ReadSmallExchangeData(&container, &info)) {
        Incomplete(fileName, container.GetSectionCount() == 0
                                 ? "it holds no report record (it is empty or cut short)"
                                 : "its report record has no item name (the section SmallReportData "
                                   "is missing or incomplete)");
    }
    CheckDate(fileName, ItemModifiedColumn, info.Modified);
    CheckDate(fileName, ItemDeletedColumn, info.Deleted);
    if (!ReadBigExchangeData(&container, &info) ||
        !container.ValueExists(kTemplateSection, ItemTemplateColumn)) {
        Incomplete(fileName,
                   "its report record has no template (the section BigReportData is missing "
                   "or incomplete)");
    }
    // Export never writes an empty template; one would replace a report with nothing.
    if (info.Template.empty()) {
        Incomplete(fileName, "its template is empty");
    }

    // Everything the import changes, the folders it creates included, stays only if it all succeeds;
    // a transaction that another connection kept busy runs again from here.
    std::int32_t newItemId = 0;
    const bool stored = ado::RunOwnTransaction(query.Connection(), [&](ado::TOwnTransaction& transaction) {
        TResolvedName target;
        if (AutoNames) {
            target = ResolveName(name);
        } else {
            TargetFolderId = folderId == -1 ? 0 : folderId;
            target = {true, TargetFolderId, name, std::nullopt};
        }
        if (!target.resolved) {
            return false;
        }
        if (OnBeforeImportReport) {
            OnBeforeImportReport(target.folderId, fileName);
        }
        info.ItemName = rtl::LeftChars(target.name, kItemNameLength);
        info.FolderId = target.folderId;
        // One report of a name per folder, however many imports replace it at once.
        statement::LockName(query, "item", info.FolderId, info.ItemName);
        if (!RunSQLInsertReport(info, true) || !RunSQLSelectReport(info.FolderId, info.ItemName)) {
            return false;
        }
        newItemId = query.FieldByName(ItemIdColumn).Value().AsInteger();
        std::string data;
        if (Explorer().TemplateFormat == rb::TppFormatType::ftASCII) {
            data = info.Template;  // kept for another run of the transaction
        } else {
            rtl::TStringList lines;
            lines.SetText(info.Template);
            rtl::TMemoryStream text;
            lines.SaveToStream(text);
            const std::unique_ptr<rtl::TMemoryStream> binary = TextStreamToBinaryStream(text);
            data.assign(binary->View());
        }
        if (!RunSQLUpdateReport(newItemId, data)) {
            return false;
        }
        transaction.Commit();
        return true;
    });
    if (!stored) {
        return false;
    }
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
    if (search.files.empty()) {
        return search.anyEntry;
    }
    ProgressTotal = static_cast<std::int32_t>(search.files.size());
    // The window closes on every path; an error of closing it reaches the caller unless the run
    // already failed.
    return rtl::TryFinally(
        [&] {
            InitializeProgressForm();
            InitializeProgressData(ProgressTotal);
            TFolderRun run(OnProgress, ProgressWindow(), ProgressPosition, ProgressTotal,
                           TProgressCounting::Current);
            return run.Run(search.files.size(), [&](std::size_t i) {
                return ImportReport(directory + rtl::PathDelim + search.files[i], -1);
            });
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
