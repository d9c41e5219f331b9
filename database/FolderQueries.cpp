// The statements on the folder table (RBFOLDER unless the explorer names another).
#include <algorithm>

#include "component/Vuzazuz.h"
#include "database/QueryDiscipline.h"
#include "platform/ado/ADOQuery.h"

namespace vuzazuz {

namespace {

using namespace statement;

// Being negative, this value also trips the parentId < 0 test in RunSQLGetNextSibling, so a folder
// that has no row ends there without a second select.
constexpr std::int32_t kNotFound = -10000;
constexpr std::int32_t kNoFolder = -1;

}  // namespace

// True leaves the query open on the folder's row, and callers read the columns from there. The
// next statement on the same query replaces that result, so take the values out first.
bool TVuzazuz::RunSQLSelectFolder(std::int32_t FolderId) {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + FolderTable + " WHERE " + FolderIdColumn + "=:FOLDERID ");
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    return q.RecordCount() == 1;
}

// False covers both no match and several matches. FindOrInsertFolder tells the two apart by
// reading RecordCount from the result this leaves open.
bool TVuzazuz::RunSQLSelectFolder(std::string_view FolderName, std::int32_t ParentId) {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + FolderTable + " WHERE " + FolderNameColumn + "=:ITEMNAME AND " +
                   FolderParentIdColumn + "=:PARENTID ");
    SetString(q, "ITEMNAME", FolderName);
    SetInteger(q, "PARENTID", ParentId);
    q.Open();
    return q.RecordCount() == 1;
}

std::int32_t TVuzazuz::RunSQLSelectFirstFolder(std::int32_t ParentId) {
    std::int32_t result = kNoFolder;
    Initialize();
    ado::TADOQuery& q = Query();
    // The ascending order makes the first row the lowest id, so only that row is read.
    Replace(q, " SELECT * FROM " + FolderTable + " WHERE " + FolderParentIdColumn + "=:PARENTID ORDER BY " +
                   FolderIdColumn);
    SetInteger(q, "PARENTID", ParentId);
    q.Open();
    if (q.RecordCount() >= 1) {
        // The plain conversion: a null id here is an error, not 0.
        result = q.FieldByName(FolderIdColumn).Value().AsInteger();
    }
    return result;
}

bool TVuzazuz::RunSQLSelectFolders(std::int32_t ParentId) {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + FolderTable + " WHERE " + FolderParentIdColumn + "=:PARENTID ORDER BY " +
                   FolderIdColumn);
    SetInteger(q, "PARENTID", ParentId);
    q.Open();
    return q.RecordCount() > 0;
}

std::int32_t TVuzazuz::RunSQLGetParentId(std::int32_t FolderId) {
    std::int32_t result = kNotFound;
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + FolderTable + " WHERE " + FolderIdColumn + "=:FOLDERID ");
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    if (q.RecordCount() == 1) {
        result = VarToInt(q.FieldByName(FolderParentIdColumn).Value());
    }
    return result;
}

// Siblings are ordered by id, not by name. With folders 3, 7 and 9 under one parent, 7 gives 9 and
// 9 gives kNoFolder. Starting from RunSQLSelectFirstFolder and repeating this call walks the
// children of a non-negative parent in ascending order.
std::int32_t TVuzazuz::RunSQLGetNextSibling(std::int32_t FolderId) {
    std::int32_t result = kNoFolder;
    Initialize();
    // This look-up runs on the same query object, so its result must be copied out before the
    // sibling select below replaces it.
    const std::int32_t parentId = RunSQLGetParentId(FolderId);
    // Besides kNotFound, this stops at a folder whose stored parent id is negative: it is reported
    // as having no next sibling.
    if (parentId < 0) {
        return result;
    }
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + FolderTable + " WHERE " + FolderParentIdColumn + "=:PARENTID AND " +
                   FolderIdColumn + ">:FOLDERID " + "ORDER BY " + FolderIdColumn);
    SetInteger(q, "PARENTID", parentId);
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    if (q.RecordCount() >= 1) {
        result = VarToInt(q.FieldByName(FolderIdColumn).Value());
    }
    return result;
}

bool TVuzazuz::RunSQLInsertFolder(std::string_view FolderName, std::int32_t ParentId) {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " INSERT INTO " + FolderTable + " (" + FolderNameColumn + " ,  " + FolderParentIdColumn +
                   " ) " + " VALUES               (:FOLDERNAME , :PARENTID ) ");
    SetString(q, "FOLDERNAME", FolderName);
    SetInteger(q, "PARENTID", ParentId);
    return q.ExecSQL() == 1;
}

bool TVuzazuz::FindOrInsertFolder(std::string_view FolderName, std::int32_t ParentId,
                                  std::int32_t& FolderId) {
    // The lock comes before the look-up so that search and insert form one step. Taken later, two
    // connections could both find no folder and both insert one.
    LockName(Query(), "folder", ParentId, FolderName);
    if (!RunSQLSelectFolder(FolderName, ParentId)) {
        ado::TADOQuery& q = Query();
        if (q.RecordCount() > 1) {
            // Two runs that once made the same folder at the same moment: the first one made stays
            // the folder of the name, and no import of that path fails for the other.
            std::int32_t lowest = VarToInt(q.FieldByName(FolderIdColumn).Value());
            // The select by name has no ORDER BY, so every row has to be compared: ids 12, 5, 9
            // give 5.
            for (q.Next(); !q.Eof(); q.Next()) {
                lowest = std::min(lowest, VarToInt(q.FieldByName(FolderIdColumn).Value()));
            }
            if (OnNotice) {
                OnNotice(std::to_string(q.RecordCount()) + " folders \"" + std::string(FolderName) +
                         "\" in folder " + std::to_string(ParentId) + "; using the lowest id, " +
                         std::to_string(lowest));
            }
            FolderId = lowest;
            return true;
        }
        // The insert reports only a row count, so the select is repeated to obtain the new row's
        // id. A failed insert skips that select.
        if (!RunSQLInsertFolder(FolderName, ParentId) || !RunSQLSelectFolder(FolderName, ParentId)) {
            return false;
        }
    }
    // Both ways here, found at once or just inserted, end with a select that matched exactly one
    // row, so the query stands on the wanted folder.
    FolderId = VarToInt(Query().FieldByName(FolderIdColumn).Value());
    return true;
}

bool TVuzazuz::RunSQLDeleteAllFolders() {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " DELETE * FROM " + FolderTable + " ");
    // Zero deleted rows count as success, so clearing an already empty table returns true.
    return q.ExecSQL() >= 0;
}

}  // namespace vuzazuz
