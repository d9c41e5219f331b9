#include "platform/rbuilder/Pipeline.h"

#include "platform/rbuilder/ReportExplorer.h"

namespace rb {

TppExplorerDataSets::TppExplorerDataSets(TppReportExplorer& explorer, ado::TADOConnection& connection)
    : Folders(&connection), Items(&connection), explorer_(explorer) {
    // Column names come from the explorer's settings, never from outside input.
    Folders.SQL().Add("SELECT * FROM RBFOLDER ORDER BY " + explorer.FolderFieldNames.FolderId);
    Items.SQL().Add("SELECT * FROM RBITEM ORDER BY " + explorer.ItemFieldNames.FolderId + ", " +
                    explorer.ItemFieldNames.ItemId);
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
