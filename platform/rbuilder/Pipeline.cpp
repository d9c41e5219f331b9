#include "platform/rbuilder/Pipeline.h"

#include "platform/ado/ADOConnection.h"
#include "platform/ado/Driver.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace rb {

TppExplorerDataSets::TppExplorerDataSets(TppReportExplorer& explorer, ado::TADOConnection& connection)
    : Folders(&connection), Items(&connection), explorer_(explorer) {
    // The names are settings that a user may type: only identifiers reach the text.
    const auto name = [&connection](const char* setting, const std::string& value) {
        return connection.SqlName(setting, value);
    };
    Folders.SQL().Add("SELECT * FROM " + name("folder table name", explorer.FolderTableName) + " ORDER BY " +
                      name("folder field FolderId", explorer.FolderFieldNames.FolderId));
    // The item list shows the items' fields and what form their templates are in, never the
    // templates themselves: their first bytes tell the form, and a list of many large templates
    // stays small.
    const TppItemFieldNames& i = explorer.ItemFieldNames;
    const std::string itemTable = name("item table name", explorer.ItemTableName);
    const std::string headExpression = connection.Driver().HeadExpression(
        itemTable, connection.ExactName(explorer.ItemTableName), name("item field Template", i.Template),
        connection.ExactName(i.Template), kTemplateHeadLength);
    Items.SQL().Add("SELECT " + name("item field ItemId", i.ItemId) + ", " +
                    name("item field FolderId", i.FolderId) + ", " + name("item field Name", i.Name) + ", " +
                    name("item field Size", i.Size) + ", " + name("item field ItemType", i.ItemType) + ", " +
                    name("item field Modified", i.Modified) + ", " + name("item field Deleted", i.Deleted) +
                    ", " + headExpression + " AS " + kTemplateHeadColumn + " FROM " + itemTable +
                    " ORDER BY " + name("item field FolderId", i.FolderId) + ", " +
                    name("item field ItemId", i.ItemId));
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
