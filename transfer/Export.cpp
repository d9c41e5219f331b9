// Report and folder export: report items of the database into exchange files.
#include <cerrno>
#include <set>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/FileNames.h"

namespace vuzazuz {

namespace {

// A date column's value; a column left empty (Null) reads as no date.
double DateValue(const rtl::Variant& value) {
    return value.IsNull() ? 0.0 : value.AsDateTime();
}

}  // namespace

bool TVuzazuz::ExportReport(std::int32_t itemId, std::int32_t folderId, const std::string& itemName) {
    bool result = false;
    LastExportError.clear();
    try {
        std::string baseName = itemName;
        if (AutoNames && !EncodeName(folderId, itemName, baseName)) {
            return false;
        }
        // Whatever the database holds, the file stays inside the export directory.
        if (!IsPlainBaseName(baseName)) {
            LastExportError = "\"" + baseName + "\" is not a valid file name";
            return false;
        }
        const std::string target =
            ExportDirectory.empty() ? baseName : ExportDirectory + rtl::PathDelim + baseName;
        if (!IsValidFileName(target)) {
            LastExportError = "\"" + target + "\" holds a character a file name may not hold (< > \" [ ] |)";
            return false;
        }
        if (!RunSQLSelectReport(itemId)) {
            LastExportError = "no report item has this id";
            return false;
        }
        ado::TADOQuery& q = Query();
        TZavaItemInfo info;
        info.Deleted = DateValue(q.FieldByName(ItemDeletedColumn).Value());
        info.FolderId = folderId;
        info.ItemId = itemId;
        info.Modified = DateValue(q.FieldByName(ItemModifiedColumn).Value());
        info.ItemName = q.FieldByName(ItemNameColumn).AsString();
        info.ItemSize = VarToInt(q.FieldByName(ItemSizeColumn).Value());
        info.ItemType = VarToInt(q.FieldByName(ItemTypeColumn).Value());
        info.Template = LoadReportFromDatabaseByStream(itemId);
        if (info.Template.empty()) {
            LastExportError = "its template is empty";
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
        // The record is built in memory, then written beside the old file in one write and renamed
        // over it only when complete.
        auto memory = std::make_unique<rtl::TMemoryStream>();
        const rtl::TMemoryStream& bytes = *memory;
        TDataFile file(fileName, std::move(memory));
        if (SaveExchangeData(&file, &info)) {
            result = rtl::WriteFileReplacingOpen(fileName, [&](std::unique_ptr<rtl::TFileStream> temporary) {
                const auto size = static_cast<std::int64_t>(bytes.View().size());
                if (temporary->Write(bytes.View().data(), size) != size) {
                    throw rtl::EWriteError("Cannot write \"" + fileName +
                                           "\": " + rtl::SysErrorMessage(errno));
                }
                return true;
            });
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
    if (!RunSQLSelectReport(itemId)) {
        return false;
    }
    ado::TADOQuery& q = Query();
    const std::string name = q.FieldByName(ItemNameColumn).Value().AsString();
    const std::int32_t folderId = q.FieldByName(ItemFolderIdColumn).Value().AsInteger();
    return ExportReport(itemId, folderId, name);
}

bool TVuzazuz::DoExportFolder(std::int32_t folderId, TExpImpFolderOptions options) {
    const bool ownRun = options == TExpImpFolderOptions::tExpImpFolderOnly;
    if (ownRun) {
        ProgressTotal = 0;
        InitializeProgressForm();
    }
    rtl::Finally finish([&] {
        if (ownRun) {
            FinishProgressForm();
        }
    });
    if (folderId >= 1 && !RunSQLSelectFolder(folderId)) {
        return false;
    }
    bool result = true;
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    if (RunSQLSelectReports(folderId)) {
        ado::TADOQuery& q = Query();
        while (!q.Eof()) {
            names.push_back(q.FieldByName(ItemNameColumn).AsString());
            ids.push_back(VarToInt(q.FieldByName(ItemIdColumn).Value()));
            q.Next();
        }
        q.Close();
    }
    if (names.empty()) {
        return true;
    }
    if (ownRun) {
        ProgressTotal = static_cast<std::int32_t>(names.size());
        ProgressPosition = 0;
        InitializeProgressData(ProgressTotal);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (OnProgress) {
            OnProgress(ProgressPosition, ProgressTotal);
        }
        ++ProgressPosition;
        if (ShowProgress) {
            ProgressForm->UpdateLabel();
        }
        result = ExportReport(ids[i], folderId, names[i]);
        if (!result) {
            // The run's error names the report it ended at, whatever the reason.
            LastExportError = "report " + std::to_string(ids[i]) + " \"" + names[i] +
                              "\": " + (LastExportError.empty() ? "not exported" : LastExportError);
        }
        if (ShowProgress) {
            ProgressForm->UpdateProgress();
        }
        if (!result || (ShowProgress && !ProgressForm->Running)) {
            break;
        }
    }
    return result;
}

namespace {

// A folder run reads the tree and its items as of one moment, in one snapshot transaction on the
// query's connection (unless the host has one open): nobody's later change shows up half way, no
// report vanishes under it, and it holds up no other writer (SQLite: a deferred BEGIN; PostgreSQL:
// REPEATABLE READ, READ ONLY where the connection was opened read-only, as no handler writes then).
// The run itself changes nothing; it commits at the end so that whatever a host's event handler
// wrote on the same connection stays.
class ReadSnapshot {
  public:
    explicit ReadSnapshot(ado::TADOQuery& query)
        : transaction_(query.Connection(), ado::TTransactionKind::tkSnapshot) {}
    ~ReadSnapshot() {
        try {
            transaction_.Commit();
        } catch (const std::exception&) {
            // The transaction rolls back instead; the run's own result stands.
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    ado::TOwnTransaction transaction_;
};

}  // namespace

bool TVuzazuz::ExportFolder(std::int32_t folderId) {
    const ReadSnapshot snapshot(Query());
    return DoExportFolder(folderId, TExpImpFolderOptions::tExpImpFolderOnly);
}

bool TVuzazuz::ExportFolderWithSubFolders(std::int32_t folderId) {
    const ReadSnapshot snapshot(Query());
    bool result = false;
    EmptyFolderList();
    rtl::Finally emptyAtEnd([this] { EmptyFolderList(); });
    FolderList->Add(std::to_string(folderId));
    GetChildFolders(folderId);

    InitializeProgressForm();
    rtl::Finally finish([this] { FinishProgressForm(); });
    ProgressTotal = 0;
    for (const std::string& id : *FolderList) {
        ProgressTotal += GetNrReportsInFolder(rtl::StrToInt(id));
    }
    ProgressPosition = 0;
    InitializeProgressData(ProgressTotal);
    for (const std::string& id : *FolderList) {
        if (ShowProgress && !ProgressForm->Running) {
            result = false;
        } else {
            result = DoExportFolder(rtl::StrToInt(id), TExpImpFolderOptions::tExpImpFolderWithSubFolder);
        }
        if (!result) {
            break;
        }
    }
    return result;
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
    return RunSQLSelectReports(folderId) ? Query().RecordCount() : 0;
}

}  // namespace vuzazuz
