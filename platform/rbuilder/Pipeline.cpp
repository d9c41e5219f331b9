#include "platform/rbuilder/Pipeline.h"

#include "platform/ado/ADOConnection.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace rb {

namespace {

// Whether the SQLite driver's vuzazuz_head can read this table's templates: a table (no view) of
// the main database with a rowid, that no temporary table of the name hides, with no column
// named _rowid_ in place of the rowid, in a UTF-8 database (blob I/O gives the stored bytes).
bool HeadsThroughBlobs(ado::TADOConnection& connection, std::string_view table) {
    ado::TADOQuery probe(&connection);
    probe.SQL().Add(
        "SELECT (SELECT encoding FROM pragma_encoding) = 'UTF-8'"
        " AND EXISTS (SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND wr = 0"
        " AND name = :T COLLATE NOCASE)"
        " AND NOT EXISTS (SELECT 1 FROM pragma_table_list WHERE schema = 'temp' AND name = :T COLLATE NOCASE)"
        " AND NOT EXISTS (SELECT 1 FROM pragma_table_info(:T) WHERE name = '_rowid_' COLLATE NOCASE)"
        " AS Usable");
    probe.ParamByName("T").Value = std::string(table);
    probe.Open();
    return probe.FieldByName("Usable").AsInteger() != 0;
}

}  // namespace

TppExplorerDataSets::TppExplorerDataSets(TppReportExplorer& explorer, ado::TADOConnection& connection)
    : Folders(&connection), Items(&connection), explorer_(explorer) {
    // The names are settings that a user may type: only identifiers reach the text.
    const auto name = [](const char* setting, const std::string& value) {
        return ado::SqlIdentifier(setting, value);
    };
    Folders.SQL().Add("SELECT * FROM " + name("folder table name", explorer.FolderTableName) + " ORDER BY " +
                      name("folder field FolderId", explorer.FolderFieldNames.FolderId));
    // The item list shows the items' fields and what form their templates are in, never the
    // templates themselves: their first bytes tell the form, and a list of many large templates
    // stays small.
    const TppItemFieldNames& i = explorer.ItemFieldNames;
    const std::string& itemTable = name("item table name", explorer.ItemTableName);
    const std::string& templateField = name("item field Template", i.Template);
    const std::string head = std::to_string(kTemplateHeadLength);
    const bool blobHead = connection.Engine() == ado::TDatabaseEngine::SQLite &&
                          HeadsThroughBlobs(connection, ado::UnquotedIdentifier(itemTable));
    // SQLite's SUBSTR loads a whole value to give its first bytes; through blob I/O only the first
    // page is read. typeof() reads no content, and values other than text and blobs are small.
    const std::string headExpression = blobHead
                                           ? "CASE WHEN typeof(" + templateField +
                                                 ") IN ('text', 'blob') THEN vuzazuz_head(:HeadTable, "
                                                 ":HeadColumn, _rowid_, typeof(" +
                                                 templateField + ") = 'text', " + head + ") ELSE SUBSTR(" +
                                                 templateField + ", 1, " + head + ") END"
                                           : "SUBSTR(" + templateField + ", 1, " + head + ")";
    Items.SQL().Add("SELECT " + name("item field ItemId", i.ItemId) + ", " +
                    name("item field FolderId", i.FolderId) + ", " + name("item field Name", i.Name) + ", " +
                    name("item field Size", i.Size) + ", " + name("item field ItemType", i.ItemType) + ", " +
                    name("item field Modified", i.Modified) + ", " + name("item field Deleted", i.Deleted) +
                    ", " + headExpression + " AS " + kTemplateHeadColumn + " FROM " + itemTable +
                    " ORDER BY " + name("item field FolderId", i.FolderId) + ", " +
                    name("item field ItemId", i.ItemId));
    if (blobHead) {
        Items.ParamByName("HeadTable").Value = std::string(ado::UnquotedIdentifier(itemTable));
        Items.ParamByName("HeadColumn").Value = std::string(ado::UnquotedIdentifier(templateField));
    }
    Folders.Open();
    Items.Open();
    explorer_.FolderPipeline.SetDataSource(&FolderSource);
    explorer_.ItemPipeline.SetDataSource(&ItemSource);
}

TppExplorerDataSets::~TppExplorerDataSets() {
    if (explorer_.FolderPipeline.GetDataSource() == &FolderSource) {
        explorer_.FolderPipeline.SetDataSource(nullptr);
    }
    if (explorer_.ItemPipeline.GetDataSource() == &ItemSource) {
        explorer_.ItemPipeline.SetDataSource(nullptr);
    }
}

}  // namespace rb
