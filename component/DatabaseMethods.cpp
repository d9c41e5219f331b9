// The component's statements, loads and template forms: the statements of the query and the table
// and column names in force, refreshed from the explorer first (except where noted).
#include "component/Vuzazuz.h"
#include "database/ExplorerStatements.h"
#include "database/TemplateForms.h"
#include "datafile/DataFile.h"

namespace vuzazuz {

// The list is positional: each name has to stand at the place where TExplorerNames expects it. The
// folder names come first, then the item names, and within the items ItemDeletedColumn and
// ItemFolderIdColumn come before ItemIdColumn. Two entries that change places would still be
// column names, so the mistake would show up in the SQL and not when compiling.
TExplorerNames TVuzazuz::ExplorerNames() const {
    return {FolderTable,       ItemTable,          FolderIdColumn,    FolderNameColumn, FolderParentIdColumn,
            ItemDeletedColumn, ItemFolderIdColumn, ItemIdColumn,      ItemTypeColumn,   ItemModifiedColumn,
            ItemNameColumn,    ItemSizeColumn,     ItemTemplateColumn};
}

// Builds a new statements object on every call, so it works with the table and column names as
// they are at that moment. It does no refresh of its own: a caller that needs current names runs
// Initialize() first. The run cache is handed over as a plain pointer, which is null while
// runCache_ is empty; the component keeps the ownership.
TExplorerStatements TVuzazuz::Statements() const {
    return {Query(), ExplorerNames(), runCache_.get()};
}

std::int32_t TVuzazuz::VarToInt(const rtl::Variant& value) const {
    return IntegerOrZero(value);
}

// ---- items ----

bool TVuzazuz::RunSQLSelectReport(std::int32_t ItemId) {
    // The refresh has to come before Statements(), which reads the names as it is built. In the
    // other order the select would run with the names from before the refresh. The same order
    // holds in the methods below that call both.
    Initialize();
    return Statements().SelectReport(ItemId);
}

// Finds the report by its folder and name instead of its id; apart from the key it takes the same
// path as the overload above.
bool TVuzazuz::RunSQLSelectReport(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    return Statements().SelectReport(FolderId, ItemName);
}

std::string TVuzazuz::RunSQLSelectReportName(std::int32_t ItemId) {
    Initialize();
    return Statements().SelectReportName(ItemId);
}

std::int32_t TVuzazuz::RunSQLGetReportId(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    return Statements().GetReportId(FolderId, ItemName);
}

bool TVuzazuz::RunSQLSelectReports(std::int32_t FolderId) {
    Initialize();
    return Statements().SelectReports(FolderId);
}

bool TVuzazuz::RunSQLInsertReport(const TZavaItemInfo& ItemInfo, bool Replace) {
    Initialize();
    return Statements().InsertReport(ItemInfo, Replace);
}

// Takes the folder, name and template separately, for a caller that has no TZavaItemInfo to fill.
// Replace is passed on unchanged, as in the overload above.
bool TVuzazuz::RunSQLInsertReport(std::int32_t FolderId, std::string_view ItemName, std::string_view Template,
                                  bool Replace) {
    Initialize();
    return Statements().InsertReport(FolderId, ItemName, Template, Replace);
}

// The updates run without a refresh: every caller has run a refreshing operation before. The names
// may have been set since; the statements check the ones they use.
bool TVuzazuz::RunSQLUpdateReport(std::int32_t ItemId, std::string_view Template) {
    return Statements().UpdateReport(ItemId, Template);
}

bool TVuzazuz::RunSQLUpdateReport(std::int32_t FolderId, std::string_view ItemName,
                                  std::string_view Template) {
    return Statements().UpdateReport(FolderId, ItemName, Template);
}

// ColumnName and FieldType come from the caller and are passed on as they are, so the two have to
// suit each other. Like the two updates above, it uses the names in force without refreshing them.
bool TVuzazuz::RunSQLUpdateBlob(std::int32_t ItemId, std::string_view ColumnName, std::string_view Value,
                                ado::TFieldType FieldType) {
    return Statements().UpdateBlob(ItemId, ColumnName, Value, FieldType);
}

bool TVuzazuz::RunSQLDeleteReport(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    return Statements().DeleteReport(FolderId, ItemName);
}

bool TVuzazuz::RunSQLRecycleReport(std::int32_t ItemId, rtl::TDateTime Deleted) {
    Initialize();
    return Statements().RecycleReport(ItemId, Deleted);
}

bool TVuzazuz::RunSQLDeleteAllReports() {
    Initialize();
    return Statements().DeleteAllReports();
}

std::int32_t TVuzazuz::RunSQLSelectRecycleBinId() {
    Initialize();
    return Statements().SelectRecycleBinId();
}

// ---- template and blob loads ----

std::string TVuzazuz::LoadBlobFromDatabaseByStream(std::int32_t ItemId, std::string_view ColumnName) {
    // The by-stream loads that go through this method rely on this refresh and have none of their
    // own.
    Initialize();
    return Statements().LoadBlob(ItemId, ColumnName);
}

// Goes through LoadBlobFromDatabaseByStream, which does the refresh. The column is asked for by
// the fixed name "TEMPLATE", not by the ItemTemplateColumn setting.
std::string TVuzazuz::LoadReportFromDatabaseByStream(std::int32_t ItemId) {
    return LoadBlobFromDatabaseByStream(ItemId, "TEMPLATE");
}

std::string TVuzazuz::LoadNapomenaFromDatabaseByStream(std::int32_t ItemId) {
    return LoadBlobFromDatabaseByStream(ItemId, "NAPOMENA");
}

// Unlike the overload that takes an item id, this one does not pass through
// LoadBlobFromDatabaseByStream, so it has to refresh the names itself.
std::string TVuzazuz::LoadReportFromDatabaseByStream(std::int32_t FolderId, std::string_view ItemName) {
    Initialize();
    return Statements().LoadTemplate(FolderId, ItemName);
}

// Uses LoadStoredTemplate, while the by-stream load of the same item id uses LoadBlob. The two are
// separate paths, so a change to one does not reach the other.
std::string TVuzazuz::LoadReportFromDatabase(std::int32_t ItemId) {
    Initialize();
    return Statements().LoadStoredTemplate(ItemId);
}

// Hands the caller's own stream to the load and answers with a bool, where
// LoadBlobFromDatabaseByStream returns the content as a string. The stream remains the caller's.
bool TVuzazuz::LoadBlobFromDatabaseByStreamAsStream(std::int32_t ItemId, std::string_view ColumnName,
                                                    rtl::TStream& Stream) {
    Initialize();
    return Statements().LoadBlob(ItemId, ColumnName, Stream);
}

// The refresh happens in LoadBlobFromDatabaseByStreamAsStream; this method adds just the column
// name.
bool TVuzazuz::LoadPictureFromDatabaseByStream(std::int32_t ItemId, rtl::TStream& Stream) {
    return LoadBlobFromDatabaseByStreamAsStream(ItemId, "SLIKA", Stream);
}

// ---- folders ----

bool TVuzazuz::RunSQLSelectFolder(std::int32_t FolderId) {
    Initialize();
    return Statements().SelectFolder(FolderId);
}

// The name is looked up together with ParentId, so the caller has to know the parent and not just
// the name.
bool TVuzazuz::RunSQLSelectFolder(std::string_view FolderName, std::int32_t ParentId) {
    Initialize();
    return Statements().SelectFolder(FolderName, ParentId);
}

std::int32_t TVuzazuz::RunSQLSelectFirstFolder(std::int32_t ParentId) {
    Initialize();
    return Statements().SelectFirstFolder(ParentId);
}

bool TVuzazuz::RunSQLSelectFolders(std::int32_t ParentId) {
    Initialize();
    return Statements().SelectFolders(ParentId);
}

bool TVuzazuz::RunSQLSelectAllFolders() {
    Initialize();
    return Statements().SelectAllFolders();
}

std::int32_t TVuzazuz::RunSQLGetParentId(std::int32_t FolderId) {
    Initialize();
    return Statements().GetParentId(FolderId);
}

std::int32_t TVuzazuz::RunSQLGetNextSibling(std::int32_t FolderId) {
    Initialize();
    return Statements().GetNextSibling(FolderId);
}

bool TVuzazuz::RunSQLInsertFolder(std::string_view FolderName, std::int32_t ParentId) {
    Initialize();
    return Statements().InsertFolder(FolderName, ParentId);
}

// The id comes back through FolderId and the bool is the answer of the statements. OnNotice goes
// along so that they can reach the component's handler.
bool TVuzazuz::FindOrInsertFolder(std::string_view FolderName, std::int32_t ParentId,
                                  std::int32_t& FolderId) {
    // Only DecodeName calls it, after its refresh.
    return Statements().FindOrInsertFolder(FolderName, ParentId, FolderId, OnNotice);
}

bool TVuzazuz::RunSQLDeleteAllFolders() {
    Initialize();
    return Statements().DeleteAllFolders();
}

// ---- template forms ----

bool TVuzazuz::IsValidASCIISignature(rtl::TStream& Stream) {
    return StartsWithTextSignature(Stream);
}

bool TVuzazuz::IsValidBinarySignature(rtl::TStream& Stream) {
    return StartsWithBinarySignature(Stream);
}

std::string TVuzazuz::SetASCIIFormat(rtl::TStream& Stream) {
    return TemplateText(Stream);
}

// The result is true whenever MakeBinary returns, so a failure can reach the caller only as an
// exception. The owning pointer is passed by reference and may hold another stream afterwards:
// fetch a raw pointer to the stream again after the call.
bool TVuzazuz::SetBinaryFormat(std::unique_ptr<rtl::TMemoryStream>& Stream) {
    MakeBinary(Stream);
    return true;
}

// The converted stream is a separate object that belongs to the caller; the ownership of the
// source does not change.
std::unique_ptr<rtl::TMemoryStream> TVuzazuz::TextStreamToBinaryStream(rtl::TMemoryStream& Stream) {
    return TextToBinary(Stream);
}

}  // namespace vuzazuz
