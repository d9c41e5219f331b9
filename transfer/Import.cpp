// Report and folder import: exchange files into report items of the database.
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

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
#include "transfer/ImportFile.h"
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

// The template in the binary form, its text split into lines as the explorer writes them.
std::string BinaryForm(const std::string& templ) {
    rtl::TStringList lines;
    lines.SetText(templ);
    rtl::TMemoryStream text;
    lines.SaveToStream(text);
    const std::unique_ptr<rtl::TMemoryStream> binary = TextToBinary(text);
    return std::string(binary->View());
}

// The parser's message without the place it names, which the error it is put into says again.
std::string WithoutPlace(const rtl::EParserError& error) {
    const std::string& message = error.Message();
    const std::size_t at = error.Position() ? message.rfind(" at line ") : std::string::npos;
    return at == std::string::npos ? message : message.substr(0, at);
}

}  // namespace

std::string TTransfer::StoredForm(const std::string& templ) {
    return host_.TemplateFormat() == rb::TppFormatType::ftASCII ? templ : BinaryForm(templ);
}

TImportFile TTransfer::ReadImportFile(const std::string& fileName) {
    // A missing file would be created, empty, by the container and imported as an empty report.
    if (const std::string problem = rtl::FileProblem(fileName); !problem.empty()) {
        throw rtl::EFOpenError("Cannot open file \"" + fileName + "\": " + problem);
    }
    TImportFile file;
    file.fileName = fileName;
    file.baseName = ExchangeBaseName(fileName);
    TZavaItemInfo& info = file.info;

    TDataFile container(fileName, TDataFileAccess::ReadOnly);
    container.Password = fields_.PasswordPatern;
    // The whole record is read before anything happens: a file that is empty, cut short or of
    // another kind must never stand in for a good report.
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
    if (fields_.ImportOptions.Validate) {
        // The text is parsed whichever form is stored: the binary form is its conversion, and the
        // text form would otherwise reach the database unread.
        try {
            std::string binary = BinaryForm(info.Template);
            file.stored =
                host_.TemplateFormat() == rb::TppFormatType::ftASCII ? info.Template : std::move(binary);
        } catch (const rtl::EParserError& e) {
            const std::string what = "Cannot import \"" + fileName + "\": its template does not parse: ";
            if (e.Position()) {
                throw rtl::EParserError(what + WithoutPlace(e), *e.Position());
            }
            throw rtl::EParserError(what + e.Message());
        }
    }
    return file;
}

bool TTransfer::ImportReport(const std::string& fileName, std::int32_t folderId) {
    fields_.LastImportError.clear();
    fields_.LastImport = TImportStep{};
    fields_.LastImport.FileName = fileName;
    host_.Initialize();
    ado::TADOQuery& query = host_.Query();
    TImportFile file = ReadImportFile(fileName);
    TZavaItemInfo& info = file.info;
    const TImportOptions& options = fields_.ImportOptions;

    // A report that is to stay as it is needs no write lock: a look first, of one moment, finds it
    // (and the write below looks again, under its lock, at what is there by then).
    if (options.SkipSame || !options.Replace) {
        TImportStep planned = PlanFile(file, folderId);
        if (planned.Action == TImportAction::Unchanged || planned.Action == TImportAction::Keep) {
            return LeaveAlone(std::move(planned), false);
        }
    }
    const bool looks = options.SkipSame || !options.Replace || !options.BackupDirectory.empty();

    // Everything the import changes, the folders it creates included, stays only if it all succeeds;
    // a transaction that another connection kept busy runs again from here. The host hears of the
    // import once, whatever runs again: before it on the first run that knows the target (the
    // folders of the path are found or made in the transaction), and after it once it is committed.
    // Backups of an attempt that does not commit are removed with it.
    std::int32_t newItemId = 0;
    int replaced = 0;
    bool announced = false;
    bool committed = false;
    std::optional<TImportStep> leftAlone;
    std::vector<std::string> backups;
    const rtl::Finally dropBackups([&]() noexcept {
        if (!committed) {
            RemoveBackups(backups);
        }
    });
    const bool stored = ado::RunOwnTransaction(query.Connection(), [&](ado::TOwnTransaction& transaction) {
        RemoveBackups(backups);
        TResolvedName target;
        if (fields_.AutoNames) {
            target = host_.ResolveName(file.baseName);
        } else {
            fields_.TargetFolderId = folderId == -1 ? 0 : folderId;
            target = {true, fields_.TargetFolderId, file.baseName, std::nullopt};
            // A report filed under a folder that is not there is in no explorer's tree (0 is the
            // root, a negative id the recycle bin).
            if (target.folderId >= 1 && !RefreshedStatements().SelectFolder(target.folderId)) {
                fields_.LastImportError = "there is no folder with id " + std::to_string(target.folderId);
                return false;
            }
        }
        if (!target.resolved) {
            fields_.LastImportError = UnresolvedName(target, file.baseName);
            return false;
        }
        if (!announced) {
            announced = true;
            host_.BeforeImportReport(target.folderId, fileName);
        }
        info.ItemName = rtl::LeftChars(target.name, kItemNameLength);
        info.FolderId = target.folderId;
        const std::string data = file.stored ? *file.stored : StoredForm(info.Template);
        // One report of a name per folder, however many imports replace it at once.
        statement::LockName(query, "item", info.FolderId, info.ItemName);
        TImportStep& step = fields_.LastImport;
        step.FolderId = info.FolderId;
        step.RecycleBin = info.FolderId < 0;
        step.ItemName = info.ItemName;
        step.Size = info.ItemSize;
        step.Type = info.ItemType;
        step.Modified = info.Modified;
        if (looks) {
            const std::vector<TExistingReport> rows = ExistingReports(info.FolderId, info.ItemName);
            step.Existing.clear();
            for (const TExistingReport& report : rows) {
                step.Existing.push_back(report.row);
            }
            step.Action = ChooseImport(options, rows, info, data);
            if (step.Action == TImportAction::Unchanged || step.Action == TImportAction::Keep) {
                step.ItemId = rows.front().row.ItemId;
                transaction.Commit();
                committed = true;
                leftAlone = step;
                return true;
            }
            if (!options.BackupDirectory.empty()) {
                BackUp(rows, backups);
            }
        }
        newItemId = RefreshedStatements().StoreReport(info, data, &replaced);
        if (newItemId == TExplorerStatements::kNotFound) {
            fields_.LastImportError = "the report \"" + info.ItemName + "\" could not be stored in folder " +
                                      std::to_string(info.FolderId) +
                                      " (its row was not written, or not found again once written)";
            return false;
        }
        transaction.Commit();
        committed = true;
        return true;
    });
    if (!stored) {
        return false;
    }
    if (leftAlone) {
        return LeaveAlone(std::move(*leftAlone), true);
    }
    TImportStep& step = fields_.LastImport;
    step.Action = replaced > 0 ? TImportAction::Replace : TImportAction::Add;
    step.Backups = backups;
    step.ItemId = newItemId;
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
