// The explorer's management actions (rename, move, delete to and restore from the recycle bin, new
// and deleted folders, the recycle bin emptied) on every engine: what each changes, and that a row no
// longer as the caller saw it, a name taken, a folder not there or a move below itself changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/ExplorerFixture.h"
#include "database/ExplorerStatements.h"

namespace vuzazuz::testing {
namespace {

// Carries out the management actions of TExplorerStatements on a small tree of folders and
// reports, and checks both the result returned and the rows left in the tables. SetUp builds the
// tree; a test then passes an action the id, folder and name it believes the row has, and expects
// Changed when one of these no longer fits. The helpers read the rows back with their own SQL, so
// the checks do not rest on the statements under test. The names listed here are the ones those
// helpers spell out literally, and the two must agree.
const TExplorerNames kNames{"RBFOLDER", "RBITEM",   "FolderId", "Name", "ParentId", "Deleted", "FolderId",
                            "ItemId",   "ItemType", "Modified", "Name", "Size",     "Template"};

class ManagementTest : public ExplorerTest {
  protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it is asked for here before
        // the database is used.
        if (IsSkipped()) {
            return;
        }
        // The tree is Sales with the subfolder Monthly and the reports Summary and Costs, and
        // Stock with a Summary of its own. That makes three reports, a total that later counts
        // rely on, and a shared name that makes a move from Sales to Stock collide.
        sales_ = AddFolder("Sales", 0);
        monthly_ = AddFolder("Monthly", sales_);
        stock_ = AddFolder("Stock", 0);
        summary_ = AddItem(sales_, "Summary", "object R: TppReport\r\nend\r\n");
        costs_ = AddItem(sales_, "Costs", "object R: TppReport\r\nend\r\n");
        AddItem(stock_, "Summary", "object R: TppReport\r\nend\r\n");
    }

    // Builds a new object on the fixture's query for each call.
    TExplorerStatements Statements() { return {*adoQ_, kNames}; }

    // The item's folder, name and Deleted date as stored.
    struct Row {
        // The date stays a Variant so that a null can be told from a date.
        std::int32_t folder = 0;
        std::string name;
        rtl::Variant deleted;
    };
    // Expects the report to exist; for one that may be gone, the tests count rows instead.
    Row ItemRow(std::int32_t id) {
        ado::TADOQuery& q = Select("SELECT FolderId, Name, Deleted FROM RBITEM WHERE ItemId = :I", {id});
        return {q.FieldByName("FolderId").AsInteger(), q.FieldByName("Name").AsString(),
                q.FieldByName("Deleted").Value()};
    }
    // Gives parent and name, or kNotFound with an empty name when there is no such folder, which
    // is how the tests see that a folder was deleted.
    std::pair<std::int32_t, std::string> FolderRow(std::int32_t id) {
        ado::TADOQuery& q = Select("SELECT ParentId, Name FROM RBFOLDER WHERE FolderId = :I", {id});
        if (q.Eof()) {
            return {TExplorerStatements::kNotFound, ""};
        }
        return {q.FieldByName("ParentId").AsInteger(), q.FieldByName("Name").AsString()};
    }

    std::int32_t sales_ = 0;
    std::int32_t monthly_ = 0;
    std::int32_t stock_ = 0;
    std::int32_t summary_ = 0;
    std::int32_t costs_ = 0;
};

TEST_P(ManagementTest, RenameAReportWhileItIsAsSeen) {
    // The successful rename comes last, because the cases before it need the report to be still
    // called Summary. Two blanks count as an empty name.
    const struct {
        const char* what;
        std::string seenName;
        std::string newName;
        TManageResult result;
    } cases[] = {
        {"another report of the folder has the name", "Summary", "Costs", TManageResult::NameTaken},
        {"renamed meanwhile", "Old summary", "Yearly", TManageResult::Changed},
        {"an empty name", "Summary", "  ", TManageResult::BadName},
        {"longer than a name is stored", "Summary", std::string(76, 'x'), TManageResult::BadName},
        {"a name that is free in the folder", "Summary", "Yearly", TManageResult::Done},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Statements().RenameReport({summary_, sales_, c.seenName}, c.newName), c.result) << c.what;
        // After a refusal the stored name must be the old one, so a result that is right but comes
        // after a write fails here.
        EXPECT_EQ(ItemRow(summary_).name, c.result == TManageResult::Done ? c.newName : "Summary") << c.what;
    }
}

TEST_P(ManagementTest, MoveAReportIntoAFolderThatHasNoReportOfItsName) {
    TExplorerStatements s = Statements();
    EXPECT_EQ(s.MoveReport({summary_, sales_, "Summary"}, stock_), TManageResult::NameTaken);
    // No folder has the id 999.
    EXPECT_EQ(s.MoveReport({summary_, sales_, "Summary"}, 999), TManageResult::NoSuchFolder);
    // Monthly has no report called Summary, so the wrong folder in the first argument is the only
    // ground for a refusal.
    EXPECT_EQ(s.MoveReport({summary_, stock_, "Summary"}, monthly_), TManageResult::Changed)
        << "not where seen";
    EXPECT_EQ(ItemRow(summary_).folder, sales_);
    // From here on the folder passed as seen has to follow the report, first to Monthly and then
    // to the root.
    EXPECT_EQ(s.MoveReport({summary_, sales_, "Summary"}, monthly_), TManageResult::Done);
    EXPECT_EQ(ItemRow(summary_).folder, monthly_);
    EXPECT_EQ(s.MoveReport({summary_, monthly_, "Summary"}, 0), TManageResult::Done) << "to the root";
    EXPECT_EQ(ItemRow(summary_).folder, 0);
}

// A delete files the report under -1 with the date; a restore takes it out with the date given (null:
// none); names repeat in the recycle bin, not in the folder a report is restored into.
TEST_P(ManagementTest, DeleteToTheRecycleBinAndRestore) {
    TExplorerStatements s = Statements();
    // A second Costs, from another folder, puts two reports of the same name into the recycle bin.
    const std::int32_t other = AddItem(stock_, "Costs", "object R: TppReport\r\nend\r\n");
    // The last argument is stored as the Deleted date. 45123.5 is noon of one day and 45124.25 is
    // 06:00 on the next, so the two reports can be told apart afterwards.
    ASSERT_EQ(s.MoveReport({costs_, sales_, "Costs"}, -1, rtl::Variant(45123.5)), TManageResult::Done);
    ASSERT_EQ(s.MoveReport({other, stock_, "Costs"}, -1, rtl::Variant(45124.25)), TManageResult::Done);
    EXPECT_EQ(ItemRow(costs_).folder, -1);
    EXPECT_DOUBLE_EQ(ItemRow(costs_).deleted.AsDouble(), 45123.5);
    EXPECT_EQ(CountItems("FolderId = -1 AND Name = 'Costs'"), 2);

    // Takes the name in Sales while the old report is in the recycle bin, so restoring it there is
    // refused and it has to stay under -1.
    AddItem(sales_, "Costs", "object R: TppReport\r\nend\r\n");
    EXPECT_EQ(s.MoveReport({costs_, -1, "Costs"}, sales_, rtl::Null()), TManageResult::NameTaken);
    EXPECT_EQ(ItemRow(costs_).folder, -1);
    ASSERT_EQ(s.MoveReport({costs_, -1, "Costs"}, monthly_, rtl::Null()), TManageResult::Done);
    EXPECT_EQ(ItemRow(costs_).folder, monthly_);
    // The null passed with the move cleared the date; otherwise a restored report would still
    // carry the day of its deletion.
    EXPECT_TRUE(ItemRow(costs_).deleted.IsNull());
    EXPECT_DOUBLE_EQ(ItemRow(other).deleted.AsDouble(), 45124.25) << "the other one stays as it was";
}

TEST_P(ManagementTest, RenameAndMoveFolders) {
    TExplorerStatements s = Statements();
    EXPECT_EQ(s.RenameFolder({monthly_, sales_, "Monthly"}, ""), TManageResult::BadName);
    // Monthly lies in Sales, not in Stock, so the row is not as seen.
    EXPECT_EQ(s.RenameFolder({monthly_, stock_, "Monthly"}, "Weekly"), TManageResult::Changed);
    EXPECT_EQ(s.RenameFolder({stock_, 0, "Stock"}, "Sales"), TManageResult::NameTaken);
    // Names have to differ only among folders with the same parent: Stock is free within Sales
    // although the root has a Stock.
    ASSERT_EQ(s.RenameFolder({monthly_, sales_, "Monthly"}, "Stock"), TManageResult::Done)
        << "a name of a folder under another parent";
    EXPECT_EQ(FolderRow(monthly_), std::make_pair(sales_, std::string("Stock")));

    EXPECT_EQ(s.MoveFolder({sales_, 0, "Sales"}, sales_), TManageResult::IntoItself);
    // Monthly lies below Sales, so this move would close a loop and cut both off from the root.
    // Comparing the target with the folder itself is not enough; its parents count too.
    EXPECT_EQ(s.MoveFolder({sales_, 0, "Sales"}, monthly_), TManageResult::IntoItself);
    // Monthly is called Stock by now, and the root already has a folder of that name.
    EXPECT_EQ(s.MoveFolder({monthly_, sales_, "Stock"}, 0), TManageResult::NameTaken);
    EXPECT_EQ(s.MoveFolder({stock_, 0, "Stock"}, 999), TManageResult::NoSuchFolder);
    EXPECT_EQ(s.MoveFolder({stock_, 0, "Stock"}, -1), TManageResult::NoSuchFolder) << "the recycle bin";
    // The target is itself called Stock, which is no obstacle, since only the names inside it
    // matter.
    ASSERT_EQ(s.MoveFolder({stock_, 0, "Stock"}, monthly_), TManageResult::Done);
    EXPECT_EQ(FolderRow(stock_).first, monthly_);
    // With it, its reports.
    EXPECT_EQ(CountItems("FolderId = " + std::to_string(stock_)), 1);
}

TEST_P(ManagementTest, NewAndDeletedFolders) {
    SyncIds();
    TExplorerStatements s = Statements();
    // Receives the id of the new folder, and is used only after a result of Done.
    std::int32_t made = 0;
    EXPECT_EQ(s.NewFolder("Sales", 0, made), TManageResult::NameTaken);
    EXPECT_EQ(s.NewFolder("New folder", 999, made), TManageResult::NoSuchFolder);
    EXPECT_EQ(s.NewFolder("New folder", -1, made), TManageResult::NoSuchFolder);
    ASSERT_EQ(s.NewFolder("New folder", sales_, made), TManageResult::Done);
    EXPECT_EQ(FolderRow(made), std::make_pair(sales_, std::string("New folder")));

    EXPECT_EQ(s.DeleteFolder({sales_, 0, "Sales"}), TManageResult::NotEmpty) << "reports and folders in it";
    EXPECT_EQ(s.DeleteFolder({stock_, 0, "Stock"}), TManageResult::NotEmpty) << "a report in it";
    // The folder is empty, so only the wrong parent can stop the delete.
    EXPECT_EQ(s.DeleteFolder({made, stock_, "New folder"}), TManageResult::Changed);
    ASSERT_EQ(s.DeleteFolder({made, sales_, "New folder"}), TManageResult::Done);
    EXPECT_EQ(FolderRow(made).first, TExplorerStatements::kNotFound);

    // Made again under the id it had, which the undo of a delete needs.
    std::int32_t again = 0;
    // The fourth argument asks for a particular id instead of a generated one.
    ASSERT_EQ(s.NewFolder("New folder", sales_, again, made), TManageResult::Done);
    EXPECT_EQ(again, made);
    EXPECT_EQ(FolderRow(made), std::make_pair(sales_, std::string("New folder")));
    // Other is a free name in the root, so the refusal comes from the id, which belongs to Stock.
    // The next check shows that Stock was not overwritten.
    EXPECT_EQ(s.NewFolder("Other", 0, again, stock_), TManageResult::Changed) << "the id is taken";
    EXPECT_EQ(FolderRow(stock_).second, "Stock");
}

TEST_P(ManagementTest, ARemovedReportIsGoneForGoodOnlyWhereItIsAsSeen) {
    TExplorerStatements s = Statements();
    // Right id and name but the wrong folder, then the right folder but a name one letter short:
    // either mismatch is enough to keep the report.
    EXPECT_EQ(s.RemoveReport({costs_, stock_, "Costs"}), TManageResult::Changed);
    EXPECT_EQ(s.RemoveReport({costs_, sales_, "Cost"}), TManageResult::Changed);
    ASSERT_EQ(s.RemoveReport({costs_, sales_, "Costs"}), TManageResult::Done);
    EXPECT_EQ(CountItems("ItemId = " + std::to_string(costs_)), 0);
    // Three reports from SetUp less the one removed.
    EXPECT_EQ(CountItems(), 2);
}

TEST_P(ManagementTest, EmptyingTheRecycleBinRemovesOnlyItsReports) {
    // Reports under -1 and -3 are both removed, so the recycle bin is the folder ids below 0, not
    // just -1.
    AddItem(-1, "Old", "object R: TppReport\r\nend\r\n");
    AddItem(-3, "Older", "object R: TppReport\r\nend\r\n");
    EXPECT_EQ(Statements().EmptyRecycleBin(), 2);
    EXPECT_EQ(CountItems("FolderId < 0"), 0);
    // The three reports of SetUp are left, and a second run finds nothing more to remove and
    // returns 0.
    EXPECT_EQ(CountItems(), 3);
    EXPECT_EQ(Statements().EmptyRecycleBin(), 0);
}

// The action joins a transaction that the caller has open, and goes with it when that is rolled back.
TEST_P(ManagementTest, AnActionInTheCallersTransactionIsUndoneWithIt) {
    {
        // The guard is never told to commit, so the end of the inner block rolls the transaction
        // back. An action that committed by itself would leave Yearly in the table and fail the
        // last check.
        ado::TTransactionGuard transaction(*connection_);
        ASSERT_EQ(Statements().RenameReport({summary_, sales_, "Summary"}, "Yearly"), TManageResult::Done);
        EXPECT_EQ(ItemRow(summary_).name, "Yearly");
    }
    EXPECT_EQ(ItemRow(summary_).name, "Summary");
}

INSTANTIATE_TEST_SUITE_P(Engines, ManagementTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
