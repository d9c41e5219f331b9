// The statements on the folder table (RBFOLDER unless the explorer names another) and on the item
// table (RBITEM unless it names another), and the template and blob loads.
#include "database/ExplorerStatements.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "database/FolderRunCache.h"
#include "database/QueryDiscipline.h"
#include "database/TemplateForms.h"
#include "datafile/DataFile.h"
#include "platform/ado/Driver.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz {

namespace {

using namespace statement;

// The date-time as the general float format writes it (15 significant digits), read back.
double Normalized(rtl::TDateTime value) {
    // A time such as 45000.123456789012 is stored as 45000.123456789: the digits past the
    // fifteenth are dropped here, so the number bound to a statement is the one its text form
    // reads back to.
    return rtl::StrToFloat(rtl::FloatToStr(value));
}

// The name by which statements and loads name the template column, whatever the explorer calls it.
constexpr std::string_view kTemplate = "TEMPLATE";

}  // namespace

// The null test comes first because the plain integer conversion of a null raises. Callers that
// must tell a null from a stored 0 cannot use this.
std::int32_t IntegerOrZero(const rtl::Variant& value) {
    if (value == rtl::Null()) {
        return 0;
    }
    return value.AsInteger();
}

namespace {

// The id that an insert ... RETURNING in q gives back: kNotFound unless it made exactly one row.
std::int32_t ReturnedId(ado::TADOQuery& q) {
    // Opened rather than executed, since the insert answers with a result row that has to be read.
    q.Open();
    std::int32_t id = TExplorerStatements::kNotFound;
    if (!q.Eof()) {
        id = IntegerOrZero(q.Fields(0).Value());
        q.Next();
        // One row of id 41 answers 41; rows 41 and 42 answer kNotFound, as does an empty result.
        // The answer takes nothing back: whatever the insert made stays unless the caller's
        // transaction is rolled back.
        id = q.Eof() ? id : TExplorerStatements::kNotFound;
    }
    q.Close();
    return id;
}

}  // namespace

// The run pointer may be null, and the methods that use it test for that before they read or fill
// it. The query is held by reference, so several objects on one query see each other's text and
// rows replaced.
TExplorerStatements::TExplorerStatements(ado::TADOQuery& query, TExplorerNames names, TFolderRunCache* run)
    : query_(query), names_(std::move(names)), run_(run) {}

// These accessors give names for statement text, with the setting's name passed along for the
// error. Reading a result uses the raw value in names_ with FieldByName instead, because there the
// name picks a field and is not part of any SQL.
std::string TExplorerStatements::FolderTable() const {
    return SqlName(query_, "FolderTable", names_.FolderTable);
}

std::string TExplorerStatements::ItemTable() const {
    return SqlName(query_, "ItemTable", names_.ItemTable);
}

std::string TExplorerStatements::FolderIdColumn() const {
    return SqlName(query_, "FolderIdColumn", names_.FolderIdColumn);
}

std::string TExplorerStatements::FolderNameColumn() const {
    return SqlName(query_, "FolderNameColumn", names_.FolderNameColumn);
}

std::string TExplorerStatements::FolderParentIdColumn() const {
    return SqlName(query_, "FolderParentIdColumn", names_.FolderParentIdColumn);
}

std::string TExplorerStatements::ItemDeletedColumn() const {
    return SqlName(query_, "ItemDeletedColumn", names_.ItemDeletedColumn);
}

std::string TExplorerStatements::ItemFolderIdColumn() const {
    return SqlName(query_, "ItemFolderIdColumn", names_.ItemFolderIdColumn);
}

std::string TExplorerStatements::ItemIdColumn() const {
    return SqlName(query_, "ItemIdColumn", names_.ItemIdColumn);
}

std::string TExplorerStatements::ItemTypeColumn() const {
    return SqlName(query_, "ItemTypeColumn", names_.ItemTypeColumn);
}

std::string TExplorerStatements::ItemModifiedColumn() const {
    return SqlName(query_, "ItemModifiedColumn", names_.ItemModifiedColumn);
}

std::string TExplorerStatements::ItemNameColumn() const {
    return SqlName(query_, "ItemNameColumn", names_.ItemNameColumn);
}

std::string TExplorerStatements::ItemSizeColumn() const {
    return SqlName(query_, "ItemSizeColumn", names_.ItemSizeColumn);
}

std::string TExplorerStatements::ItemTemplateColumn() const {
    return SqlName(query_, "ItemTemplateColumn", names_.ItemTemplateColumn);
}

bool TExplorerStatements::RowIsItem(std::int32_t ItemId) const {
    // Only an integer equal to the id is what the select of the id would match; a value the
    // comparison would convert is left to that select.
    const rtl::Variant id = query_.FieldByName(names_.ItemIdColumn).Value();
    const rtl::TVarType kind = id.VarType();
    // Compared as 64 bits so that a wide id is not cut down first: 4294967301 does not pass for
    // item 5, though its low 32 bits are 5.
    return (kind == rtl::TVarType::varInteger || kind == rtl::TVarType::varInt64) && id.AsInt64() == ItemId;
}

// Walks one open result forward across several calls: each call for the expected id moves from the
// row of the previous one to its own. A false answer is no verdict on the item, as SelectReport
// then asks for it alone.
bool TExplorerStatements::ReadInBatch(std::int32_t ItemId) {
    // Dereferenced without a test: SelectReport calls this when run_ is set, and another caller
    // must do the same.
    TFolderRunCache& run = *run_;
    // The id has to be exactly the next one due. With upcoming 3, 7, 9 and nextUpcoming at 1, a
    // request for 7 is served, while one for 9 returns false and leaves the position at 7.
    if (!run.batchReads || run.nextUpcoming >= run.upcoming.size() ||
        run.upcoming[run.nextUpcoming] != ItemId) {
        return false;
    }
    // The place is used up here even when the row turns out to be missing below, so the run goes
    // on with the following id.
    const std::size_t k = run.nextUpcoming++;
    ado::TADOQuery& q = query_;
    // The open result serves only while the query still has the batch's text and k lies inside its
    // range. Any other statement on the shared query in between changes the text, and a new batch
    // is then read from k on.
    if (!q.Active() || q.SQL().Text() != run.batchText || k < run.batchStart || k >= run.batchEnd) {
        // The next ids of the run, the last one repeated where fewer are left.
        std::string sql = " SELECT * FROM " + ItemTable() + " WHERE " + ItemIdColumn() + " IN (";
        for (std::size_t i = 0; i < kBatch; ++i) {
            sql += (i == 0 ? ":ID" : ", :ID") + std::to_string(i);
        }
        sql += ") ORDER BY " + ItemIdColumn();
        Replace(q, std::move(sql));
        // The number of markers is fixed, so the text is the same for every batch of the run and
        // cannot tell one from the next. The range kept here does that.
        run.batchStart = k;
        run.batchEnd = std::min(run.upcoming.size(), k + kBatch);
        for (std::size_t i = 0; i < kBatch; ++i) {
            // With 100 ids and k at 64, batchEnd is 100: ID0 to ID35 take positions 64 to 99, and
            // ID36 to ID63 repeat the id at 99. Repeats inside IN add no rows.
            SetInteger(q, "ID" + std::to_string(i), run.upcoming[std::min(k + i, run.batchEnd - 1)]);
        }
        q.Open();
        // Taken from the query after the open, so that later comparisons are made against the text
        // as the query itself holds it.
        run.batchText = q.SQL().Text();
    }
    // The rows come in id order, as the listing gave the ids: rows of ids the run did not ask for
    // are passed.
    while (!q.Eof() && !RowIsItem(ItemId)) {
        q.Next();
    }
    // The item has no row in the batch, or its id is of a type that RowIsItem leaves alone. The
    // select that follows replaces the batch, so the next id due starts a new one.
    if (q.Eof()) {
        return false;
    }
    // Noted so that a second SelectReport for the same id, such as a template load after a look at
    // the row, finds it still current and sends no statement.
    run.openItem = ItemId;
    run.openText = run.batchText;
    run.openFound = true;
    return true;
}

// Tries three sources in order: the row the query still holds, the run's batch, then a select of
// this one id. Whichever answers true, the item's row is current on the query, and the loads below
// read their column from there.
bool TExplorerStatements::SelectReport(std::int32_t ItemId) {
    ado::TADOQuery& q = query_;
    // Built before the reuse test, so the table and column names are checked even on a call that
    // sends no statement.
    std::string sql = " SELECT * FROM " + ItemTable() + " WHERE " + ItemIdColumn() + "=:ITEMID";
    // In a folder run the row that the query still holds, unmoved and for this id, is the row the
    // statement would read again from the run's snapshot: the template load takes it from there.
    if (run_ != nullptr && run_->openItem == ItemId && q.Active() && !q.Eof() &&
        q.SQL().Text() == run_->openText) {
        // A batch holds many items and may have been moved since, so the current row's own id
        // decides. If it is another item's, the call falls through to a new read.
        if (run_->openText == run_->batchText) {
            if (RowIsItem(ItemId)) {
                return true;
            }
        } else if (const ado::TParameter* id = q.Parameters().FindParam("ITEMID");
                   id != nullptr && id->Value == rtl::Variant(ItemId)) {
            // The single select has the same text for every item, so the bound ITEMID has to agree
            // as well. The recorded outcome is returned because more than one matching row counts
            // as not found even though a row is current.
            return run_->openFound;
        }
    }
    // ReadInBatch has already recorded the open row, so nothing is noted here.
    if (run_ != nullptr && ReadInBatch(ItemId)) {
        return true;
    }
    Replace(q, std::move(sql));
    SetInteger(q, "ITEMID", ItemId);
    q.Open();
    const bool found = q.RecordCount() == 1;
    // A miss is recorded too, and the three notes have to change together: a new id beside an old
    // text would let the reuse test above match the wrong result.
    if (run_ != nullptr) {
        run_->openItem = ItemId;
        run_->openText = q.SQL().Text();
        run_->openFound = found;
    }
    return found;
}

// This puts another text on the query, so in a folder run the next SelectReport by id finds no
// held row and reads again.
bool TExplorerStatements::SelectReport(std::int32_t FolderId, std::string_view ItemName) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + ItemTable() + " WHERE " + ItemFolderIdColumn() + "=:FOLDERID AND " +
                   ItemNameColumn() + "=:ITEMNAME ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    q.Open();
    return q.RecordCount() == 1;
}

// An empty answer does not separate a missing item from one whose stored name is empty.
std::string TExplorerStatements::SelectReportName(std::int32_t ItemId) {
    ado::TADOQuery& q = query_;
    Replace(q,
            " SELECT " + ItemNameColumn() + " FROM " + ItemTable() + " WHERE " + ItemIdColumn() + "=:ITEMID");
    SetInteger(q, "ITEMID", ItemId);
    q.Open();
    return q.RecordCount() == 1 ? q.FieldByName(names_.ItemNameColumn).AsString() : std::string();
}

std::int32_t TExplorerStatements::GetReportId(std::int32_t FolderId, std::string_view ItemName) {
    if (!SelectReport(FolderId, ItemName)) {
        return kNotFound;
    }
    // Reads the row that SelectReport has just left current. An item whose id is null answers 0,
    // not kNotFound.
    return IntegerOrZero(query_.FieldByName(names_.ItemIdColumn).Value());
}

// Differs from SelectReport by name in accepting several rows: the test is for a first row, not
// for a count of one.
bool TExplorerStatements::SelectReportRows(std::int32_t FolderId, std::string_view ItemName) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + ItemTable() + " WHERE " + ItemFolderIdColumn() + "=:FOLDERID AND " +
                   ItemNameColumn() + "=:ITEMNAME ORDER BY " + ItemIdColumn());
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    q.Open();
    return !q.Eof();
}

bool TExplorerStatements::SelectReports(std::int32_t FolderId) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + ItemTable() + " WHERE " + ItemFolderIdColumn() + "=:FOLDERID ORDER BY " +
                   ItemIdColumn());
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    return !q.Eof();
}

// The ids come out ascending, which is the order ReadInBatch needs to find its rows by moving
// forward only.
bool TExplorerStatements::SelectReportNames(std::int32_t FolderId) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT " + ItemIdColumn() + ", " + ItemNameColumn() + " FROM " + ItemTable() + " WHERE " +
                   ItemFolderIdColumn() + "=:FOLDERID ORDER BY " + ItemIdColumn());
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    return !q.Eof();
}

// Sorting by folder first keeps a folder's items together, so a reader can split the rows wherever
// the folder id changes.
bool TExplorerStatements::SelectAllReportNames() {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT " + ItemFolderIdColumn() + ", " + ItemIdColumn() + ", " + ItemNameColumn() +
                   " FROM " + ItemTable() + " ORDER BY " + ItemFolderIdColumn() + ", " + ItemIdColumn());
    q.Open();
    return !q.Eof();
}

bool TExplorerStatements::InsertReport(const TZavaItemInfo& ItemInfo, bool Replace) {
    // DeleteReport is true when there was nothing to delete, so replacing a name that does not
    // exist yet is a plain insert. Delete and insert are separate statements and no transaction is
    // opened here: a caller that needs both or neither has to hold one.
    if (Replace) {
        if (!DeleteReport(ItemInfo.FolderId, ItemInfo.ItemName)) {
            return false;
        }
    } else if (SelectReport(ItemInfo.FolderId, ItemInfo.ItemName)) {
        return false;
    }
    ado::TADOQuery& q = query_;
    // Qualified because the bool parameter Replace hides the function of that name inside this
    // method.
    statement::Replace(
        q, " INSERT INTO " + ItemTable() + " (" + ItemFolderIdColumn() + "," + ItemNameColumn() + "," +
               ItemSizeColumn() + "," + ItemTypeColumn() + "," + ItemModifiedColumn() + "," +
               ItemDeletedColumn() + ") " +
               " VALUES             (:FOLDERID         , :ITEMNAME        , :ITEMSIZE        , "
               ":ITEMTYPE        , :MODIFIED        , :DELETED        ) ");
    SetItemInfo(ItemInfo);
    return q.ExecSQL() == 1;
}

// Shared by InsertReport and StoreReport: both inserts must keep these six marker names. It binds
// only, so the statement has to be on the query beforehand.
void TExplorerStatements::SetItemInfo(const TZavaItemInfo& ItemInfo) {
    ado::TADOQuery& q = query_;
    SetInteger(q, "FOLDERID", ItemInfo.FolderId);
    // Cut to the stored length, so a name of 80 characters goes in as its first 75.
    SetString(q, "ITEMNAME", rtl::LeftChars(ItemInfo.ItemName, kMaxItemName));
    SetInteger(q, "ITEMSIZE", ItemInfo.ItemSize);
    SetInteger(q, "ITEMTYPE", ItemInfo.ItemType);
    SetFloat(q, "MODIFIED", Normalized(ItemInfo.Modified));
    SetFloat(q, "DELETED", Normalized(ItemInfo.Deleted));
}

std::int32_t TExplorerStatements::StoreReport(const TZavaItemInfo& ItemInfo, std::string_view Template,
                                              int* replaced) {
    // Zero deleted rows is a normal first import; only a negative count ends the store. The count
    // is handed to the caller before the insert runs, so replaced is set even when the store then
    // answers kNotFound.
    const int deleted = DeleteReportRows(ItemInfo.FolderId, ItemInfo.ItemName);
    if (deleted < 0) {
        return kNotFound;
    }
    if (replaced != nullptr) {
        *replaced = deleted;
    }
    ado::TADOQuery& q = query_;
    // The new row's id as the insert gives it back, where the engine's insert does and the name goes
    // in as given (a name cut short is not found by the look-up below, and the import fails).
    const bool returning = q.Connection() != nullptr && q.Connection()->Driver().InsertReturns() &&
                           rtl::LeftChars(ItemInfo.ItemName, kMaxItemName) == ItemInfo.ItemName;
    // The template column where the update puts it.
    statement::Replace(q, " INSERT INTO " + ItemTable() + " (" + ItemFolderIdColumn() + "," +
                              ItemNameColumn() + "," + ItemSizeColumn() + "," + ItemTypeColumn() + "," +
                              ItemModifiedColumn() + "," + ItemDeletedColumn() + "," + ItemTemplateColumn() +
                              ") " +
                              " VALUES (:FOLDERID, :ITEMNAME, :ITEMSIZE, :ITEMTYPE, :MODIFIED, :DELETED, "
                              ":TEMPLATE) " +
                              (returning ? "RETURNING " + ItemIdColumn() : std::string()));
    SetItemInfo(ItemInfo);
    SetBlob(q, "TEMPLATE", ado::TFieldType::ftBlob, Template);
    // With RETURNING the insert has to be opened to yield its id, so this path must not reach
    // ExecSQL below, which would run the insert a second time.
    if (returning) {
        return ReturnedId(q);
    }
    if (q.ExecSQL() != 1) {
        return kNotFound;
    }
    // The look-up by the name as the caller gave it, as the select after the insert has it.
    Replace(q, " SELECT " + ItemIdColumn() + " FROM " + ItemTable() + " WHERE " + ItemFolderIdColumn() +
                   "=:FOLDERID AND " + ItemNameColumn() + "=:ITEMNAME ");
    SetInteger(q, "FOLDERID", ItemInfo.FolderId);
    SetString(q, "ITEMNAME", ItemInfo.ItemName);
    q.Open();
    // A count other than one gives no certain id: with two rows of the name in the folder, either
    // could be the new one.
    if (q.RecordCount() != 1) {
        return kNotFound;
    }
    return q.FieldByName(names_.ItemIdColumn).Value().AsInteger();
}

// Unlike the insert from an item info, this writes the item type as a fixed 1 and names neither
// the modified nor the deleted column, which are left to the table's own defaults.
bool TExplorerStatements::InsertReport(std::int32_t FolderId, std::string_view ItemName,
                                       std::string_view Template, bool Replace) {
    if (Replace) {
        if (!DeleteReport(FolderId, ItemName)) {
            return false;
        }
    } else if (SelectReport(FolderId, ItemName)) {
        return false;
    }
    ado::TADOQuery& q = query_;
    statement::Replace(q, " INSERT INTO " + ItemTable() + " (" + ItemFolderIdColumn() + " , " +
                              ItemNameColumn() + " , " + ItemSizeColumn() + " , " + ItemTypeColumn() + " , " +
                              ItemTemplateColumn() + ") " +
                              " VALUES             (:FOLDERID, :ITEMNAME, :ITEMSIZE, 1        , :TEMPLATE) ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", rtl::LeftChars(ItemName, kMaxItemName));
    // The size is the template's length in bytes, not in characters. The other inserts take it
    // from the item info instead.
    SetInteger(q, "ITEMSIZE", static_cast<std::int32_t>(Template.size()));
    SetBlob(q, "TEMPLATE", ado::TFieldType::ftBlob, Template);
    return q.ExecSQL() == 1;
}

// Writes the template column alone: the stored size and modified date stay as they were, even when
// the new template has another length.
bool TExplorerStatements::UpdateReport(std::int32_t ItemId, std::string_view Template) {
    ado::TADOQuery& q = query_;
    statement::Replace(q, " UPDATE " + ItemTable() + " SET " + ItemTemplateColumn() + "=:TEMPLATE  WHERE (" +
                              ItemIdColumn() + "=:ITEMID) ");
    SetInteger(q, "ITEMID", ItemId);
    SetBlob(q, "TEMPLATE", ado::TFieldType::ftBlob, Template);
    return q.ExecSQL() == 1;
}

// Every row of the name in the folder is written. With two such rows both change and the answer is
// false, since true stands for a count of one.
bool TExplorerStatements::UpdateReport(std::int32_t FolderId, std::string_view ItemName,
                                       std::string_view Template) {
    ado::TADOQuery& q = query_;
    statement::Replace(q, " UPDATE " + ItemTable() + " SET " + ItemTemplateColumn() + "=:TEMPLATE  WHERE (" +
                              ItemFolderIdColumn() + "=:FOLDERID AND " + ItemNameColumn() + "=:ITEMNAME) ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    SetBlob(q, "TEMPLATE", ado::TFieldType::ftBlob, Template);
    return q.ExecSQL() == 1;
}

bool TExplorerStatements::UpdateBlob(std::int32_t ItemId, std::string_view ColumnName, std::string_view Value,
                                     ado::TFieldType FieldType) {
    // The column name is the one piece of this statement that cannot be bound: only an identifier
    // may go into the text.
    const std::string column(ColumnName);
    ado::TADOQuery& q = query_;
    // The name goes in as given. LoadBlob takes TEMPLATE for the explorer's template column
    // whatever that is called, but no such translation happens here.
    statement::Replace(q, " UPDATE " + ItemTable() + " SET " + SqlName(q, "blob column name", column) +
                              "=:BLOB " + " WHERE (ITEMID=:ITEMID) ");
    SetInteger(q, "ITEMID", ItemId);
    SetBlob(q, "BLOB", FieldType, Value);
    return q.ExecSQL() == 1;
}

// True means that the statement ran, not that a row went: a count of 0 is success. Callers that
// need the number use DeleteReportRows.
bool TExplorerStatements::DeleteReport(std::int32_t FolderId, std::string_view ItemName) {
    return DeleteReportRows(FolderId, ItemName) >= 0;
}

int TExplorerStatements::DeleteReportRows(std::int32_t FolderId, std::string_view ItemName) {
    ado::TADOQuery& q = query_;
    statement::Replace(q, " DELETE * FROM " + ItemTable() + " WHERE " + ItemFolderIdColumn() +
                              "=:FOLDERID AND " + ItemNameColumn() + "=:ITEMNAME ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    return q.ExecSQL();
}

// The former folder id is overwritten and not kept in the row, so a caller that may want to
// restore the item has to remember it.
bool TExplorerStatements::RecycleReport(std::int32_t ItemId, double Deleted) {
    ado::TADOQuery& q = query_;
    statement::Replace(q, " UPDATE " + ItemTable() + " SET " + ItemFolderIdColumn() + "=:FOLDERID, " +
                              ItemDeletedColumn() + "=:DELETED WHERE " + ItemIdColumn() + "=:ITEMID ");
    SetInteger(q, "FOLDERID", kRecycleBin);
    SetFloat(q, "DELETED", Normalized(Deleted));
    SetInteger(q, "ITEMID", ItemId);
    return q.ExecSQL() == 1;
}

bool TExplorerStatements::DeleteAllReports() {
    ado::TADOQuery& q = query_;
    statement::Replace(q, " DELETE * FROM " + ItemTable() + " ");
    return q.ExecSQL() >= 0;
}

std::int32_t TExplorerStatements::SelectRecycleBinId() {
    ado::TADOQuery& q = query_;
    statement::Replace(q, " SELECT " + ItemFolderIdColumn() + " FROM " + ItemTable() + " WHERE " +
                              ItemFolderIdColumn() + "<0 ");
    q.Open();
    if (q.RecordCount() != 1) {
        return kNotFound;
    }
    return IntegerOrZero(q.FieldByName(names_.ItemFolderIdColumn).Value());
}

bool TExplorerStatements::SelectTemplates(std::span<const std::int32_t> ItemIds) {
    // Refused before the query is touched, so a result that was open stays open. An empty list
    // could not work in any case, as the fill below repeats the last id.
    if (ItemIds.empty() || ItemIds.size() > kTemplateBatch) {
        throw rtl::EArgumentError("SelectTemplates takes 1 to " + std::to_string(kTemplateBatch) +
                                  " ids, not " + std::to_string(ItemIds.size()));
    }
    ado::TADOQuery& q = query_;
    std::string sql = " SELECT " + ItemIdColumn() + ", " + ItemTemplateColumn() + " FROM " + ItemTable() +
                      " WHERE " + ItemIdColumn() + " IN (";
    for (std::size_t i = 0; i < kTemplateBatch; ++i) {
        sql += (i == 0 ? ":ID" : ", :ID") + std::to_string(i);
    }
    sql += ") ORDER BY " + ItemIdColumn();
    Replace(q, std::move(sql));
    for (std::size_t i = 0; i < kTemplateBatch; ++i) {
        // For ids 5, 8 and 9, ID0 is 5, ID1 is 8 and ID2 to ID63 are all 9, which yields at most
        // one row per stored item. The rows come in id order and a missing item has none, so
        // results are matched by the id column and not by position in ItemIds.
        SetInteger(q, "ID" + std::to_string(i), ItemIds[std::min(i, ItemIds.size() - 1)]);
    }
    q.Open();
    return !q.Eof();
}

// Both sides of the second comparison are unquoted first, so a column configured as "Body" in
// double quotes is recognised from body as well.
bool TExplorerStatements::IsTemplateColumn(std::string_view column) const {
    return rtl::SameText(column, kTemplate) ||
           rtl::SameText(ado::UnquotedIdentifier(column), ado::UnquotedIdentifier(names_.ItemTemplateColumn));
}

std::string TExplorerStatements::LoadBlob(std::int32_t ItemId, std::string_view ColumnName) {
    if (!SelectReport(ItemId)) {
        return {};
    }
    const bool templ = IsTemplateColumn(ColumnName);
    rtl::TStringStream stream;
    // TEMPLATE is an alias here: the field is fetched under the explorer's own column name, since
    // the result may have no field called TEMPLATE.
    query_.FieldByName(templ ? std::string_view(names_.ItemTemplateColumn) : ColumnName).SaveToStream(stream);
    // Saving leaves the position behind the last byte written. Without the step back, TemplateText
    // would start reading at the end.
    stream.SetPosition(0);
    if (templ) {
        return TemplateText(stream);
    }
    return stream.TakeDataString();
}

std::string TExplorerStatements::LoadTemplate(std::int32_t FolderId, std::string_view ItemName) {
    if (!SelectReport(FolderId, ItemName)) {
        return {};
    }
    rtl::TStringStream stream;
    query_.FieldByName(names_.ItemTemplateColumn).SaveToStream(stream);
    stream.SetPosition(0);
    return TemplateText(stream);
}

// Skips TemplateText, so the answer is the stored form, which can differ from what LoadBlob and
// LoadTemplate give for the same item.
std::string TExplorerStatements::LoadStoredTemplate(std::int32_t ItemId) {
    if (!SelectReport(ItemId)) {
        return {};
    }
    return query_.FieldByName(names_.ItemTemplateColumn).Value().AsString();
}

// Takes the column name literally and converts nothing, so even the template column arrives in its
// stored form. The value goes in at the stream's current position, and the position is left behind
// it.
bool TExplorerStatements::LoadBlob(std::int32_t ItemId, std::string_view ColumnName, rtl::TStream& Stream) {
    if (!SelectReport(ItemId)) {
        return false;
    }
    const ado::TField& field = query_.FieldByName(ColumnName);
    if (field.IsNull()) {
        return false;
    }
    // An empty value writes nothing: the stream is then untouched, as for null.
    const std::int64_t before = Stream.Position();
    field.SaveToStream(Stream);
    // The position is compared rather than the size because the stream may already hold data from
    // the caller.
    if (Stream.Position() == before) {
        return false;
    }
    return Stream.Size() > 0;
}

bool TExplorerStatements::SelectFolder(std::int32_t FolderId) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + FolderTable() + " WHERE " + FolderIdColumn() + "=:FOLDERID ");
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    return q.RecordCount() == 1;
}

// Two folders of one name make this false just as none does, but the rows stay open on the query,
// and FolderIds depends on that.
bool TExplorerStatements::SelectFolder(std::string_view FolderName, std::int32_t ParentId) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + FolderTable() + " WHERE " + FolderNameColumn() + "=:ITEMNAME AND " +
                   FolderParentIdColumn() + "=:PARENTID ");
    SetString(q, "ITEMNAME", FolderName);
    SetInteger(q, "PARENTID", ParentId);
    q.Open();
    return q.RecordCount() == 1;
}

// The result of the select is dropped on purpose: it is false both for no folder and for several,
// and the open rows tell the two apart.
std::vector<std::int32_t> TExplorerStatements::FolderIds(std::string_view FolderName, std::int32_t ParentId) {
    (void)SelectFolder(FolderName, ParentId);
    std::vector<std::int32_t> ids;
    for (ado::TADOQuery& q = query_; !q.Eof(); q.Next()) {
        ids.push_back(IntegerOrZero(q.FieldByName(names_.FolderIdColumn).Value()));
    }
    // The select has no ORDER BY, so the sort is what makes front() the lowest id: rows 12 and 7
    // become 7, 12.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::int32_t TExplorerStatements::FindFolder(std::string_view FolderName, std::int32_t ParentId) {
    const std::vector<std::int32_t> ids = FolderIds(FolderName, ParentId);
    return ids.empty() ? kNotFound : ids.front();
}

// An answer from the run's memory leaves the query as it was, so callers must use the returned row
// and not the query's current one. It also means that an item row held for SelectReport survives
// the look-up.
TFolderRow TExplorerStatements::SelectFolderRow(std::int32_t FolderId) {
    if (run_ != nullptr) {
        if (const auto known = run_->folders.find(FolderId); known != run_->folders.end()) {
            return known->second;
        }
    }
    TFolderRow row;
    row.exists = SelectFolder(FolderId);
    if (row.exists) {
        // The parent is taken without IntegerOrZero, so a null is not turned into 0 here as it is
        // in GetParentId.
        row.parent = query_.FieldByName(names_.FolderParentIdColumn).Value();
        row.name = query_.FieldByName(names_.FolderNameColumn).AsString();
    }
    if (run_ != nullptr) {
        // A folder that was not found is remembered too, with exists false, so asking for it again
        // costs no statement.
        run_->folders.emplace(FolderId, row);
    }
    return row;
}

// Begins a walk through the children of a folder that GetNextSibling carries on. Each step is a
// statement of its own, so the query is free for other work between steps.
std::int32_t TExplorerStatements::SelectFirstFolder(std::int32_t ParentId) {
    std::int32_t result = kNoFolder;
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + FolderTable() + " WHERE " + FolderParentIdColumn() +
                   "=:PARENTID ORDER BY " + FolderIdColumn());
    SetInteger(q, "PARENTID", ParentId);
    q.Open();
    if (!q.Eof()) {
        // The plain conversion: a null id here is an error, not 0.
        result = q.FieldByName(names_.FolderIdColumn).Value().AsInteger();
    }
    return result;
}

bool TExplorerStatements::SelectFolders(std::int32_t ParentId) {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + FolderTable() + " WHERE " + FolderParentIdColumn() +
                   "=:PARENTID ORDER BY " + FolderIdColumn());
    SetInteger(q, "PARENTID", ParentId);
    q.Open();
    return !q.Eof();
}

// Id order is not tree order: a folder can have a lower id than its parent, so a reader must not
// expect to meet the parent first.
bool TExplorerStatements::SelectAllFolders() {
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + FolderTable() + " ORDER BY " + FolderIdColumn());
    q.Open();
    return !q.Eof();
}

std::int32_t TExplorerStatements::GetParentId(std::int32_t FolderId) {
    std::int32_t result = kNotFound;
    ado::TADOQuery& q = query_;
    Replace(q, " SELECT * FROM " + FolderTable() + " WHERE " + FolderIdColumn() + "=:FOLDERID ");
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    if (q.RecordCount() == 1) {
        result = IntegerOrZero(q.FieldByName(names_.FolderParentIdColumn).Value());
    }
    return result;
}

std::int32_t TExplorerStatements::GetNextSibling(std::int32_t FolderId) {
    std::int32_t result = kNoFolder;
    const std::int32_t parentId = GetParentId(FolderId);
    // Catches kNotFound, which is -10000, along with any negative parent stored in the row; either
    // way there is no sibling to look for.
    if (parentId < 0) {
        return result;
    }
    ado::TADOQuery& q = query_;
    // With siblings 4, 9 and 15, the answer after 4 is 9 and after 15 it is kNoFolder. Since the
    // test is greater-than, a walk goes on correctly when folders are added or removed between its
    // steps.
    Replace(q, " SELECT * FROM " + FolderTable() + " WHERE " + FolderParentIdColumn() + "=:PARENTID AND " +
                   FolderIdColumn() + ">:FOLDERID " + "ORDER BY " + FolderIdColumn());
    SetInteger(q, "PARENTID", parentId);
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    if (!q.Eof()) {
        result = IntegerOrZero(q.FieldByName(names_.FolderIdColumn).Value());
    }
    return result;
}

// Makes no check for an existing folder of the name; FindOrInsertFolder does that before it calls
// this.
bool TExplorerStatements::InsertFolder(std::string_view FolderName, std::int32_t ParentId) {
    ado::TADOQuery& q = query_;
    Replace(q, " INSERT INTO " + FolderTable() + " (" + FolderNameColumn() + " ,  " + FolderParentIdColumn() +
                   " ) " + " VALUES               (:FOLDERNAME , :PARENTID ) ");
    SetString(q, "FOLDERNAME", FolderName);
    SetInteger(q, "PARENTID", ParentId);
    return q.ExecSQL() == 1;
}

std::int32_t TExplorerStatements::InsertFolderId(std::string_view FolderName, std::int32_t ParentId) {
    ado::TADOQuery& q = query_;
    Replace(q, " INSERT INTO " + FolderTable() + " (" + FolderNameColumn() + " ,  " + FolderParentIdColumn() +
                   " ) " + " VALUES               (:FOLDERNAME , :PARENTID ) RETURNING " + FolderIdColumn());
    SetString(q, "FOLDERNAME", FolderName);
    SetInteger(q, "PARENTID", ParentId);
    return ReturnedId(q);
}

bool TExplorerStatements::FindOrInsertFolder(std::string_view FolderName, std::int32_t ParentId,
                                             std::int32_t& FolderId,
                                             const std::function<void(std::string)>& notice) {
    // A folder that is there stays the folder of its name: what is committed, every look-up of
    // another connection finds too, so it needs no lock. Only making one is serialised: under the
    // lock, the look-up runs again and meets a folder that the lock's last holder made meanwhile.
    std::vector<std::int32_t> ids = FolderIds(FolderName, ParentId);
    if (ids.empty()) {
        LockName(query_, "folder", ParentId, FolderName);
        // The second look-up has to come after the lock. Relying on the first one would make a
        // duplicate when another connection created the folder while this one waited.
        ids = FolderIds(FolderName, ParentId);
    }
    // Serves both look-ups: a folder found at once without the lock, and one that appeared by the
    // time the lock was held.
    if (ids.size() == 1) {
        FolderId = ids.front();
        return true;
    }
    ado::TADOQuery& q = query_;
    if (ids.size() > 1) {
        // Folders of one name that a peer without the key lock made beside ours (or two runs
        // once made): the lowest id stays the folder of the name, and no import of that path fails.
        rb::SharedFolderName shared{ParentId, std::string(FolderName), std::move(ids)};
        // Read from shared because ids has been moved from. For folders 7 and 12 the answer is 7,
        // the count in the notice is 2, and nothing is inserted.
        FolderId = shared.ids.front();
        if (notice) {
            notice(std::to_string(shared.ids.size()) + " folders " + shared.Text() +
                   "; using the lowest id, " + std::to_string(FolderId));
        }
        return true;
    }
    // The new folder's id as the insert made it: a look-up by name would also meet a folder of that
    // name that a peer made at the same moment. An engine whose insert gives back nothing leaves the
    // look-up.
    if (q.Connection() != nullptr && q.Connection()->Driver().InsertReturns()) {
        FolderId = InsertFolderId(FolderName, ParentId);
        // On failure FolderId has been set to kNotFound, whereas the path below leaves it as the
        // caller passed it. Callers have to go by the returned bool.
        return FolderId != kNotFound;
    }
    // SelectFolder wants exactly one match, so the call is also false when a second folder of the
    // name turned up beside the new one. When it is true, its row is still current for the id read
    // that follows.
    if (!InsertFolder(FolderName, ParentId) || !SelectFolder(FolderName, ParentId)) {
        return false;
    }
    FolderId = IntegerOrZero(query_.FieldByName(names_.FolderIdColumn).Value());
    return true;
}

bool TExplorerStatements::DeleteAllFolders() {
    ado::TADOQuery& q = query_;
    Replace(q, " DELETE * FROM " + FolderTable() + " ");
    return q.ExecSQL() >= 0;
}

}  // namespace vuzazuz
