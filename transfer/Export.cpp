// Report and folder export: report items of the database into exchange files.
#include <cerrno>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "database/FolderRunCache.h"
#include "database/QueryDiscipline.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/FileNames.h"
#include "transfer/ItemColumns.h"
#include "transfer/Transfer.h"

namespace vuzazuz {

namespace {

// The template load by item id names the template column so, whatever the explorer calls it.
constexpr std::string_view kTemplateColumn = "TEMPLATE";

std::string ReportText(std::int32_t itemId, std::string_view itemName) {
    return "report " + std::to_string(itemId) + " \"" + std::string(itemName) + "\"";
}

// One report's export reads its row and template as of one moment (tkSnapshot: a report's row never
// comes with another version's template); a folder run reads the tree and its items as one long run
// of reads (tkLongRead: as of one moment where the engine's readers hold up no writer, and without a
// lock that would keep peers from writing for the run's length where they would), in one
// transaction on the query's connection unless the host has one open; the engine takes its read
// locks once rather than per statement. The export itself changes nothing; it commits at the end,
// also when it failed, so that whatever a host's event handler wrote on the same connection stays.
// A commit that fails after a successful export reaches the caller.
template <class Run>
bool InReadSnapshot(ado::TADOQuery& query, ado::TTransactionKind kind, Run&& run) {
    ado::TOwnTransaction transaction(query.Connection(), kind);
    return rtl::TryFinally(run, [&transaction] { transaction.Commit(); });
}

}  // namespace

TExplorerStatements TTransfer::RefreshedStatements() {
    host_.Initialize();
    return host_.Statements();
}

bool TTransfer::ExportReport(std::int32_t itemId, std::int32_t folderId, const std::string& itemName) {
    bool result = false;
    std::string& lastError = fields_.LastExportError;
    lastError.clear();
    const std::string report = ReportText(itemId, itemName);
    try {
        const TNameDelimiters delimiters{fields_.FolderDelimiter, fields_.RecycleBinDelimiter};
        const bool recycleBin = folderId < 0;
        std::string baseName = itemName;
        std::vector<std::string> folders;
        if (fields_.AutoNames) {
            host_.Initialize();
            folders = host_.FolderPath(folderId);
            baseName = EncodeBaseName(folders, itemName, recycleBin, delimiters);
            if (baseName.empty()) {
                lastError = report + " has no name to give its file";
                return false;
            }
        }
        // What goes out must come back in as the same report in the same folder; and whatever the
        // database holds, the file stays inside the export directory.
        if (const std::string problem =
                BaseNameProblem(baseName, folders, itemName, recycleBin, fields_.AutoNames, delimiters);
            !problem.empty()) {
            lastError = report + " cannot be exported under a name that reads back the same: " + problem;
            return false;
        }
        const std::string target =
            fields_.ExportDirectory.empty() ? baseName : fields_.ExportDirectory + rtl::PathDelim + baseName;
        if (!IsValidFileName(target)) {
            lastError = "\"" + target + "\" holds a character a file name may not hold (< > \" [ ] |)";
            return false;
        }
        const std::string fileName = target + ".vav";
        // Two reports of a run that share a file name (two of one name in a folder, say) would
        // leave one file and count two.
        const bool inRun = host_.ProgressRunOpen();
        if (const auto earlier = fields_.RunFiles.find(fileName);
            inRun && earlier != fields_.RunFiles.end() && earlier->second != itemId) {
            lastError = report + " would overwrite the file of report " + std::to_string(earlier->second) +
                        " (\"" + fileName + "\")";
            return false;
        }
        TExplorerStatements statements = RefreshedStatements();
        // The row and the template of one version: read in one snapshot (the caller's, where it has
        // one open), which ends before the events.
        ado::TOwnTransaction snapshot(statements.Query().Connection(), ado::TTransactionKind::tkSnapshot);
        if (!statements.SelectReport(itemId)) {
            lastError = "there is no report with item id " + std::to_string(itemId);
            return false;
        }
        ado::TADOQuery& q = statements.Query();
        const TExplorerNames& names = statements.Names();
        TZavaItemInfo info;
        try {
            info.Deleted = DateColumn(q, names.ItemDeletedColumn);
            info.FolderId = folderId;
            info.ItemId = itemId;
            info.Modified = DateColumn(q, names.ItemModifiedColumn);
            info.ItemName = q.FieldByName(names.ItemNameColumn).AsString();
            info.ItemSize = IntegerColumn(q, names.ItemSizeColumn);
            info.ItemType = IntegerColumn(q, names.ItemTypeColumn);
        } catch (const rtl::EConvertError& e) {
            throw rtl::EConvertError(report + ": " + e.Message());
        }
        try {
            info.Template = RefreshedStatements().LoadBlob(itemId, kTemplateColumn);
        } catch (const rtl::Exception& e) {
            // An empty blob is no template form either; say which of the two it was.
            const ado::TField* stored = host_.Query().FindField(names.ItemTemplateColumn);
            lastError = stored != nullptr && (stored->IsNull() || stored->AsString().empty())
                            ? report + " has no template"
                            : report + ": its template cannot be read: " + e.Message();
            return false;
        }
        if (info.Template.empty()) {
            lastError = report + " has no template";
            return false;
        }
        snapshot.Commit();
        host_.BeforeExportReport(itemId, folderId, itemName);
        if (rtl::IsFileReadOnly(fileName)) {
            lastError = "\"" + fileName + "\" is read-only";
            return false;
        }
        // The record is built in memory, then takes the old file's place in one step once complete.
        auto memory = std::make_unique<rtl::TMemoryStream>();
        const rtl::TMemoryStream& bytes = *memory;
        TDataFile file(fileName, std::move(memory));
        if (host_.ExchangeRecord().WriteSmall(file, info) && host_.ExchangeRecord().WriteBig(file, info)) {
            rtl::WriteFileReplacing(fileName, bytes.View());
            result = true;
            if (inRun) {
                fields_.RunFiles.emplace(fileName, itemId);
            }
        }
        if (result) {
            host_.AfterExportReport(itemId, target);
        }
    } catch (const std::exception& e) {
        lastError = e.what();
    }
    return result;
}

bool TTransfer::ExportReport(std::int32_t itemId) {
    fields_.LastExportError.clear();
    // The name and folder that name the file, and the row and template in it, of one version.
    return InReadSnapshot(host_.Query(), ado::TTransactionKind::tkSnapshot, [&] {
        TExplorerStatements statements = RefreshedStatements();
        if (!statements.SelectReport(itemId)) {
            fields_.LastExportError = "there is no report with item id " + std::to_string(itemId);
            return false;
        }
        ado::TADOQuery& q = statements.Query();
        const std::string name = q.FieldByName(statements.Names().ItemNameColumn).Value().AsString();
        const std::int32_t folderId =
            q.FieldByName(statements.Names().ItemFolderIdColumn).Value().AsInteger();
        return ExportReport(itemId, folderId, name);
    });
}

bool TTransfer::DoExportFolder(std::int32_t folderId, TExpImpFolderOptions options) {
    fields_.LastExportError.clear();
    if (options == TExpImpFolderOptions::tExpImpFolderOnly) {
        // The run is this call's own: the window closes on every path, and an error of closing it
        // reaches the caller unless the run already failed.
        return rtl::TryFinally(
            [&] {
                fields_.ProgressTotal = 0;
                host_.InitializeProgressForm();
                return ExportFolderReports(folderId, true);
            },
            [this] { host_.FinishProgressForm(); });
    }
    if (!host_.ProgressRunOpen() && fields_.ShowProgress) {
        throw rtl::EInvalidOperation(
            "DoExportFolder with tExpImpFolderWithSubFolder belongs to a progress run that its caller "
            "opened (InitializeProgressForm), and none is open");
    }
    return ExportFolderReports(folderId, false);
}

bool TTransfer::ExportFolderReports(std::int32_t folderId, bool ownRun) {
    const auto folderExists = [this](std::int32_t id) {
        if (fields_.RunCache != nullptr) {
            if (const auto known = fields_.RunCache->folders.find(id);
                known != fields_.RunCache->folders.end()) {
                return known->second.exists;
            }
        }
        return RefreshedStatements().SelectFolder(id);
    };
    if (folderId >= 1 && !folderExists(folderId)) {
        fields_.LastExportError = "there is no folder with id " + std::to_string(folderId);
        return false;
    }
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    for (TListedReport& report : FolderReports(folderId)) {
        names.push_back(std::move(report.name));
        ids.push_back(IntegerOrZero(report.id));
    }
    if (names.empty()) {
        return true;
    }
    if (fields_.RunCache != nullptr) {
        // The reports' rows are read in this order, a batch at a time.
        fields_.RunCache->upcoming = ids;
        fields_.RunCache->nextUpcoming = 0;
        fields_.RunCache->batchEnd = 0;
    }
    if (ownRun) {
        fields_.ProgressTotal = static_cast<std::int32_t>(names.size());
        fields_.ProgressPosition = 0;
        host_.InitializeProgressData(fields_.ProgressTotal);
    }
    TFolderRun run(fields_.OnProgress, host_.ProgressWindow(), fields_.ProgressPosition,
                   fields_.ProgressTotal, TProgressCounting::DoneBefore);
    return run.Run(names.size(), [&](std::size_t i) {
        const bool exported = ExportReport(ids[i], folderId, names[i]);
        std::string& lastError = fields_.LastExportError;
        if (!exported && lastError.rfind("report ", 0) != 0) {
            // The run's error names the report it ended at, whatever the reason.
            lastError = "report " + std::to_string(ids[i]) + " \"" + names[i] +
                        "\": " + (lastError.empty() ? "not exported" : lastError);
        }
        return exported;
    });
}

// In the run's snapshot a statement answers what it answered before: what the run read is kept
// until the run ends (see TFolderRunCache).
template <class Run>
bool TTransfer::InFolderRun(Run&& run) {
    return InReadSnapshot(host_.Query(), ado::TTransactionKind::tkLongRead, [&] {
        fields_.RunCache = std::make_unique<TFolderRunCache>();
        const rtl::Finally forget([this]() noexcept { fields_.RunCache.reset(); });
        const TExplorerNames names = RefreshedStatements().Names();
        fields_.RunCache->batchReads =
            rb::HasUniqueColumn(*host_.Query().Connection(), names.ItemTable, names.ItemIdColumn);
        return run();
    });
}

std::vector<TListedReport> TTransfer::FolderReports(std::int32_t folderId) {
    if (fields_.RunCache != nullptr) {
        if (const auto known = fields_.RunCache->listings.find(folderId);
            known != fields_.RunCache->listings.end()) {
            return known->second;
        }
    }
    std::vector<TListedReport> reports;
    TExplorerStatements statements = RefreshedStatements();
    if (statements.SelectReportNames(folderId)) {
        ado::TADOQuery& q = statements.Query();
        const TExplorerNames& names = statements.Names();
        while (!q.Eof()) {
            reports.push_back(
                {q.FieldByName(names.ItemNameColumn).AsString(), q.FieldByName(names.ItemIdColumn).Value()});
            q.Next();
        }
        q.Close();
    }
    if (fields_.RunCache != nullptr) {
        fields_.RunCache->listings.emplace(folderId, reports);
    }
    return reports;
}

void TTransfer::ReadRunListings() {
    if (fields_.RunCache == nullptr || fields_.FolderList.Count() < 2) {
        return;
    }
    const TExplorerStatements statements = host_.Statements();
    const TExplorerNames& n = statements.Names();
    ado::TADOQuery& q = statements.Query();
    if (rb::HasIndex(*q.Connection(), n.ItemTable, {n.ItemFolderIdColumn})) {
        return;
    }
    std::map<std::int32_t, std::vector<TListedReport>> listings;
    for (const std::string& id : fields_.FolderList) {
        listings.emplace(rtl::StrToInt(id), std::vector<TListedReport>());
    }
    // The same rows in the same order as each folder's listing: by folder, then by id.
    TExplorerStatements all = host_.Statements();
    for ((void)all.SelectAllReportNames(); !q.Eof(); q.Next()) {
        const rtl::Variant folder = q.FieldByName(n.ItemFolderIdColumn).Value();
        const rtl::TVarType kind = folder.VarType();
        if (kind == rtl::TVarType::varNull) {
            continue;
        }
        if (kind != rtl::TVarType::varInteger && kind != rtl::TVarType::varInt64) {
            // A folder id that the statement's comparison would have to convert: each folder's
            // listing is left to that statement.
            q.Close();
            return;
        }
        const auto listing = listings.find(static_cast<std::int32_t>(folder.AsInt64()));
        if (listing == listings.end() || folder.AsInt64() != listing->first) {
            continue;
        }
        listing->second.push_back(
            {q.FieldByName(n.ItemNameColumn).AsString(), q.FieldByName(n.ItemIdColumn).Value()});
    }
    q.Close();
    fields_.RunCache->listings.merge(listings);
}

bool TTransfer::ExportFolder(std::int32_t folderId) {
    fields_.LastExportError.clear();
    return InFolderRun([&] { return DoExportFolder(folderId, TExpImpFolderOptions::tExpImpFolderOnly); });
}

bool TTransfer::ExportFolderWithSubFolders(std::int32_t folderId) {
    fields_.LastExportError.clear();
    return InFolderRun([&] {
        host_.EmptyFolderList();
        return rtl::TryFinally([&] { return ExportFolderTree(folderId); },
                               [this] { host_.EmptyFolderList(); });
    });
}

bool TTransfer::ExportFolderTree(std::int32_t folderId) {
    fields_.FolderList.Add(std::to_string(folderId));
    GetChildFolders(folderId);
    ReadRunListings();
    return rtl::TryFinally(
        [&] {
            host_.InitializeProgressForm();
            fields_.ProgressTotal = 0;
            for (const std::string& id : fields_.FolderList) {
                fields_.ProgressTotal += GetNrReportsInFolder(rtl::StrToInt(id));
            }
            fields_.ProgressPosition = 0;
            host_.InitializeProgressData(fields_.ProgressTotal);
            const TFolderRun run(fields_.OnProgress, host_.ProgressWindow(), fields_.ProgressPosition,
                                 fields_.ProgressTotal, TProgressCounting::DoneBefore);
            bool result = false;
            for (const std::string& id : fields_.FolderList) {
                if (run.Stopped()) {
                    result = false;
                } else {
                    result =
                        DoExportFolder(rtl::StrToInt(id), TExpImpFolderOptions::tExpImpFolderWithSubFolder);
                }
                if (!result) {
                    break;
                }
            }
            return result;
        },
        [this] { host_.FinishProgressForm(); });
}

// Depth first, lowest id first; a folder met twice means the parent links loop and the walk would
// never end.
void TTransfer::CollectChildFolders(std::int32_t folderId, std::set<std::int32_t>& seen) {
    std::int32_t child = GetFirstChild(folderId);
    while (child >= 0) {
        if (!seen.insert(child).second) {
            throw rtl::EInvalidOperation("The folder table's parent links form a loop at folder " +
                                         std::to_string(child));
        }
        fields_.FolderList.Add(std::to_string(child));
        if (HasChildren(child)) {
            CollectChildFolders(child, seen);
        }
        child = GetNextSibling(child);
    }
}

void TTransfer::GetChildFolders(std::int32_t folderId) {
    // A loop is a folder met twice in this walk; what the list held before (an earlier walk's ids,
    // or the host's) says nothing about the parent links.
    std::set<std::int32_t> seen{folderId};
    CollectChildFolders(folderId, seen);
}

std::int32_t TTransfer::GetFirstChild(std::int32_t folderId) {
    return RefreshedStatements().SelectFirstFolder(folderId);
}

bool TTransfer::HasChildren(std::int32_t folderId) {
    return RefreshedStatements().SelectFolders(folderId);
}

std::int32_t TTransfer::GetNextSibling(std::int32_t folderId) {
    return RefreshedStatements().GetNextSibling(folderId);
}

bool TTransfer::IsFolderSibling(std::int32_t folderId1, std::int32_t folderId2) {
    const std::int32_t parent1 = RefreshedStatements().GetParentId(folderId1);
    return parent1 == RefreshedStatements().GetParentId(folderId2);
}

std::int32_t TTransfer::GetNrReportsInFolder(std::int32_t folderId) {
    if (fields_.RunCache != nullptr) {
        // The run lists the folder's reports once: for the count now and for the export later.
        return static_cast<std::int32_t>(FolderReports(folderId).size());
    }
    TExplorerStatements statements = RefreshedStatements();
    return statements.SelectReports(folderId) ? statements.Query().RecordCount() : 0;
}

}  // namespace vuzazuz
