// The statements on the item table (RBITEM unless the explorer names another) and the template and
// blob loads.
#include <string>

#include "component/Vuzazuz.h"
#include "database/FolderRun.h"
#include "database/QueryDiscipline.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/SqlText.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

namespace vuzazuz {

namespace {

using namespace statement;

// RunSQLGetReportId and RunSQLSelectRecycleBinId return this when their select does not answer
// exactly one row, so no row and several rows look the same to the caller.
constexpr std::int32_t kNotFound = -10000;
// The two inserts cut a name to this many characters before binding it: a name of 80 characters is
// stored as its first 75.
constexpr std::size_t kMaxItemName = 75;

// The date-time as the general float format writes it (15 significant digits), read back.
double Normalized(rtl::TDateTime value) {
    // A value with more digits than the format keeps changes slightly: 45000.12345678912 is
    // written as 45000.1234567891, and that is the number stored.
    return rtl::StrToFloat(rtl::FloatToStr(value));
}

bool IsTemplateColumn(std::string_view column) {
    return rtl::UpperCase(column) == "TEMPLATE";
}

}  // namespace

// Leaves the query open on the item's row, where the Load methods then read their columns; the
// next statement on the shared query ends that. True means exactly one row, so two rows with the
// same id answer false.
bool TVuzazuz::RunSQLSelectReport(std::int32_t ItemId) {
    Initialize();
    ado::TADOQuery& q = Query();
    std::string sql = " SELECT * FROM " + ItemTable + " WHERE " + ItemIdColumn + "=:ITEMID";
    // In a folder run the row that the query still holds, unmoved and for this id, is the row the
    // statement would read again from the run's snapshot: the template load takes it from there.
    if (folderRun_ != nullptr && folderRun_->openItem == ItemId && q.Active() && !q.Eof() &&
        q.SQL().Text() == folderRun_->openText) {
        // The statement text is the same for every id, so equal text does not prove that the row
        // is this item's; the bound parameter does. A statement of another kind has changed the
        // text and has already failed the test above.
        if (const ado::TParameter* id = q.Parameters().FindParam("ITEMID");
            id != nullptr && id->Value == rtl::Variant(ItemId)) {
            return folderRun_->openFound;
        }
    }
    Replace(q, std::move(sql));
    SetInteger(q, "ITEMID", ItemId);
    q.Open();
    const bool found = q.RecordCount() == 1;
    // Noted after Open has returned, so a select that raises leaves no claim about its id.
    if (folderRun_ != nullptr) {
        folderRun_->openItem = ItemId;
        folderRun_->openText = q.SQL().Text();
        folderRun_->openFound = found;
    }
    return found;
}

// Looks up by folder and name without touching the folder run's notes: the changed statement text
// is enough to make the next select by id run again. The query stays open on the match for the
// template load.
bool TVuzazuz::RunSQLSelectReport(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + ItemTable + " WHERE " + ItemFolderIdColumn + "=:FOLDERID AND " +
                   ItemNameColumn + "=:ITEMNAME ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    q.Open();
    return q.RecordCount() == 1;
}

std::int32_t TVuzazuz::RunSQLGetReportId(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + ItemTable + " WHERE " + ItemFolderIdColumn + "=:FOLDERID AND " +
                   ItemNameColumn + "=:ITEMNAME ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    q.Open();
    if (q.RecordCount() != 1) {
        return kNotFound;
    }
    return VarToInt(q.FieldByName(ItemIdColumn).Value());
}

// Opens the folder's items for the caller to step through, with the query on the first row. The
// test is Eof rather than a row count of one, since a folder of many items is a success here; an
// empty folder answers false.
bool TVuzazuz::RunSQLSelectReports(std::int32_t FolderId) {
    Initialize();
    ado::TADOQuery& q = Query();
    Replace(q, " SELECT * FROM " + ItemTable + " WHERE " + ItemFolderIdColumn + "=:FOLDERID ORDER BY " +
                   ItemIdColumn);
    SetInteger(q, "FOLDERID", FolderId);
    q.Open();
    return !q.Eof();
}

bool TVuzazuz::RunSQLInsertReport(const TZavaItemInfo& ItemInfo, bool Replace) {
    Initialize();
    // With Replace the old item goes first; deleting nothing still counts as success, so the same
    // call also stores a new name. Without it, an item found under the name ends the insert with
    // false and the table unchanged.
    if (Replace) {
        if (!RunSQLDeleteReport(ItemInfo.FolderId, ItemInfo.ItemName)) {
            return false;
        }
    } else if (RunSQLSelectReport(ItemInfo.FolderId, ItemInfo.ItemName)) {
        return false;
    }
    ado::TADOQuery& q = Query();
    // Qualified because the bool parameter Replace hides the function of that name. The look-up or
    // delete above used the same query object, so its text and parameters are set up anew here.
    statement::Replace(
        q, " INSERT INTO " + ItemTable + " (" + ItemFolderIdColumn + "," + ItemNameColumn + "," +
               ItemSizeColumn + "," + ItemTypeColumn + "," + ItemModifiedColumn + "," + ItemDeletedColumn +
               ") " +
               " VALUES             (:FOLDERID         , :ITEMNAME        , :ITEMSIZE        , "
               ":ITEMTYPE        , :MODIFIED        , :DELETED        ) ");
    SetInteger(q, "FOLDERID", ItemInfo.FolderId);
    SetString(q, "ITEMNAME", rtl::LeftChars(ItemInfo.ItemName, kMaxItemName));
    SetInteger(q, "ITEMSIZE", ItemInfo.ItemSize);
    SetInteger(q, "ITEMTYPE", ItemInfo.ItemType);
    SetFloat(q, "MODIFIED", Normalized(ItemInfo.Modified));
    SetFloat(q, "DELETED", Normalized(ItemInfo.Deleted));
    return q.ExecSQL() == 1;
}

bool TVuzazuz::RunSQLInsertReport(std::int32_t FolderId, std::string_view ItemName, std::string_view Template,
                                  bool Replace) {
    Initialize();
    if (Replace) {
        if (!RunSQLDeleteReport(FolderId, ItemName)) {
            return false;
        }
    } else if (RunSQLSelectReport(FolderId, ItemName)) {
        return false;
    }
    ado::TADOQuery& q = Query();
    statement::Replace(q, " INSERT INTO " + ItemTable + " (" + ItemFolderIdColumn + " , " + ItemNameColumn +
                              " , " + ItemSizeColumn + " , " + ItemTypeColumn + " , " + ItemTemplateColumn +
                              ") " +
                              " VALUES             (:FOLDERID, :ITEMNAME, :ITEMSIZE, 1        , :TEMPLATE) ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", rtl::LeftChars(ItemName, kMaxItemName));
    // The size is the byte length of Template, not a character count: a UTF-8 letter of two bytes
    // adds 2.
    SetInteger(q, "ITEMSIZE", static_cast<std::int32_t>(Template.size()));
    SetBlob(q, "TEMPLATE", ado::TFieldType::ftBlob, Template);
    return q.ExecSQL() == 1;
}

bool TVuzazuz::RunSQLUpdateReport(std::int32_t ItemId, std::string_view Template) {
    // No refresh: every caller has run a refreshing operation before. The names may have been set
    // since, so they are checked all the same.
    ado::TADOQuery& q = Query();
    // SqlName runs while the argument is built, before Replace closes the query; a setting that is
    // no identifier therefore raises with the previous statement still in place.
    statement::Replace(q, " UPDATE " + SqlName("ItemTable", ItemTable) + " SET TEMPLATE=:TEMPLATE  WHERE (" +
                              SqlName("ItemIdColumn", ItemIdColumn) + "=:ITEMID) ");
    SetInteger(q, "ITEMID", ItemId);
    SetBlob(q, "TEMPLATE", ado::TFieldType::ftBlob, Template);
    return q.ExecSQL() == 1;
}

bool TVuzazuz::RunSQLUpdateReport(std::int32_t FolderId, std::string_view ItemName,
                                  std::string_view Template) {
    ado::TADOQuery& q = Query();
    statement::Replace(q, " UPDATE " + SqlName("ItemTable", ItemTable) + " SET TEMPLATE=:TEMPLATE  WHERE (" +
                              SqlName("ItemFolderIdColumn", ItemFolderIdColumn) + "=:FOLDERID AND " +
                              SqlName("ItemNameColumn", ItemNameColumn) + "=:ITEMNAME) ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    SetBlob(q, "TEMPLATE", ado::TFieldType::ftBlob, Template);
    return q.ExecSQL() == 1;
}

bool TVuzazuz::RunSQLUpdateBlob(std::int32_t ItemId, std::string_view ColumnName, std::string_view Value,
                                ado::TFieldType FieldType) {
    // The column name is the one piece of this statement that cannot be bound: only an identifier
    // may go into the text.
    const std::string column(ColumnName);
    ado::TADOQuery& q = Query();
    statement::Replace(q, " UPDATE " + SqlName("ItemTable", ItemTable) + " SET " +
                              SqlName("blob column name", column) + "=:BLOB " + " WHERE (ITEMID=:ITEMID) ");
    SetInteger(q, "ITEMID", ItemId);
    SetBlob(q, "BLOB", FieldType, Value);
    return q.ExecSQL() == 1;
}

bool TVuzazuz::RunSQLDeleteReport(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    ado::TADOQuery& q = Query();
    statement::Replace(q, " DELETE * FROM " + ItemTable + " WHERE " + ItemFolderIdColumn + "=:FOLDERID AND " +
                              ItemNameColumn + "=:ITEMNAME ");
    SetInteger(q, "FOLDERID", FolderId);
    SetString(q, "ITEMNAME", ItemName);
    // Zero rows deleted is success: RunSQLInsertReport with Replace relies on that for a name not
    // yet in the folder.
    return q.ExecSQL() >= 0;
}

bool TVuzazuz::RunSQLDeleteAllReports() {
    Initialize();
    ado::TADOQuery& q = Query();
    statement::Replace(q, " DELETE * FROM " + ItemTable + " ");
    return q.ExecSQL() >= 0;
}

// The ids looked for are below zero and so is kNotFound, so a caller has to compare with
// kNotFound; the sign does not tell a hit from a miss.
std::int32_t TVuzazuz::RunSQLSelectRecycleBinId() {
    Initialize();
    ado::TADOQuery& q = Query();
    statement::Replace(
        q, " SELECT " + ItemFolderIdColumn + " FROM " + ItemTable + " WHERE " + ItemFolderIdColumn + "<0 ");
    q.Open();
    if (q.RecordCount() != 1) {
        return kNotFound;
    }
    return VarToInt(q.FieldByName(ItemFolderIdColumn).Value());
}

// An item that is not found gives an empty string, the same as an empty column. A template column
// passes through SetASCIIFormat; other columns come back as the field wrote them.
std::string TVuzazuz::LoadBlobFromDatabaseByStream(std::int32_t ItemId, std::string_view ColumnName) {
    Initialize();
    if (!RunSQLSelectReport(ItemId)) {
        return {};
    }
    rtl::TStringStream stream;
    Query().FieldByName(ColumnName).SaveToStream(stream);
    stream.SetPosition(0);
    if (IsTemplateColumn(ColumnName)) {
        return SetASCIIFormat(stream);
    }
    return stream.TakeDataString();
}

std::string TVuzazuz::LoadReportFromDatabaseByStream(std::int32_t ItemId) {
    return LoadBlobFromDatabaseByStream(ItemId, "TEMPLATE");
}

std::string TVuzazuz::LoadNapomenaFromDatabaseByStream(std::int32_t ItemId) {
    return LoadBlobFromDatabaseByStream(ItemId, "NAPOMENA");
}

std::string TVuzazuz::LoadReportFromDatabaseByStream(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    if (!RunSQLSelectReport(FolderId, ItemName)) {
        return {};
    }
    rtl::TStringStream stream;
    Query().FieldByName(ItemTemplateColumn).SaveToStream(stream);
    stream.SetPosition(0);
    return SetASCIIFormat(stream);
}

std::string TVuzazuz::LoadReportFromDatabase(std::int32_t ItemId) {
    Initialize();
    if (!RunSQLSelectReport(ItemId)) {
        return {};
    }
    // The stream versions pass the template through SetASCIIFormat; this one returns the field's
    // value without that step.
    return Query().FieldByName(ItemTemplateColumn).Value().AsString();
}

// Writes at the stream's current position and does not rewind it afterwards, so a caller that
// wants to read the value has to move back itself. A missing item, a null and an empty value
// answer false with nothing written.
bool TVuzazuz::LoadBlobFromDatabaseByStreamAsStream(std::int32_t ItemId, std::string_view ColumnName,
                                                    rtl::TStream& Stream) {
    Initialize();
    if (!RunSQLSelectReport(ItemId)) {
        return false;
    }
    const ado::TField& field = Query().FieldByName(ColumnName);
    if (field.IsNull()) {
        return false;
    }
    // An empty value writes nothing: the stream is then untouched, as for null.
    const std::int64_t before = Stream.Position();
    field.SaveToStream(Stream);
    if (Stream.Position() == before) {
        return false;
    }
    return Stream.Size() > 0;
}

bool TVuzazuz::LoadPictureFromDatabaseByStream(std::int32_t ItemId, rtl::TStream& Stream) {
    return LoadBlobFromDatabaseByStreamAsStream(ItemId, "SLIKA", Stream);
}

}  // namespace vuzazuz
