// The folder statements and the explorer refresh, the same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include "database/ExplorerFixture.h"
#include "platform/rbuilder/Pipeline.h"

namespace vuzazuz::testing {
namespace {

using FolderQueriesTest = ExplorerTest;

TEST_P(FolderQueriesTest, SubfoldersAreWalkedInIdOrder) {
    AddFolder("nine", 1, 9);
    AddFolder("four", 1, 4);
    AddFolder("six", 1, 6);
    AddFolder("other parent", 2, 5);
    EXPECT_EQ(component_->RunSQLSelectFirstFolder(1), 4);
    EXPECT_EQ(component_->RunSQLGetNextSibling(4), 6);
    EXPECT_EQ(component_->RunSQLGetNextSibling(6), 9);
    EXPECT_EQ(component_->RunSQLGetNextSibling(9), -1);
    EXPECT_TRUE(component_->RunSQLSelectFolders(1));
    EXPECT_EQ(adoQ_->RecordCount(), 3);
    EXPECT_EQ(adoQ_->FieldByName(component_->FolderIdColumn).AsInteger(), 4);
    EXPECT_FALSE(component_->RunSQLSelectFolders(9));
    EXPECT_EQ(component_->RunSQLSelectFirstFolder(9), -1);
}

TEST_P(FolderQueriesTest, MissingFoldersAreNoError) {
    EXPECT_FALSE(component_->RunSQLSelectFolder(42));
    EXPECT_EQ(component_->RunSQLGetParentId(42), -10000);
    EXPECT_EQ(component_->RunSQLGetNextSibling(42), -1);
    EXPECT_FALSE(component_->RunSQLSelectFolder("nowhere", 0));
}

TEST_P(FolderQueriesTest, ANullParentReadsAsTheRoot) {
    const std::int32_t orphan = AddFolder("orphan", rtl::Null(), 3);
    AddFolder("root child", 0, 8);
    AddFolder("root child before", 0, 2);
    EXPECT_EQ(component_->RunSQLGetParentId(orphan), 0);
    // Its siblings are looked for among the root's folders, above its own id.
    EXPECT_EQ(component_->RunSQLGetNextSibling(orphan), 8);
}

TEST_P(FolderQueriesTest, ANegativeParentEndsTheSiblingWalk) {
    const std::int32_t binned = AddFolder("binned", -1, 3);
    AddFolder("later", -1, 4);
    EXPECT_EQ(component_->RunSQLGetParentId(binned), -1);
    EXPECT_EQ(component_->RunSQLGetNextSibling(binned), -1);
}

TEST_P(FolderQueriesTest, SelectByIdLeavesTheRowCurrent) {
    const std::int32_t parent = AddFolder("Sales", 0);
    const std::int32_t child = AddFolder("Monthly", parent);
    ASSERT_TRUE(component_->RunSQLSelectFolder(child));
    EXPECT_EQ(adoQ_->FieldByName(component_->FolderNameColumn).AsString(), "Monthly");
    EXPECT_EQ(component_->VarToInt(adoQ_->FieldByName(component_->FolderParentIdColumn).Value()), parent);
}

TEST_P(FolderQueriesTest, InsertedFoldersAreFoundByNameAndParent) {
    const std::string longName(100, 'f');
    ASSERT_TRUE(component_->RunSQLInsertFolder(longName, 0));
    ASSERT_TRUE(component_->RunSQLSelectFolder(longName, 0));
    const std::int32_t id = component_->VarToInt(adoQ_->FieldByName(component_->FolderIdColumn).Value());
    EXPECT_GT(id, 0);
    EXPECT_EQ(adoQ_->FieldByName(component_->FolderNameColumn).AsString(), longName);
    EXPECT_FALSE(component_->RunSQLSelectFolder(longName, 1));
    EXPECT_FALSE(component_->RunSQLSelectFolder(longName.substr(0, 99), 0));

    ASSERT_TRUE(component_->RunSQLInsertFolder("Sub", id));
    ASSERT_TRUE(component_->RunSQLSelectFolder("Sub", id));
    EXPECT_GT(component_->VarToInt(adoQ_->FieldByName(component_->FolderIdColumn).Value()), id);
}

TEST_P(FolderQueriesTest, TwoFoldersOfOneNameAreNoMatch) {
    AddFolder("Twin", 0);
    AddFolder("Twin", 0);
    AddFolder("Twin", 1);
    EXPECT_FALSE(component_->RunSQLSelectFolder("Twin", 0));
    EXPECT_TRUE(component_->RunSQLSelectFolder("Twin", 1));
}

TEST_P(FolderQueriesTest, DeleteAllFoldersEmptiesTheTable) {
    EXPECT_TRUE(component_->RunSQLDeleteAllFolders());
    AddFolder("a", 0);
    AddFolder("b", 0);
    EXPECT_TRUE(component_->RunSQLDeleteAllFolders());
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), 0);
}

TEST_P(FolderQueriesTest, ConfiguredColumnNamesTakeEffectAtTheNextStatement) {
    Exec("CREATE TABLE RBFOLDER2 (Id integer, Title varchar(50), Parent integer)");
    Exec("DROP TABLE RBFOLDER");
    Exec("ALTER TABLE RBFOLDER2 RENAME TO RBFOLDER");
    Exec("INSERT INTO RBFOLDER (Id, Title, Parent) VALUES (7, 'x', 0)");
    EXPECT_THROW((void)component_->RunSQLSelectFolder(7), ado::EDatabaseError);
    explorer_->FolderFieldNames = {"Id", "Title", "Parent"};
    EXPECT_TRUE(component_->RunSQLSelectFolder(7));
    EXPECT_EQ(component_->FolderNameColumn, "Title");
    EXPECT_EQ(component_->RunSQLSelectFirstFolder(0), 7);
}

// A query that notes when it is opened, to show the order of the refresh.
class NotingQuery : public ado::TADOQuery {
  public:
    NotingQuery(ado::TADOConnection* connection, std::vector<std::string>& log, std::string name)
        : ado::TADOQuery(connection), log_(log), name_(std::move(name)) {}
    void Open() override {
        log_.push_back(name_);
        ado::TADOQuery::Open();
    }

  private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_P(FolderQueriesTest, RefreshListsReopensFoldersThenItems) {
    std::vector<std::string> log;
    NotingQuery folders(connection_.get(), log, "folders");
    NotingQuery items(connection_.get(), log, "items");
    folders.SQL().Add("SELECT * FROM RBFOLDER");
    items.SQL().Add("SELECT * FROM RBITEM");
    folders.Open();
    items.Open();
    ado::TDataSource folderSource(&folders);
    ado::TDataSource itemSource(&items);
    explorer_->FolderPipeline.SetDataSource(&folderSource);
    explorer_->ItemPipeline.SetDataSource(&itemSource);
    EXPECT_EQ(folders.RecordCount(), 0);

    AddFolder("new", 0);
    AddItem(1, "new");
    log.clear();
    component_->RefreshLists();
    EXPECT_EQ(log, (std::vector<std::string>{"folders", "items"}));
    EXPECT_EQ(folders.RecordCount(), 1);
    EXPECT_EQ(items.RecordCount(), 1);
}

TEST_P(FolderQueriesTest, TheExplorersOwnDataSetsRefreshToo) {
    rb::TppExplorerDataSets sets(*explorer_, *connection_);
    EXPECT_EQ(explorer_->FolderPipeline.GetDataSource()->DataSet, &sets.Folders);
    EXPECT_EQ(sets.Items.RecordCount(), 0);
    AddItem(1, "new",
            rtl::Variant("object R: TppReport\r\n  Caption = '" + std::string(100000, 'x') + "'\r\nend\r\n"));
    component_->RefreshLists();
    EXPECT_EQ(sets.Items.RecordCount(), 1);
    // The list holds the items' fields and the templates' first bytes, not the templates.
    EXPECT_EQ(sets.Items.FindField("Template"), nullptr);
    EXPECT_EQ(sets.Items.FieldByName(rb::kTemplateHeadColumn).AsString(), "object R");
    EXPECT_EQ(sets.Items.FieldByName("Name").AsString(), "new");
}

TEST_P(FolderQueriesTest, RefreshWithoutPipelinesIsAClearError) {
    EXPECT_THROW(component_->RefreshLists(), rtl::EInvalidOperation);
}

INSTANTIATE_TEST_SUITE_P(Engines, FolderQueriesTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
