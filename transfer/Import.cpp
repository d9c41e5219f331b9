// Report and folder import: exchange files into report items of the database.
#include <cmath>
#include <string_view>

#include "database/QueryDiscipline.h"
#include "database/TemplateForms.h"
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
#include "transfer/Transfer.h"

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

// Why a base name led to no folder, in words for the user.
std::string UnresolvedName(const TResolvedName& target, std::string_view baseName) {
    if (!target.lastFolder || target.lastFolder->empty()) {
        return "the folder path of \"" + std::string(baseName) + "\" has a folder with an empty name";
    }
    return "the folder \"" + *target.lastFolder + "\" in folder " + std::to_string(target.folderId) +
           " could not be made";
}

}  // namespace

bool TTransfer::ImportReport(const std::string& fileName, std::int32_t folderId) {
    fields_.LastImportError.clear();
    host_.Initialize();
    ado::TADOQuery& query = host_.Query();
    // A missing file would be created, empty, by the container and imported as an empty report.
    if (const std::string problem = rtl::FileProblem(fileName); !problem.empty()) {
        throw rtl::EFOpenError("Cannot open file \"" + fileName + "\": " + problem);
    }
    const std::string name = ExchangeBaseName(fileName);

    TDataFile container(fileName, TDataFileAccess::ReadOnly);
    container.Password = fields_.PasswordPatern;
    // The whole record is read before anything happens: a file that is empty, cut short or of
    // another kind must never stand in for a good report.
    TZavaItemInfo info;
    if (!host_.ExchangeRecord().ReadSmall(container, info)) {
        Incomplete(fileName, container.GetSectionCount() == 0
                                 ? "it holds no report record (it is empty or cut short)"
                                 : "its report record has no item name (the section SmallReportData "
                                   "is missing or incomplete)");
    }
    const TExplorerNames names = host_.Statements().Names();
    CheckDate(fileName, names.ItemModifiedColumn, info.Modified);
    CheckDate(fileName, names.ItemDeletedColumn, info.Deleted);
    const TExchangeRecord record = host_.ExchangeRecord();
    if (!container.SectionExists(kTemplateSection)) {
        Incomplete(fileName, "its report record has no template (it has no section BigReportData)");
    }
    if (!record.FindTemplate(container) || !record.ReadBig(container, info)) {
        Incomplete(fileName, "its report record has no template (the section BigReportData has not " +
                                 record.TemplateLookup() + ")");
    }
    // Export never writes an empty template; one would replace a report with nothing.
    if (info.Template.empty()) {
        Incomplete(fileName, "its template is empty");
    }

    // Everything the import changes, the folders it creates included, stays only if it all succeeds;
    // a transaction that another connection kept busy runs again from here. The host hears of the
    // import once, whatever runs again: before it on the first run that knows the target (the
    // folders of the path are found or made in the transaction), and after it once it is committed.
    std::int32_t newItemId = 0;
    bool announced = false;
    const bool stored = ado::RunOwnTransaction(query.Connection(), [&](ado::TOwnTransaction& transaction) {
        TResolvedName target;
        if (fields_.AutoNames) {
            target = host_.ResolveName(name);
        } else {
            fields_.TargetFolderId = folderId == -1 ? 0 : folderId;
            target = {true, fields_.TargetFolderId, name, std::nullopt};
            // A report filed under a folder that is not there is in no explorer's tree (0 is the
            // root, a negative id the recycle bin).
            if (target.folderId >= 1 && !RefreshedStatements().SelectFolder(target.folderId)) {
                fields_.LastImportError = "there is no folder with id " + std::to_string(target.folderId);
                return false;
            }
        }
        if (!target.resolved) {
            fields_.LastImportError = UnresolvedName(target, name);
            return false;
        }
        if (!announced) {
            announced = true;
            host_.BeforeImportReport(target.folderId, fileName);
        }
        info.ItemName = rtl::LeftChars(target.name, kItemNameLength);
        info.FolderId = target.folderId;
        std::string data;
        if (host_.TemplateFormat() == rb::TppFormatType::ftASCII) {
            data = info.Template;  // kept for another run of the transaction
        } else {
            rtl::TStringList lines;
            lines.SetText(info.Template);
            rtl::TMemoryStream text;
            lines.SaveToStream(text);
            const std::unique_ptr<rtl::TMemoryStream> binary = TextToBinary(text);
            data.assign(binary->View());
        }
        // One report of a name per folder, however many imports replace it at once.
        statement::LockName(query, "item", info.FolderId, info.ItemName);
        newItemId = RefreshedStatements().StoreReport(info, data);
        if (newItemId == TExplorerStatements::kNotFound) {
            fields_.LastImportError = "the report \"" + info.ItemName + "\" could not be stored in folder " +
                                      std::to_string(info.FolderId) +
                                      " (its row was not written, or not found again once written)";
            return false;
        }
        transaction.Commit();
        return true;
    });
    if (!stored) {
        return false;
    }
    host_.AfterImportReport(newItemId, fileName);
    return true;
}

bool TTransfer::ImportReport() {
    fields_.LastImportError.clear();
    std::string fileName;
    if (!host_.SelectReportFile(fields_.ImportDirectory, fileName)) {
        return false;
    }
    return ImportReport(fileName, -1);
}

bool TTransfer::ImportReportHere(std::int32_t folderId) {
    const bool autoNames = fields_.AutoNames;
    fields_.AutoNames = false;
    const rtl::Finally restore([this, autoNames]() noexcept { fields_.AutoNames = autoNames; });
    fields_.LastImportError.clear();
    std::string fileName;
    if (!host_.SelectReportFile(fields_.ImportDirectory, fileName)) {
        return false;
    }
    return ImportReport(fileName, folderId);
}

bool TTransfer::ImportFolder(const std::string& directory) {
    fields_.LastImportError.clear();
    if (!rtl::DirectoryExists(directory)) {
        return false;
    }
    const rtl::DirectorySearch search = rtl::SearchDirectory(rtl::ExpandFileName(directory), ".vav");
    if (search.files.empty()) {
        return search.anyEntry;
    }
    fields_.ProgressTotal = static_cast<std::int32_t>(search.files.size());
    // The window closes on every path; an error of closing it reaches the caller unless the run
    // already failed.
    return rtl::TryFinally(
        [&] {
            host_.InitializeProgressForm();
            host_.InitializeProgressData(fields_.ProgressTotal);
            TFolderRun run(fields_.OnProgress, host_.ProgressWindow(), fields_.ProgressPosition,
                           fields_.ProgressTotal, TProgressCounting::Current);
            return run.Run(search.files.size(), [&](std::size_t i) {
                return ImportReport(directory + rtl::PathDelim + search.files[i], -1);
            });
        },
        [this] { host_.FinishProgressForm(); });
}

bool TTransfer::ImportFolder() {
    fields_.LastImportError.clear();
    std::string directory;
    if (!host_.SelectReportFolder(directory)) {
        return false;
    }
    return ImportFolder(directory);
}

}  // namespace vuzazuz
