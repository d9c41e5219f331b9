// What an import does with one file before it writes anything: where the report goes (looking the
// folders up, making none), which reports of its name are there, and what the options make of
// them; and the backups of the reports it replaces.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "database/TemplateForms.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"
#include "transfer/FileNames.h"
#include "transfer/ImportFile.h"
#include "transfer/ItemColumns.h"
#include "transfer/Transfer.h"

namespace vuzazuz {

namespace {

// Backups of one report and date are numbered .2, .3, ... after the first; no run needs this many.
constexpr int kBackupAttempts = 1000;
constexpr double kMillisecondsPerDay = 86400000.0;

// Dates as the engines keep them: equal within half a millisecond (a timestamp column keeps no more, and a
// float column the value as the general float format wrote it).
bool SameDate(double a, double b) {
    return a == b || std::fabs(a - b) < 0.5 / kMillisecondsPerDay;
}

// The same template in either form: the bytes the import would store, or the text of the file where
// the row holds the other form (a report kept in text in a database whose explorer stores binary is
// the same report).
bool SameTemplate(const std::string& storedTemplate, const std::string& text, std::string_view stored) {
    if (storedTemplate == stored || storedTemplate == text) {
        return true;
    }
    rtl::TStringStream row(storedTemplate);
    if (!StartsWithBinarySignature(row)) {
        return false;
    }
    try {
        return TemplateText(row) == text;
    } catch (const rtl::Exception&) {
        return false;  // a row that does not read is no template the file could be the same as
    }
}

bool Same(const TExistingReport& existing, const TZavaItemInfo& info, std::string_view stored) {
    const TStoredReport& row = existing.row;
    return row.Type == info.ItemType && row.Size == info.ItemSize && SameDate(row.Modified, info.Modified) &&
           SameDate(row.Deleted, info.Deleted) &&
           SameTemplate(existing.storedTemplate, info.Template, stored);
}

std::string ReportText(const TExistingReport& report) {
    return "report " + std::to_string(report.row.ItemId) + " \"" + report.name + "\"";
}

}  // namespace

std::string_view ImportActionName(TImportAction action) {
    switch (action) {
        case TImportAction::Add:
            return "add";
        case TImportAction::Replace:
            return "replace";
        case TImportAction::Unchanged:
            return "unchanged";
        case TImportAction::Keep:
            return "keep";
        case TImportAction::Refuse:
            break;
    }
    return "refuse";
}

std::string BackupFileName(std::string_view directory, double modified, std::string_view baseName,
                           int attempt) {
    // No colon in the date: the name is one that every file system takes.
    std::string date = modified != 0 && rtl::IsDateTimeInRange(modified)
                           ? rtl::FormatDateTime("%Y-%m-%dT%H%M%S", modified)
                           : "undated";
    if (attempt > 1) {
        date += "." + std::to_string(attempt);
    }
    std::string path(directory);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + date + "/" + std::string(baseName) + std::string(kExchangeExtension);
}

std::string UnresolvedName(const TResolvedName& target, std::string_view baseName) {
    if (!target.lastFolder || target.lastFolder->empty()) {
        return "the folder path of \"" + std::string(baseName) + "\" has a folder with an empty name";
    }
    return "the folder \"" + *target.lastFolder + "\" in folder " + std::to_string(target.folderId) +
           " could not be made";
}

TImportAction ChooseImport(const TImportOptions& options, const std::vector<TExistingReport>& rows,
                           const TZavaItemInfo& info, std::string_view stored) {
    if (rows.empty()) {
        return TImportAction::Add;
    }
    // Two rows of the name are never the same as one file: the import would leave one.
    if (options.SkipSame && rows.size() == 1 && Same(rows.front(), info, stored)) {
        return TImportAction::Unchanged;
    }
    return options.Replace ? TImportAction::Replace : TImportAction::Keep;
}

void RemoveBackups(std::vector<std::string>& written) noexcept {
    for (const std::string& file : written) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        // The date's directory goes with its last file (remove leaves one that holds others).
        std::filesystem::remove(std::filesystem::path(file).parent_path(), ignored);
    }
    written.clear();
}

void TTransfer::LocateTarget(const TImportFile& file, std::int32_t folderId, TImportStep& step) {
    TExplorerStatements statements = RefreshedStatements();
    if (!fields_.AutoNames) {
        step.FolderId = folderId == -1 ? 0 : folderId;
        step.RecycleBin = step.FolderId < 0;
        step.ItemName = rtl::LeftChars(file.baseName, kItemNameLength);
        if (step.FolderId >= 1) {
            if (!statements.SelectFolder(step.FolderId)) {
                step.Reason = "there is no folder with id " + std::to_string(step.FolderId);
                return;
            }
            step.FolderPath = host_.FolderPath(step.FolderId);
        }
        return;
    }
    const TDecodedName decoded =
        DecodeBaseName(file.baseName, {fields_.FolderDelimiter, fields_.RecycleBinDelimiter});
    step.ItemName = rtl::LeftChars(decoded.reportName, kItemNameLength);
    if (decoded.recycleBin) {
        step.RecycleBin = true;
        step.FolderId = -1;
        return;
    }
    if (!decoded.Resolves()) {
        step.Reason = UnresolvedName({}, file.baseName);
        return;
    }
    step.FolderPath = decoded.folders;
    step.FolderId = 0;
    // The first folder that is not there, and every one below it, the import would make.
    for (const std::string& folder : decoded.folders) {
        if (step.NewFolders > 0) {
            ++step.NewFolders;
            continue;
        }
        const std::int32_t id = statements.FindFolder(folder, step.FolderId);
        if (id == TExplorerStatements::kNotFound) {
            step.NewFolders = 1;
        } else {
            step.FolderId = id;
        }
    }
}

std::vector<TExistingReport> TTransfer::ExistingReports(std::int32_t folderId, const std::string& name) {
    TExplorerStatements statements = RefreshedStatements();
    std::vector<TExistingReport> rows;
    if (!statements.SelectReportRows(folderId, name)) {
        return rows;
    }
    ado::TADOQuery& q = statements.Query();
    const TExplorerNames& names = statements.Names();
    for (; !q.Eof(); q.Next()) {
        TExistingReport report;
        report.row.ItemId = IntegerColumn(q, names.ItemIdColumn);
        report.folderId = IntegerColumn(q, names.ItemFolderIdColumn);
        report.name = q.FieldByName(names.ItemNameColumn).AsString();
        try {
            report.row.Size = IntegerColumn(q, names.ItemSizeColumn);
            report.row.Type = IntegerColumn(q, names.ItemTypeColumn);
            report.row.Modified = DateColumn(q, names.ItemModifiedColumn);
            report.row.Deleted = DateColumn(q, names.ItemDeletedColumn);
        } catch (const rtl::EConvertError& e) {
            throw rtl::EConvertError(ReportText(report) + ": " + e.Message());
        }
        const ado::TField& templ = q.FieldByName(names.ItemTemplateColumn);
        report.storedTemplate = templ.IsNull() ? std::string() : templ.AsString();
        rows.push_back(std::move(report));
    }
    q.Close();
    return rows;
}

TImportStep TTransfer::PlanFile(TImportFile& file, std::int32_t folderId) {
    TImportStep step;
    step.FileName = file.fileName;
    step.Size = file.info.ItemSize;
    step.Type = file.info.ItemType;
    step.Modified = file.info.Modified;
    // What it reads is of one moment; it writes nothing, so there is nothing to keep or undo.
    ado::TOwnTransaction snapshot(host_.Query().Connection(), ado::TTransactionKind::tkSnapshot);
    LocateTarget(file, folderId, step);
    if (!step.Reason.empty()) {
        return step;
    }
    if (!file.stored) {
        try {
            file.stored = StoredForm(file.info.Template);
        } catch (const rtl::EParserError& e) {
            // Without validation the import would fail here too, after its first event.
            step.Reason = "its template does not convert to the binary form: " + e.Message();
            step.TemplateFault = e.Position();
            return step;
        }
    }
    // A report of a folder that is still to be made is a new one.
    const std::vector<TExistingReport> rows =
        step.NewFolders > 0 ? std::vector<TExistingReport>() : ExistingReports(step.FolderId, step.ItemName);
    for (const TExistingReport& report : rows) {
        step.Existing.push_back(report.row);
    }
    step.Action = ChooseImport(fields_.ImportOptions, rows, file.info, *file.stored);
    if (step.Action == TImportAction::Unchanged || step.Action == TImportAction::Keep) {
        step.ItemId = rows.front().row.ItemId;
    }
    snapshot.Commit();
    return step;
}

TImportStep TTransfer::PlanImport(const std::string& fileName, std::int32_t folderId) {
    host_.Initialize();
    TImportFile file;
    try {
        file = ReadImportFile(fileName);
    } catch (const ado::EDatabaseError&) {
        throw;
    } catch (const rtl::Exception& e) {
        TImportStep refused;
        refused.FileName = fileName;
        refused.Reason = e.Message();
        if (const auto* parse = dynamic_cast<const rtl::EParserError*>(&e)) {
            refused.TemplateFault = parse->Position();
        }
        return refused;
    }
    return PlanFile(file, folderId);
}

void TTransfer::BackUp(const std::vector<TExistingReport>& rows, std::vector<std::string>& written) {
    const std::string& directory = fields_.ImportOptions.BackupDirectory;
    const TNameDelimiters delimiters{fields_.FolderDelimiter, fields_.RecycleBinDelimiter};
    for (const TExistingReport& report : rows) {
        const std::string what = ReportText(report);
        try {
            TZavaItemInfo info;
            info.Deleted = report.row.Deleted;
            info.FolderId = report.folderId;
            info.ItemId = report.row.ItemId;
            info.Modified = report.row.Modified;
            info.ItemName = report.name;
            info.ItemSize = report.row.Size;
            info.ItemType = report.row.Type;
            if (!report.storedTemplate.empty()) {
                rtl::TStringStream stored(report.storedTemplate);
                info.Template = TemplateText(stored);
            }
            // Named as an export would name it, so that an import reads it back as this report.
            const bool recycleBin = report.folderId < 0;
            std::vector<std::string> folders;
            std::string baseName = report.name;
            if (fields_.AutoNames) {
                folders = host_.FolderPath(report.folderId);
                baseName = EncodeBaseName(folders, report.name, recycleBin, delimiters);
            }
            if (const std::string problem = BaseNameProblem(baseName, folders, report.name, recycleBin,
                                                            fields_.AutoNames, delimiters);
                !problem.empty()) {
                throw rtl::EFCreateError("it has no file name that reads back the same: " + problem);
            }
            std::string path;
            for (int attempt = 1; path.empty() || rtl::FileExists(path); ++attempt) {
                if (attempt > kBackupAttempts) {
                    throw rtl::EFCreateError("\"" + path + "\" and the names before it are taken");
                }
                path = BackupFileName(directory, report.row.Modified, baseName, attempt);
            }
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
            if (error) {
                throw rtl::EFCreateError("cannot make the directory \"" +
                                         std::filesystem::path(path).parent_path().string() +
                                         "\": " + error.message());
            }
            auto memory = std::make_unique<rtl::TMemoryStream>();
            const rtl::TMemoryStream& bytes = *memory;
            TDataFile container(path, std::move(memory));
            const TExchangeRecord record = host_.ExchangeRecord();
            (void)record.WriteSmall(container, info);
            (void)record.WriteBig(container, info);
            rtl::WriteFileReplacing(path, bytes.View());
            written.push_back(path);
        } catch (const ado::EDatabaseError&) {
            throw;
        } catch (const rtl::Exception& e) {
            throw rtl::EFCreateError("Cannot keep " + what + " in \"" + directory +
                                     "\" before it is replaced, so it was not: " + e.Message());
        }
    }
}

bool TTransfer::LeaveAlone(TImportStep step, bool announced) {
    fields_.TargetFolderId = step.FolderId;
    if (!announced) {
        host_.BeforeImportReport(step.FolderId, step.FileName);
    }
    const std::int32_t itemId = step.ItemId;
    const std::string fileName = step.FileName;
    fields_.LastImport = std::move(step);
    host_.AfterImportReport(itemId, fileName);
    return true;
}

}  // namespace vuzazuz
