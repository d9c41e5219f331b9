// The explorer's management actions on the folder and item tables: rename, move, delete to and
// restore from the recycle bin, new and deleted folders, the recycle bin emptied.
//
// Each changes its one row with one statement whose WHERE clause holds the row as the caller saw
// it, so a row that another connection changed in between is left alone (Changed). The look-ups
// before it (a name taken, the target folder there, a folder not moved below itself) run in the
// same transaction, after the name's lock that the imports take too.
#include <algorithm>
#include <vector>

#include "database/ExplorerStatements.h"
#include "database/QueryDiscipline.h"
#include "platform/ado/ADOConnection.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz {

namespace {

using namespace statement;

// Work in a transaction of its own (begun unless the caller has one), committed when it is Done.
template <typename Work>
TManageResult InTransaction(ado::TADOQuery& query, Work&& work) {
    return ado::RunOwnTransaction(query.Connection(), [&](ado::TOwnTransaction& transaction) {
        const TManageResult result = work();
        // A refusal or an exception from the work gets past this point without Commit, so only a
        // Done result makes the statements of the work lasting here.
        if (result == TManageResult::Done) {
            transaction.Commit();
        }
        return result;
    });
}

// Only the test trims: a name of three spaces is refused, but " A " passes and is stored with its
// spaces.
[[nodiscard]] bool Blank(std::string_view name) {
    return rtl::Trim(std::string(name)).empty();
}

// A date-time as the inserts bind it (the general float format's 15 digits), or null.
void SetDate(ado::TADOQuery& query, std::string_view name, const rtl::Variant& value) {
    // An empty variant is bound as null too, since neither holds a number that AsDouble could
    // give.
    if (value.IsNull() || value.IsEmpty()) {
        query.ParamByName(name).Value = rtl::Null();
        return;
    }
    // The value goes through its text and back, so digits beyond the fifteenth are dropped:
    // 45000.1234567891234 is bound as 45000.1234567891.
    SetFloat(query, name, rtl::StrToFloat(rtl::FloatToStr(value.AsDouble())));
}

}  // namespace

// Answers whether the select finds any row, without reading it. ExceptId leaves out the item being
// renamed or moved, so its own row never counts as a clash. The look-up replaces the text and
// parameters of the shared query, so callers must run it before they prepare their own statement.
bool TExplorerStatements::ItemNameTaken(std::int32_t FolderId, std::string_view Name, std::int32_t ExceptId) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT " + ItemIdColumn() + " FROM " + ItemTable() + " WHERE " + ItemFolderIdColumn() +
                   "=:FOLDERID AND " + ItemNameColumn() + "=:ITEMNAME AND " + ItemIdColumn() + "<>:ITEMID ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", Name);
    SetInteger(q, "ITEMID", ExceptId);
    q.Open();
    const bool taken = !q.Eof();
    // Nothing of the look-up stays open on the shared query once the answer is known.
    q.Close();
    return taken;
}

// The folder counterpart of ItemNameTaken: names clash only under the same ParentId, so two
// folders of one name may exist below different parents. It uses the shared query in the same way
// and must also come before the caller's own statement is prepared.
bool TExplorerStatements::FolderNameTaken(std::int32_t ParentId, std::string_view Name,
                                          std::int32_t ExceptId) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT " + FolderIdColumn() + " FROM " + FolderTable() + " WHERE " + FolderParentIdColumn() +
                   "=:PARENTID AND " + FolderNameColumn() + "=:FOLDERNAME AND " + FolderIdColumn() +
                   "<>:FOLDERID ");
    SetInteger(q, "PARENTID", ParentId);
    SetString(q, "FOLDERNAME", Name);
    SetInteger(q, "FOLDERID", ExceptId);
    q.Open();
    const bool taken = !q.Eof();
    q.Close();
    return taken;
}

// Climbs from FolderId through GetParentId until it meets Ancestor or an id of 0 or less. A folder
// counts as within itself. With parents 7 -> 5 -> 3, IsWithin(7, 3) visits 7, 5 and 3 and answers
// true; IsWithin(0, 3) answers false without a step.
bool TExplorerStatements::IsWithin(std::int32_t FolderId, std::int32_t Ancestor) {
    // A chain that loops (rows made by hand) ends the climb once it comes round again.
    std::vector<std::int32_t> seen;
    for (std::int32_t at = FolderId; at > 0;) {
        if (at == Ancestor) {
            return true;
        }
        // With 8 and 9 as each other's parent and 3 as Ancestor, the climb goes 8, 9, 8 and stops
        // here, because everything on the loop has already been compared.
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) {
            return false;
        }
        seen.push_back(at);
        at = GetParentId(at);
    }
    return false;
}

TManageResult TExplorerStatements::RenameReport(const TItemPlace& Item, std::string_view NewName) {
    // A name that LeftChars would shorten is over the limit; it is refused rather than stored cut
    // off.
    if (Blank(NewName) || rtl::LeftChars(NewName, kMaxItemName) != NewName) {
        return TManageResult::BadName;
    }
    ado::TADOQuery& q = query_;
    return InTransaction(q, [&] {
        // The lock comes before the look-up, so no other connection taking the same lock can claim
        // the name between the look-up and the update.
        LockName(q, "item", Item.folderId, NewName);
        if (ItemNameTaken(Item.folderId, NewName, Item.id)) {
            return TManageResult::NameTaken;
        }
        // Prepared only now because ItemNameTaken used the same query object. If the caller saw
        // item 12 in folder 3 and it has since moved to folder 5, the clause FOLDERID=3 matches no
        // row, ExecSQL answers 0 and the result is Changed.
        Replace(q, " UPDATE " + ItemTable() + " SET " + ItemNameColumn() + "=:NEWNAME WHERE " +
                       ItemIdColumn() + "=:ITEMID AND " + ItemFolderIdColumn() + "=:FOLDERID AND " +
                       ItemNameColumn() + "=:ITEMNAME ");
        SetString(q, "NEWNAME", NewName);
        SetInteger(q, "ITEMID", Item.id);
        SetInteger(q, "FOLDERID", Item.folderId);
        SetString(q, "ITEMNAME", Item.name);
        return q.ExecSQL() == 1 ? TManageResult::Done : TManageResult::Changed;
    });
}

// Serves deleting, restoring and plain moves alike: a negative ToFolder is the recycle bin.
// Deleted has three cases: no value leaves the deletion date as it is, a value holding null clears
// it, and a value holding a date sets it.
TManageResult TExplorerStatements::MoveReport(const TItemPlace& Item, std::int32_t ToFolder,
                                              const std::optional<rtl::Variant>& Deleted) {
    ado::TADOQuery& q = query_;
    return InTransaction(q, [&] {
        // In the recycle bin names may repeat: reports of one name come there from many folders.
        if (ToFolder >= 0) {
            LockName(q, "item", ToFolder, Item.name);
            // Folder 0 is accepted without a look-up; only a positive id must have a row.
            if (ToFolder > 0 && !SelectFolder(ToFolder)) {
                return TManageResult::NoSuchFolder;
            }
            if (ItemNameTaken(ToFolder, Item.name, Item.id)) {
                return TManageResult::NameTaken;
            }
        }
        Replace(q, " UPDATE " + ItemTable() + " SET " + ItemFolderIdColumn() + "=:TOFOLDER" +
                       (Deleted ? ", " + ItemDeletedColumn() + "=:DELETED" : std::string()) + " WHERE " +
                       ItemIdColumn() + "=:ITEMID AND " + ItemFolderIdColumn() + "=:FOLDERID AND " +
                       ItemNameColumn() + "=:ITEMNAME ");
        SetInteger(q, "TOFOLDER", ToFolder);
        // The parameter is set under the same condition that put it into the text, because
        // ParamByName raises for a name the statement does not have.
        if (Deleted) {
            SetDate(q, "DELETED", *Deleted);
        }
        SetInteger(q, "ITEMID", Item.id);
        SetInteger(q, "FOLDERID", Item.folderId);
        SetString(q, "ITEMNAME", Item.name);
        return q.ExecSQL() == 1 ? TManageResult::Done : TManageResult::Changed;
    });
}

// The lock and the look-up use the parent the caller saw. Should the folder have moved since, the
// PARENTID clause of the update matches nothing, so a check made under the wrong parent cannot
// lead to a rename.
TManageResult TExplorerStatements::RenameFolder(const TFolderPlace& Folder, std::string_view NewName) {
    if (Blank(NewName)) {
        return TManageResult::BadName;
    }
    ado::TADOQuery& q = query_;
    return InTransaction(q, [&] {
        LockName(q, "folder", Folder.parentId, NewName);
        if (FolderNameTaken(Folder.parentId, NewName, Folder.id)) {
            return TManageResult::NameTaken;
        }
        Replace(q, " UPDATE " + FolderTable() + " SET " + FolderNameColumn() + "=:NEWNAME WHERE " +
                       FolderIdColumn() + "=:FOLDERID AND " + FolderParentIdColumn() + "=:PARENTID AND " +
                       FolderNameColumn() + "=:FOLDERNAME ");
        SetString(q, "NEWNAME", NewName);
        SetInteger(q, "FOLDERID", Folder.id);
        SetInteger(q, "PARENTID", Folder.parentId);
        SetString(q, "FOLDERNAME", Folder.name);
        return q.ExecSQL() == 1 ? TManageResult::Done : TManageResult::Changed;
    });
}

// Only the folder's own row changes; its subfolders and reports refer to it by id and so move
// along with it.
TManageResult TExplorerStatements::MoveFolder(const TFolderPlace& Folder, std::int32_t ToParent) {
    ado::TADOQuery& q = query_;
    return InTransaction(q, [&] {
        LockName(q, "folder", ToParent, Folder.name);
        // The recycle bin holds reports only.
        if (ToParent < 0 || (ToParent > 0 && !SelectFolder(ToParent))) {
            return TManageResult::NoSuchFolder;
        }
        // Without this check the move could close a loop cut off from the top. Moving folder 3
        // below 7, where 7 lies in 5 and 5 in 3, is refused, as is moving 3 into 3.
        if (IsWithin(ToParent, Folder.id)) {
            return TManageResult::IntoItself;
        }
        if (FolderNameTaken(ToParent, Folder.name, Folder.id)) {
            return TManageResult::NameTaken;
        }
        Replace(q, " UPDATE " + FolderTable() + " SET " + FolderParentIdColumn() + "=:TOPARENT WHERE " +
                       FolderIdColumn() + "=:FOLDERID AND " + FolderParentIdColumn() + "=:PARENTID AND " +
                       FolderNameColumn() + "=:FOLDERNAME ");
        SetInteger(q, "TOPARENT", ToParent);
        SetInteger(q, "FOLDERID", Folder.id);
        SetInteger(q, "PARENTID", Folder.parentId);
        SetString(q, "FOLDERNAME", Folder.name);
        return q.ExecSQL() == 1 ? TManageResult::Done : TManageResult::Changed;
    });
}

// WantedId 0 leaves the choice of id to InsertFolderId; any other value asks for that very id. The
// refusals before the insert leave FolderId untouched.
TManageResult TExplorerStatements::NewFolder(std::string_view Name, std::int32_t ParentId,
                                             std::int32_t& FolderId, std::int32_t WantedId) {
    if (Blank(Name)) {
        return TManageResult::BadName;
    }
    ado::TADOQuery& q = query_;
    return InTransaction(q, [&] {
        LockName(q, "folder", ParentId, Name);
        if (ParentId < 0 || (ParentId > 0 && !SelectFolder(ParentId))) {
            return TManageResult::NoSuchFolder;
        }
        // A new folder has no row of its own to leave out, hence the 0.
        if (FolderNameTaken(ParentId, Name, 0)) {
            return TManageResult::NameTaken;
        }
        if (WantedId == 0) {
            // FolderId is assigned before the outcome is tested, so after a failed insert it holds
            // kNotFound; callers should go by the result.
            FolderId = InsertFolderId(Name, ParentId);
            return FolderId == kNotFound ? TManageResult::Changed : TManageResult::Done;
        }
        if (SelectFolder(WantedId)) {
            return TManageResult::Changed;  // the id went to another folder meanwhile
        }
        Replace(q, " INSERT INTO " + FolderTable() + " (" + FolderIdColumn() + ", " + FolderNameColumn() +
                       ", " + FolderParentIdColumn() + ") VALUES (:FOLDERID, :FOLDERNAME, :PARENTID) ");
        SetInteger(q, "FOLDERID", WantedId);
        SetString(q, "FOLDERNAME", Name);
        SetInteger(q, "PARENTID", ParentId);
        if (q.ExecSQL() != 1) {
            return TManageResult::Changed;
        }
        // On this path FolderId is set only after the insert has added its one row.
        FolderId = WantedId;
        return TManageResult::Done;
    });
}

// Deletes an empty folder only, so no subfolder or report is left pointing to a missing parent.
TManageResult TExplorerStatements::DeleteFolder(const TFolderPlace& Folder) {
    ado::TADOQuery& q = query_;
    return InTransaction(q, [&] {
        // The reports are looked up only when there are no subfolders. Whichever select found rows
        // is closed before returning; otherwise the Replace below closes the query.
        if (SelectFolders(Folder.id) || SelectReportNames(Folder.id)) {
            q.Close();
            return TManageResult::NotEmpty;
        }
        Replace(q, " DELETE * FROM " + FolderTable() + " WHERE " + FolderIdColumn() + "=:FOLDERID AND " +
                       FolderParentIdColumn() + "=:PARENTID AND " + FolderNameColumn() + "=:FOLDERNAME ");
        SetInteger(q, "FOLDERID", Folder.id);
        SetInteger(q, "PARENTID", Folder.parentId);
        SetString(q, "FOLDERNAME", Folder.name);
        return q.ExecSQL() == 1 ? TManageResult::Done : TManageResult::Changed;
    });
}

// Deletes the row for good, in whichever folder Item names, not just the recycle bin. No name lock
// is needed, since a deletion can only free a name.
TManageResult TExplorerStatements::RemoveReport(const TItemPlace& Item) {
    ado::TADOQuery& q = query_;
    return InTransaction(q, [&] {
        Replace(q, " DELETE * FROM " + ItemTable() + " WHERE " + ItemIdColumn() + "=:ITEMID AND " +
                       ItemFolderIdColumn() + "=:FOLDERID AND " + ItemNameColumn() + "=:ITEMNAME ");
        SetInteger(q, "ITEMID", Item.id);
        SetInteger(q, "FOLDERID", Item.folderId);
        SetString(q, "ITEMNAME", Item.name);
        return q.ExecSQL() == 1 ? TManageResult::Done : TManageResult::Changed;
    });
}

// Answers how many reports were deleted, 0 for a bin that was already empty.
int TExplorerStatements::EmptyRecycleBin() {
    ado::TADOQuery& q = query_;
    int removed = 0;
    (void)InTransaction(q, [&] {
        // Every negative folder id counts as the bin, matching the ToFolder >= 0 test in
        // MoveReport.
        Replace(q, " DELETE * FROM " + ItemTable() + " WHERE " + ItemFolderIdColumn() + "<0 ");
        removed = q.ExecSQL();
        // Done whatever the count, so that the deletion is committed; the count leaves through
        // removed, which is why the result can be dropped.
        return TManageResult::Done;
    });
    return removed;
}

}  // namespace vuzazuz
