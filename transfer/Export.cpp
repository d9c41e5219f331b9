// Report and folder export: report items of the database into exchange files.
#include <cerrno>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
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
#include "transfer/FolderRun.h"
#include "transfer/ItemColumns.h"

namespace vuzazuz {

namespace {

// The column that the template load by item id reads.
constexpr std::string_view kTemplateColumn = "TEMPLATE";

std::string ReportText(std::int32_t itemId, std::string_view itemName) {
    return "report " + std::to_string(itemId) + " \"" + std::string(itemName) + "\"";
}

}  // namespace

bool TVuzazuz::ExportReport(std::int32_t itemId, std::int32_t folderId, const std::string& itemName) {
    bool result = false;
    LastExportError.clear();
    const std::string report = ReportText(itemId, itemName);
    try {
        const TNameDelimiters delimiters{FolderDelimiter, RecycleBinDelimiter};
        const bool recycleBin = folderId < 0;
        std::string baseName = itemName;
        std::vector<std::string> folders;
        if (AutoNames) {
            Initialize();
            folders = FolderPath(folderId);
            baseName = EncodeBaseName(folders, itemName, recycleBin, delimiters);
            if (baseName.empty()) {
                LastExportError = report + " has no name to give its file";
                return false;
            }
        }
        // What goes out must come back in as the same report in the same folder; and whatever the
        // database holds, the file stays inside the export directory.
        if (const std::string problem =
                BaseNameProblem(baseName, folders, itemName, recycleBin, AutoNames, delimiters);
            !problem.empty()) {
            LastExportError =
                report + " cannot be exported under a name that reads back the same: " + problem;
            return false;
        }
        const std::string target =
            ExportDirectory.empty() ? baseName : ExportDirectory + rtl::PathDelim + baseName;
        if (!IsValidFileName(target)) {
            LastExportError = "\"" + target + "\" holds a character a file name may not hold (< > \" [ ] |)";
            return false;
        }
        if (!RunSQLSelectReport(itemId)) {
            LastExportError = "there is no report with item id " + std::to_string(itemId);
            return false;
        }
        ado::TADOQuery& q = Query();
        TZavaItemInfo info;
        try {
            info.Deleted = DateColumn(q, ItemDeletedColumn);
            info.FolderId = folderId;
            info.ItemId = itemId;
            info.Modified = DateColumn(q, ItemModifiedColumn);
            info.ItemName = q.FieldByName(ItemNameColumn).AsString();
            info.ItemSize = IntegerColumn(q, ItemSizeColumn);
            info.ItemType = IntegerColumn(q, ItemTypeColumn);
        } catch (const rtl::EConvertError& e) {
            throw rtl::EConvertError(report + ": " + e.Message());
        }
        try {
            info.Template = LoadReportFromDatabaseByStream(itemId);
        } catch (const rtl::Exception& e) {
            // An empty blob is no template form either; say which of the two it was.
            const ado::TField* stored = Query().FindField(kTemplateColumn);
            LastExportError = stored != nullptr && (stored->IsNull() || stored->AsString().empty())
                                  ? report + " has no template"
                                  : report + ": its template cannot be read: " + e.Message();
            return false;
        }
        if (info.Template.empty()) {
            LastExportError = report + " has no template";
            return false;
        }
        if (OnBeforeExportReport) {
            OnBeforeExportReport(itemId, folderId, itemName);
        }
        const std::string fileName = target + ".vav";
        if (rtl::IsFileReadOnly(fileName)) {
            LastExportError = "\"" + fileName + "\" is read-only";
            return false;
        }
        // The record is built in memory, then takes the old file's place in one step once complete.
        auto memory = std::make_unique<rtl::TMemoryStream>();
        const rtl::TMemoryStream& bytes = *memory;
        TDataFile file(fileName, std::move(memory));
        if (SaveExchangeData(&file, &info)) {
            rtl::WriteFileReplacing(fileName, bytes.View());
            result = true;
        }
        if (result && OnAfterExportReport) {
            OnAfterExportReport(itemId, target);
        }
    } catch (const std::exception& e) {
        LastExportError = e.what();
    }
    return result;
}

bool TVuzazuz::ExportReport(std::int32_t itemId) {
    LastExportError.clear();
    if (!RunSQLSelectReport(itemId)) {
        LastExportError = "there is no report with item id " + std::to_string(itemId);
        return false;
    }
    ado::TADOQuery& q = Query();
    const std::string name = q.FieldByName(ItemNameColumn).Value().AsString();
    const std::int32_t folderId = q.FieldByName(ItemFolderIdColumn).Value().AsInteger();
    return ExportReport(itemId, folderId, name);
}

bool TVuzazuz::DoExportFolder(std::int32_t folderId, TExpImpFolderOptions options) {
    LastExportError.clear();
    if (options == TExpImpFolderOptions::tExpImpFolderOnly) {
        // The run is this call's own: the window closes on every path, and an error of closing it
        // reaches the caller unless the run already failed.
        return rtl::TryFinally(
            [&] {
                ProgressTotal = 0;
                InitializeProgressForm();
                return ExportFolderReports(folderId, true);
            },
            [this] { FinishProgressForm(); });
    }
    if (!ProgressRunOpen() && ShowProgress) {
        throw rtl::EInvalidOperation(
            "DoExportFolder with tExpImpFolderWithSubFolder belongs to a progress run that its caller "
            "opened (InitializeProgressForm), and none is open");
    }
    return ExportFolderReports(folderId, false);
}

bool TVuzazuz::ExportFolderReports(std::int32_t folderId, bool ownRun) {
    const auto folderExists = [this](std::int32_t id) {
        if (runCache_ != nullptr) {
            if (const auto known = runCache_->folders.find(id); known != runCache_->folders.end()) {
                return known->second.exists;
            }
        }
        return RunSQLSelectFolder(id);
    };
    if (folderId >= 1 && !folderExists(folderId)) {
        LastExportError = "there is no folder with id " + std::to_string(folderId);
        return false;
    }
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    for (TListedReport& report : FolderReports(folderId)) {
        names.push_back(std::move(report.name));
        ids.push_back(VarToInt(report.id));
    }
    if (names.empty()) {
        return true;
    }
    if (ownRun) {
        ProgressTotal = static_cast<std::int32_t>(names.size());
        ProgressPosition = 0;
        InitializeProgressData(ProgressTotal);
    }
    TFolderRun run(OnProgress, ProgressWindow(), ProgressPosition, ProgressTotal,
                   TProgressCounting::DoneBefore);
    return run.Run(names.size(), [&](std::size_t i) {
        const bool exported = ExportReport(ids[i], folderId, names[i]);
        if (!exported && LastExportError.rfind("report ", 0) != 0) {
            // The run's error names the report it ended at, whatever the reason.
            LastExportError = "report " + std::to_string(ids[i]) + " \"" + names[i] +
                              "\": " + (LastExportError.empty() ? "not exported" : LastExportError);
        }
        return exported;
    });
}

namespace {

// A folder run reads the tree and its items as of one moment, in one transaction on the query's
// connection (unless the host has one open): nobody's later change shows up half way, and the
// engine takes its read locks once rather than per statement; it holds up no writer (a snapshot
// transaction, see ado::TTransactionKind). The run itself changes nothing; it
// commits at the end, also when the run failed, so that whatever a host's event handler wrote on
// the same connection stays. A commit that fails after a successful run reaches the caller.
template <class Run>
bool InReadSnapshot(ado::TADOQuery& query, Run&& run) {
    ado::TOwnTransaction transaction(query.Connection(), ado::TTransactionKind::tkSnapshot);
    return rtl::TryFinally(run, [&transaction] { transaction.Commit(); });
}

}  // namespace

// In the run's snapshot a statement answers what it answered before: what the run read is kept
// until the run ends (see TFolderRun).
template <class Run>
bool TVuzazuz::InFolderRun(Run&& run) {
    return InReadSnapshot(Query(), [&] {
        runCache_ = std::make_unique<TFolderRunCache>();
        const rtl::Finally forget([this]() noexcept { runCache_.reset(); });
        return run();
    });
}

std::vector<TListedReport> TVuzazuz::FolderReports(std::int32_t folderId) {
    if (runCache_ != nullptr) {
        if (const auto known = runCache_->listings.find(folderId); known != runCache_->listings.end()) {
            return known->second;
        }
    }
    std::vector<TListedReport> reports;
    if (RunSQLSelectReports(folderId)) {
        ado::TADOQuery& q = Query();
        while (!q.Eof()) {
            reports.push_back(
                {q.FieldByName(ItemNameColumn).AsString(), q.FieldByName(ItemIdColumn).Value()});
            q.Next();
        }
        q.Close();
    }
    if (runCache_ != nullptr) {
        runCache_->listings.emplace(folderId, reports);
    }
    return reports;
}

void TVuzazuz::ReadRunListings() {
    if (runCache_ == nullptr || FolderList->Count() < 2) {
        return;
    }
    ado::TADOQuery& q = Query();
    if (rb::HasIndex(*q.Connection(), ItemTable, {ItemFolderIdColumn})) {
        return;
    }
    std::map<std::int32_t, std::vector<TListedReport>> listings;
    for (const std::string& id : *FolderList) {
        listings.emplace(rtl::StrToInt(id), std::vector<TListedReport>());
    }
    // The same rows in the same order as each folder's listing: by folder, then by id.
    statement::Replace(q, " SELECT " + ItemFolderIdColumn + ", " + ItemIdColumn + ", " + ItemNameColumn +
                              " FROM " + ItemTable + " ORDER BY " + ItemFolderIdColumn + ", " + ItemIdColumn);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const rtl::Variant folder = q.FieldByName(ItemFolderIdColumn).Value();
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
            {q.FieldByName(ItemNameColumn).AsString(), q.FieldByName(ItemIdColumn).Value()});
    }
    q.Close();
    runCache_->listings.merge(listings);
}

bool TVuzazuz::ExportFolder(std::int32_t folderId) {
    LastExportError.clear();
    return InFolderRun([&] { return DoExportFolder(folderId, TExpImpFolderOptions::tExpImpFolderOnly); });
}

bool TVuzazuz::ExportFolderWithSubFolders(std::int32_t folderId) {
    LastExportError.clear();
    return InFolderRun([&] {
        EmptyFolderList();
        return rtl::TryFinally([&] { return ExportFolderTree(folderId); }, [this] { EmptyFolderList(); });
    });
}

bool TVuzazuz::ExportFolderTree(std::int32_t folderId) {
    FolderList->Add(std::to_string(folderId));
    GetChildFolders(folderId);
    ReadRunListings();
    return rtl::TryFinally(
        [&] {
            InitializeProgressForm();
            ProgressTotal = 0;
            for (const std::string& id : *FolderList) {
                ProgressTotal += GetNrReportsInFolder(rtl::StrToInt(id));
            }
            ProgressPosition = 0;
            InitializeProgressData(ProgressTotal);
            const TFolderRun run(OnProgress, ProgressWindow(), ProgressPosition, ProgressTotal,
                                 TProgressCounting::DoneBefore);
            bool result = false;
            for (const std::string& id : *FolderList) {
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
        [this] { FinishProgressForm(); });
}

namespace {

// Depth first, lowest id first; a folder met twice means the parent links loop and the walk would
// never end.
void CollectChildFolders(TVuzazuz& c, std::int32_t folderId, std::set<std::int32_t>& seen) {
    std::int32_t child = c.GetFirstChild(folderId);
    while (child >= 0) {
        if (!seen.insert(child).second) {
            throw rtl::EInvalidOperation("The folder table's parent links form a loop at folder " +
                                         std::to_string(child));
        }
        c.FolderList->Add(std::to_string(child));
        if (c.HasChildren(child)) {
            CollectChildFolders(c, child, seen);
        }
        child = c.GetNextSibling(child);
    }
}

}  // namespace

void TVuzazuz::GetChildFolders(std::int32_t folderId) {
    std::set<std::int32_t> seen;
    for (const std::string& id : *FolderList) {
        std::int32_t v = 0;
        if (rtl::TryStrToInt(id, v)) {
            seen.insert(v);
        }
    }
    seen.insert(folderId);
    CollectChildFolders(*this, folderId, seen);
}

std::int32_t TVuzazuz::GetFirstChild(std::int32_t folderId) {
    return RunSQLSelectFirstFolder(folderId);
}

bool TVuzazuz::HasChildren(std::int32_t folderId) {
    return RunSQLSelectFolders(folderId);
}

std::int32_t TVuzazuz::GetNextSibling(std::int32_t folderId) {
    return RunSQLGetNextSibling(folderId);
}

bool TVuzazuz::IsFolderSibling(std::int32_t folderId1, std::int32_t folderId2) {
    return RunSQLGetParentId(folderId1) == RunSQLGetParentId(folderId2);
}

std::int32_t TVuzazuz::GetNrReportsInFolder(std::int32_t folderId) {
    if (runCache_ != nullptr) {
        // The run lists the folder's reports once: for the count now and for the export later.
        return static_cast<std::int32_t>(FolderReports(folderId).size());
    }
    return RunSQLSelectReports(folderId) ? Query().RecordCount() : 0;
}

}  // namespace vuzazuz
