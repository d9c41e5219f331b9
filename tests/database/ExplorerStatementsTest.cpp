// The explorer's statements on their own, without the component: the table and column names are
// values given to them, and the look-ups answer their not-found values; on SQLite and PostgreSQL.
#include "database/ExplorerStatements.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/TemplateForms.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"
#include "support/TestDatabase.h"

namespace vuzazuz::testing {
namespace {

// Tables of another layout than the explorer's default one.
TExplorerNames SnakeCase() {
    // The values go in by position, so their order has to match the struct's. "folder_id" stands
    // twice: first as the folder table's key, then as the item table's column that points to it.
    return {"rb_folder", "rb_item",   "folder_id", "folder_name", "parent_id", "deleted", "folder_id",
            "item_id",   "item_type", "modified",  "item_name",   "item_size", "template"};
}

class ExplorerStatementsTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so no body meets the
        // null pointers left here.
        if (ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<TestDatabase>(GetParam());
        connection_ = std::make_unique<ado::TADOConnection>(db_->Url());
        const TExplorerNames names = SnakeCase();
        // The tables are made from the same names the statements get, so a statement that fell
        // back on a default name would find no such table.
        rb::TppReportExplorer layout(nullptr);
        layout.FolderTableName = names.FolderTable;
        layout.ItemTableName = names.ItemTable;
        layout.FolderFieldNames = {names.FolderIdColumn, names.FolderNameColumn, names.FolderParentIdColumn};
        layout.ItemFieldNames = {names.ItemDeletedColumn, names.ItemFolderIdColumn, names.ItemIdColumn,
                                 names.ItemTypeColumn,    names.ItemModifiedColumn, names.ItemNameColumn,
                                 names.ItemSizeColumn,    names.ItemTemplateColumn};
        // The count is of tables made: anything but 2 means one of them was not created, and the
        // test stops here.
        ASSERT_EQ(rb::CreateExplorerTables(*connection_, layout), 2);
        query_ = std::make_unique<ado::TADOQuery>(connection_.get());
    }

    // Members are destroyed in reverse order: the query goes before the connection it points to,
    // and the connection before the database it is open on.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<ado::TADOQuery> query_;
};

TEST_P(ExplorerStatementsTest, FoldersAndItemsUnderTheNamesGiven) {
    TExplorerStatements s(*query_, SnakeCase());
    // On empty tables the two look-ups answer with constants of their own: the walk ends with
    // kNoFolder, a parent that cannot be read gives kNotFound.
    EXPECT_EQ(s.SelectFirstFolder(0), TExplorerStatements::kNoFolder);
    EXPECT_EQ(s.GetParentId(1), TExplorerStatements::kNotFound);
    ASSERT_TRUE(s.InsertFolder("Sales", 0));
    ASSERT_TRUE(s.InsertFolder("Stock", 0));
    const std::int32_t sales = s.SelectFirstFolder(0);
    // SelectFolder leaves its row current in the query passed to the constructor, so the id is
    // read from query_ directly. The next statement run through s replaces that row.
    ASSERT_TRUE(s.SelectFolder("Stock", 0));
    const std::int32_t stock = IntegerOrZero(query_->FieldByName("folder_id").Value());
    EXPECT_EQ(s.GetNextSibling(sales), stock);
    EXPECT_EQ(s.GetNextSibling(stock), TExplorerStatements::kNoFolder);
    EXPECT_EQ(s.GetParentId(stock), 0);

    // The template is stored in its binary form, while both loads below are expected to give back
    // the text, so they also cover the conversion.
    rtl::TStringStream text("object R: TppReport\r\nend\r\n");
    const std::string binary(TextToBinary(text)->View());
    EXPECT_EQ(s.GetReportId(sales, "Monthly"), TExplorerStatements::kNotFound);
    ASSERT_TRUE(s.InsertReport(sales, "Monthly", binary, false));
    EXPECT_FALSE(s.InsertReport(sales, "Monthly", binary, false)) << "a report of the name is there";
    const std::int32_t item = s.GetReportId(sales, "Monthly");
    ASSERT_GT(item, 0);
    EXPECT_EQ(s.LoadBlob(item, "template"), "object R: TppReport\r\nend\r\n");
    EXPECT_EQ(s.LoadTemplate(sales, "Monthly"), "object R: TppReport\r\nend\r\n");
    EXPECT_TRUE(s.SelectReports(sales));
    EXPECT_FALSE(s.SelectReports(stock));
    // The names' listing: the same row, with the id and the name and without the template.
    ASSERT_TRUE(s.SelectReportNames(sales));
    EXPECT_EQ(query_->FieldCount(), 2);
    EXPECT_EQ(IntegerOrZero(query_->FieldByName("item_id").Value()), item);
    EXPECT_EQ(query_->FieldByName("item_name").AsString(), "Monthly");
    EXPECT_EQ(query_->FindField("template"), nullptr);
    EXPECT_FALSE(s.SelectReportNames(stock));
    // The one item lies in the Sales folder, so there is no binned item whose folder could be
    // answered.
    EXPECT_EQ(s.SelectRecycleBinId(), TExplorerStatements::kNotFound);
    ASSERT_TRUE(s.DeleteReport(sales, "Monthly"));
    EXPECT_FALSE(s.SelectReport(item));
}

TEST_P(ExplorerStatementsTest, FindOrInsertFolderMakesAFolderOnce) {
    TExplorerStatements s(*query_, SnakeCase());
    // The look-ups are serialised for the transaction in progress.
    ado::TOwnTransaction transaction(connection_.get());
    std::vector<std::string> notices;
    const auto notice = [&notices](std::string text) { notices.push_back(std::move(text)); };
    std::int32_t made = 0;
    // The first call finds nothing and inserts; the second must find that row and give the same id
    // without a notice.
    ASSERT_TRUE(s.FindOrInsertFolder("Sales", 0, made, notice));
    std::int32_t found = 0;
    ASSERT_TRUE(s.FindOrInsertFolder("Sales", 0, found, notice));
    EXPECT_EQ(found, made);
    EXPECT_TRUE(notices.empty());
    // Twins that two runs once made: the lowest id, with a notice.
    ASSERT_TRUE(s.InsertFolder("Sales", 0));
    ASSERT_TRUE(s.FindOrInsertFolder("Sales", 0, found, notice));
    EXPECT_EQ(found, made);
    ASSERT_EQ(notices.size(), 1u);
    // The notice has to name the id that was chosen, so that a reader of the log can tell which of
    // the twins is in use.
    EXPECT_NE(notices[0].find("using the lowest id, " + std::to_string(made)), std::string::npos);
    transaction.Commit();
}

// A name goes into a statement only as an identifier; the error names the setting it came from, and
// the statement does not run.
TEST_P(ExplorerStatementsTest, RecycleReportMovesOneItemIntoTheBinWithItsDate) {
    TExplorerStatements s(*query_, SnakeCase());
    ASSERT_TRUE(s.InsertFolder("Sales", 0));
    const std::int32_t sales = s.SelectFirstFolder(0);
    ASSERT_TRUE(s.InsertReport(sales, "Old", "object R: TppReport\r\nend\r\n", false));
    ASSERT_TRUE(s.InsertReport(sales, "Kept", "object R: TppReport\r\nend\r\n", false));
    const std::int32_t old = s.GetReportId(sales, "Old");
    const std::int32_t kept = s.GetReportId(sales, "Kept");

    // 46000.75 is a whole number of quarters, so a double holds it exactly and the comparison
    // below can ask for equality.
    EXPECT_TRUE(s.RecycleReport(old, 46000.75));
    // The ids are positive, so a number above their sum belongs to neither item; false then means
    // that no row was changed.
    EXPECT_FALSE(s.RecycleReport(old + kept + 100, 46000.75)) << "no such item";
    ASSERT_TRUE(s.SelectReport(old));
    EXPECT_EQ(IntegerOrZero(query_->FieldByName("folder_id").Value()), TExplorerStatements::kRecycleBin);
    EXPECT_EQ(query_->FieldByName("deleted").AsFloat(), 46000.75);
    EXPECT_EQ(query_->FieldByName("item_name").AsString(), "Old");
    // The second item shows that the update is bound to the one id: it keeps both its folder and
    // its NULL date.
    ASSERT_TRUE(s.SelectReport(kept));
    EXPECT_EQ(IntegerOrZero(query_->FieldByName("folder_id").Value()), sales);
    EXPECT_TRUE(query_->FieldByName("deleted").IsNull()) << "as the insert left it";
}

TEST_P(ExplorerStatementsTest, ANameThatIsNoIdentifierStopsTheStatement) {
    TExplorerNames names = SnakeCase();
    names.ItemTable = "rb_item; DROP TABLE rb_folder";
    TExplorerStatements s(*query_, names);
    // A plain EXPECT_THROW could not look at the message, which has to name the setting ItemTable.
    try {
        (void)s.UpdateReport(1, "x");
        FAIL() << "no error";
    } catch (const rtl::EArgumentError& e) {
        EXPECT_NE(e.Message().find("ItemTable"), std::string::npos) << e.Message();
    }
    EXPECT_THROW((void)s.SelectReport(1), rtl::EArgumentError);
    // The folder statements name no item setting.
    EXPECT_TRUE(s.InsertFolder("Sales", 0));
    EXPECT_TRUE(s.SelectFolder("Sales", 0));
}

INSTANTIATE_TEST_SUITE_P(Engines, ExplorerStatementsTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
