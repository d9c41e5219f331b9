#include "platform/rbuilder/Pipeline.h"

#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace rb {

TppExplorerDataSets::TppExplorerDataSets(TppReportExplorer& explorer, ado::TADOConnection& connection)
    : Folders(&connection), Items(&connection), explorer_(explorer) {
    // The names are settings that a user may type: only identifiers reach the text.
    const auto name = [](const char* setting, const std::string& value) {
        return ado::SqlIdentifier(setting, value);
    };
    Folders.SQL().Add("SELECT * FROM " + name("folder table name", explorer.FolderTableName) + " ORDER BY " +
                      name("folder field FolderId", explorer.FolderFieldNames.FolderId));
    Items.SQL().Add("SELECT * FROM " + name("item table name", explorer.ItemTableName) + " ORDER BY " +
                    name("item field FolderId", explorer.ItemFieldNames.FolderId) + ", " +
                    name("item field ItemId", explorer.ItemFieldNames.ItemId));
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
