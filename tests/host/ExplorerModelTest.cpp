// The explorer's own actions without a display, on every engine: rename, move, delete to and restore
// from the recycle bin, folders made, renamed, moved and deleted, cut and paste, and their undo and
// redo, also where another user changed a row in between.
#include "host/ExplorerModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "host/Session.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz::host {
namespace {

using testing::Engine;

// Folder ids above those the database gives the folders that the tests make.
constexpr std::int32_t kSales = 101;
constexpr std::int32_t kMonthly = 102;
// The tests that change rows behind the model write this id as a plain 103 in their SQL, so a new
// value here must be carried into those statements too.
constexpr std::int32_t kStock = 103;

// Two connections work on one database: the model acts through the session's component, while
// other_ plays the second user and sets up the rows. Checks read the listing afresh, so they see
// what was stored and not what the model believes.
class ExplorerModelTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        // The skip returns from SetUp before anything is built, and GoogleTest then leaves out the
        // test body, so the null pointers are not touched.
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << testing::NoServerMessage(GetParam());
        }
        db_ = std::make_unique<testing::TestDatabase>(GetParam());
        other_ = std::make_unique<ado::TADOConnection>(db_->Url());
        // The tables have to exist before the rows below go in, and the rows before the session
        // reads its first listing.
        ASSERT_EQ(rb::CreateExplorerTables(*other_), 2);
        Folder(kSales, "Sales", 0);
        Folder(kMonthly, "Monthly", kSales);
        Folder(kStock, "Stock", 0);
        Item(11, kSales, "Summary");
        Item(12, kSales, "Costs");
        // The same name as report 12 but in another folder: allowed where it stands, and the cause
        // of the clash when 12 is moved into Stock.
        Item(13, kStock, "Costs");
        Settings settings;
        settings.autoNames = true;
        session_.Apply(settings);
        session_.Open(db_->Url());
        model_ = std::make_unique<ExplorerModel>(session_.Component());
        // Fills listing_, so that a test can hand it to its first action without reading again.
        Read();
    }

    // Rows made and changed by another connection, as another user would.
    void Folder(int id, const std::string& name, int parent) {
        other_->Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (" + std::to_string(id) +
                        ", '" + name + "', " + std::to_string(parent) + ")");
    }
    // Neither a deletion date nor a template is given here. A folder of -1 is enough to put a
    // report into the recycle bin, as the test that empties it does.
    void Item(int id, int folder, const std::string& name) {
        other_->Execute("INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType) VALUES (" +
                        std::to_string(id) + ", " + std::to_string(folder) + ", '" + name + "', 10, 1)");
    }

    // Refills the one listing_ and returns a reference to it, so a later call also changes what an
    // earlier reference shows. Pass Read() to an action when rows have changed since the last
    // reading; an older listing describes rows as they were.
    const Listing& Read() {
        listing_ = session_.ReadListing();
        return listing_;
    }
    // The report as the database holds it now: its folder and name.
    std::pair<std::int32_t, std::string> Report(std::int32_t id) {
        for (const ListedItem& item : Read().Items()) {
            if (item.id == id) {
                return {item.folder, item.name};
            }
        }
        // Folder 0 is also the top level, so it is the name "(none)" that tells a missing report
        // from one lying there.
        return {0, "(none)"};
    }
    // The pointer leads into the listing that Read() refills. Use it before the next call that
    // reads, and do not keep it across an action and its check.
    const ListedItem* Listed(std::int32_t id) {
        for (const ListedItem& item : Read().Items()) {
            if (item.id == id) {
                return &item;
            }
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the order matters: the model goes before the
    // session whose component it was given, and both connections go before the database object.
    std::unique_ptr<testing::TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> other_;
    Session session_;
    std::unique_ptr<ExplorerModel> model_;
    Listing listing_;
};

TEST_P(ExplorerModelTest, RenameIsUndoneAndRedone) {
    const ActionOutcome renamed = model_->RenameReport(listing_, 11, "Yearly");
    EXPECT_TRUE(renamed.ok) << renamed.text;
    EXPECT_EQ(renamed.text, "Renamed \"Summary\" to \"Yearly\"");
    EXPECT_EQ(Report(11).second, "Yearly");
    EXPECT_EQ(model_->UndoName(), "rename of \"Summary\"");
    EXPECT_FALSE(model_->CanRedo());

    // Undo moves the action from one stack to the other: afterwards there is nothing left to undo
    // and the same name is offered for redo. Redo moves it back.
    EXPECT_EQ(model_->Undo().text, "Undid rename of \"Summary\"");
    EXPECT_EQ(Report(11).second, "Summary");
    EXPECT_FALSE(model_->CanUndo());
    EXPECT_EQ(model_->RedoName(), "rename of \"Summary\"");
    EXPECT_EQ(model_->Redo().text, "Redid rename of \"Summary\"");
    EXPECT_EQ(Report(11).second, "Yearly");
    EXPECT_TRUE(model_->CanUndo());
    EXPECT_FALSE(model_->CanRedo());
}

// A name that the exports could not write, or that another report of the folder has, changes nothing
// and leaves nothing to undo.
TEST_P(ExplorerModelTest, ANameTheExportsCouldNotWriteIsRefused) {
    const struct {
        const char* name;
        const char* because;
    } cases[] = {
        {"Costs", "a report of that name is already in \"Sales\""},
        {"Q1#Summary", "\"#\""},
        {"Summary|2", "< > \" [ ] |"},
        {"", "no name"},
    };
    for (const auto& c : cases) {
        const ActionOutcome outcome = model_->RenameReport(Read(), 11, c.name);
        EXPECT_FALSE(outcome.ok) << c.name;
        // Only a telling part of each message is compared, so the wording around it may change
        // without breaking the cases.
        EXPECT_NE(outcome.text.find(c.because), std::string::npos) << outcome.text;
        EXPECT_EQ(Report(11).second, "Summary");
    }
    EXPECT_FALSE(model_->CanUndo());
    // Folder names are held to the same rule about "#" as report names.
    EXPECT_NE(model_->RenameFolder(Read(), kMonthly, "Q#1").text.find("\"#\""), std::string::npos);
}

// A delete dates the reports into the recycle bin; a restore puts each back where it came from, with
// the date it had; a report whose folder has gone meanwhile comes back into the top level.
TEST_P(ExplorerModelTest, DeleteToTheRecycleBinAndRestoreWhereTheyCameFrom) {
    const ActionOutcome deleted = model_->DeleteReports(listing_, {11, 13});
    EXPECT_TRUE(deleted.ok) << deleted.text;
    EXPECT_EQ(deleted.text, "Deleted 2 reports to the recycle bin");
    EXPECT_EQ(Report(11).first, -1);
    EXPECT_EQ(Report(13).first, -1);
    ASSERT_NE(Listed(11), nullptr);
    // The date is that of the run, so it is checked against a lower bound that an empty or zero
    // date would not reach.
    EXPECT_GT(Listed(11)->deleted.AsDouble(), 40000.0);
    EXPECT_EQ(model_->UndoName(), "delete of 2 reports");

    // Takes away the folder report 13 came from while the report lies in the bin. The restore
    // below then has to find another place for it, while report 11 still finds Sales.
    other_->Execute("DELETE FROM RBFOLDER WHERE FolderId = 103");
    const ActionOutcome restored = model_->RestoreReports(Read(), {11, 13});
    EXPECT_TRUE(restored.ok) << restored.text;
    EXPECT_EQ(Report(11).first, kSales);
    EXPECT_EQ(Report(13).first, 0) << "its folder is gone";
    EXPECT_TRUE(Listed(11)->deleted.IsNull());

    // Takes back the restore, the latest action, which puts both reports into the bin again. The
    // next undo reaches the delete and tries its two steps one by one: 11 returns to Sales, 13 has
    // no folder to return to.
    EXPECT_TRUE(model_->Undo().ok);
    EXPECT_EQ(Report(11).first, -1);
    const ActionOutcome undone = model_->Undo();
    EXPECT_EQ(
        undone.text,
        "Undid 1 of 2 steps of delete of 2 reports; left as they are: \"Costs\": the folder it would go "
        "into is no longer there");
    EXPECT_EQ(Report(11).first, kSales);
    EXPECT_EQ(Report(13).first, -1) << "its folder is gone";
}

// Of several reports, those that can go, go; the others are named with the reason, and undo takes
// back what was done.
TEST_P(ExplorerModelTest, AMoveOfSeveralReportsGoesOnPastTheOnesThatCannot) {
    const ActionOutcome moved = model_->MoveReports(listing_, {11, 12}, kStock);
    EXPECT_FALSE(moved.ok);
    EXPECT_EQ(moved.text,
              "Moved 1 of 2 reports into \"Stock\"; left as they were: \"Costs\": a report of that name is "
              "already in \"Stock\"");
    // Lists just the reports that moved, though the undo name below counts the two that were asked
    // for.
    EXPECT_EQ(moved.items, std::vector<std::int32_t>{11});
    EXPECT_EQ(Report(11).first, kStock);
    EXPECT_EQ(Report(12).first, kSales);
    EXPECT_EQ(model_->UndoName(), "move of 2 reports");
    // Succeeds although the move itself did not fully: the refused report left no step behind that
    // could fail here.
    EXPECT_TRUE(model_->Undo().ok);
    EXPECT_EQ(Report(11).first, kSales);
}

TEST_P(ExplorerModelTest, CutAndPasteMoveReportsAndFolders) {
    // A cut changes no row; the report moves when it is pasted.
    model_->CutReports({11});
    EXPECT_TRUE(model_->HasCut());
    EXPECT_EQ(model_->Paste(listing_, kMonthly).text, "Moved \"Summary\" into \"Monthly\"");
    EXPECT_EQ(Report(11).first, kMonthly);
    EXPECT_FALSE(model_->HasCut()) << "a paste empties the clipboard";
    EXPECT_FALSE(model_->Paste(Read(), kStock).ok);

    model_->CutFolder(kMonthly);
    EXPECT_EQ(model_->Paste(Read(), kStock).text, "Moved the folder \"Monthly\" into \"Stock\"");
    EXPECT_EQ(Read().Folder(kMonthly)->parent, kStock);
    model_->CutFolder(kSales);
    // The target is the cut folder itself, which would make it its own parent.
    const ActionOutcome below = model_->Paste(Read(), kSales);
    EXPECT_FALSE(below.ok);
    EXPECT_NE(below.text.find("cannot go into itself"), std::string::npos) << below.text;
}

TEST_P(ExplorerModelTest, FoldersAreMadeRenamedAndDeletedAndComeBackUnderTheirIds) {
    const ActionOutcome made = model_->NewFolder(listing_, kSales);
    ASSERT_TRUE(made.ok) << made.text;
    ASSERT_TRUE(made.folder.has_value());
    const std::int32_t id = *made.folder;
    EXPECT_EQ(Read().Folder(id)->name, "New folder");
    // "New folder" is taken in Sales by the one just made, so the next free name gets a number,
    // starting at 2.
    EXPECT_EQ(model_->NewFolder(Read(), kSales).text, "Made the folder \"New folder 2\" in \"Sales\"");
    EXPECT_TRUE(model_->RenameFolder(Read(), id, "Weekly").ok);

    // Sales holds reports 11 and 12 besides folders. The refusal adds nothing to the undo stack,
    // which the run of undos below relies on.
    const ActionOutcome full = model_->DeleteFolder(Read(), kSales);
    EXPECT_FALSE(full.ok);
    EXPECT_NE(full.text.find("still holds reports or folders"), std::string::npos) << full.text;
    ASSERT_TRUE(model_->DeleteFolder(Read(), id).ok);
    EXPECT_EQ(Read().Folder(id), nullptr);
    // The folder must come back under its old id, because the earlier steps still on the stack,
    // its rename and its making, refer to that id.
    EXPECT_TRUE(model_->Undo().ok);
    ASSERT_NE(Read().Folder(id), nullptr);
    EXPECT_EQ(Read().Folder(id)->name, "Weekly");
    EXPECT_TRUE(model_->Undo().ok);  // the rename
    EXPECT_TRUE(model_->Undo().ok);  // the second new folder
    EXPECT_TRUE(model_->Undo().ok);  // the first
    EXPECT_EQ(Read().Folder(id), nullptr);
    // Sales, Monthly and Stock from SetUp are what remains.
    EXPECT_EQ(Read().Folders().size(), 3U);
    // Redo starts with the oldest action undone, the making of the first folder. Its rename has
    // not been redone yet, hence "New folder" and not "Weekly".
    EXPECT_TRUE(model_->Redo().ok);
    EXPECT_EQ(Read().Folder(id)->name, "New folder");
}

// A row that another user changed after the action is not taken back: undo says so and drops it.
TEST_P(ExplorerModelTest, UndoLeavesAloneWhatAnotherUserChangedSince) {
    ASSERT_TRUE(model_->RenameReport(listing_, 11, "Yearly").ok);
    ASSERT_TRUE(model_->MoveReports(Read(), {12}, kMonthly).ok);
    // The move left report 12 as "Costs" in folder 102. The row now differs in both folder and
    // name, so undoing would overwrite the other user's work.
    other_->Execute("UPDATE RBITEM SET FolderId = 103, Name = 'Costs 2' WHERE ItemId = 12");
    const ActionOutcome undone = model_->Undo();
    EXPECT_FALSE(undone.ok);
    EXPECT_EQ(
        undone.text,
        "Cannot undo move of \"Costs\"; left as they are: \"Costs\": it was changed since the list was read "
        "(Refresh shows it as it is now)");
    EXPECT_EQ(Report(12), std::make_pair(kStock, std::string("Costs 2")));
    EXPECT_FALSE(model_->CanRedo()) << "nothing was undone";
    EXPECT_EQ(model_->UndoName(), "rename of \"Summary\"") << "the action before is next";
    EXPECT_TRUE(model_->Undo().ok);
    EXPECT_EQ(Report(11).second, "Summary");
}

TEST_P(ExplorerModelTest, EmptyingTheRecycleBin) {
    ASSERT_TRUE(model_->DeleteReports(listing_, {12}).ok);
    // Put into the bin by the other connection, so emptying must count rows the model never
    // deleted: 12 and 14 make the 2 reports.
    Item(14, -1, "Old");
    EXPECT_EQ(model_->EmptyRecycleBin(Read()).text, "Emptied the recycle bin: 2 reports removed for good");
    EXPECT_TRUE(Read().ItemsIn(Listing::kRecycleBin).empty());
    const ActionOutcome undone = model_->Undo();
    EXPECT_FALSE(undone.ok) << "what is gone for good does not come back";
    EXPECT_EQ(Report(12).second, "(none)");
}

// An import goes onto the undo stack: its undo takes out what it added and puts back, from the
// backups the import kept, what it replaced; redo imports the files again, keeping a backup of its
// own, so that it can be undone once more.
TEST_P(ExplorerModelTest, AnImportIsUndoneFromItsBackupsAndRedone) {
    // Writes the template through the other connection, as bound bytes, since it contains quotes
    // and line breaks. Parameters are filled by position: 0 is :T, 1 is :I.
    const auto setTemplate = [this](int id, const std::string& caption) {
        ado::TADOQuery q(other_.get());
        q.SQL().Add("UPDATE RBITEM SET Template = :T WHERE ItemId = :I");
        q.Parameters()[0].Value =
            rtl::Variant::FromBytes("object R: TppReport\r\n  Caption = '" + caption + "'\r\nend\r\n");
        q.Parameters()[1].Value = id;
        (void)q.ExecSQL();
    };
    TVuzazuz& c = session_.Component();
    const auto caption = [&c](int id) {
        const std::string text = c.LoadReportFromDatabaseByStream(id);
        const std::size_t at = text.find("Caption = '");
        // 11 is the length of the text searched for, up to and including its opening quote. From
        // "Caption = 'Old'" the part up to the next quote is "Old".
        return at == std::string::npos ? std::string("(none)")
                                       : text.substr(at + 11, text.find('\'', at + 11) - at - 11);
    };
    setTemplate(11, "New");
    setTemplate(12, "Costs");
    const testing::TempDir files;
    c.ExportDirectory = files.Path();
    ASSERT_FALSE(ExportItems(c, {11, 12}).Failed());
    setTemplate(11, "Old");                                   // what the import replaces
    other_->Execute("DELETE FROM RBITEM WHERE ItemId = 12");  // what it adds

    const testing::TempDir backups;
    const testing::TempDir again;
    // The redo gets a directory apart from the import's, so the two backups cannot be mistaken for
    // each other.
    model_->KeepReplacedIn(again.Path());
    c.ImportOptions.BackupDirectory = backups.Path();
    const RunOutcome imported =
        ImportFiles(c, {files.File("Sales#Summary.vav"), files.File("Sales#Costs.vav")}, std::nullopt);
    // The setting belonged to this one import; with it cleared, the later redo cannot lean on it
    // for its backup.
    c.ImportOptions.BackupDirectory.clear();
    ASSERT_FALSE(imported.Failed()) << imported.Summary("imported");
    // The import ran outside the model, which learns of it only through this call. The outcome
    // carries the backups that undo needs.
    model_->Imported(imported, std::nullopt);
    EXPECT_EQ(model_->UndoName(), "import of 2 reports");
    const auto summary = [this] { return Read().ItemsIn(kSales); };
    ASSERT_EQ(summary().size(), 2U);

    const ActionOutcome undone = model_->Undo();
    EXPECT_TRUE(undone.ok) << undone.text;
    ASSERT_EQ(Read().ItemsIn(kSales).size(), 1U) << "the report it added is gone";
    // The id is looked up again instead of taking 11 for granted, as the report was replaced and
    // then put back.
    const std::int32_t back = Read().ItemsIn(kSales).front()->id;
    EXPECT_EQ(Read().ItemsIn(kSales).front()->name, "Summary");
    EXPECT_EQ(caption(back), "Old") << "the one it replaced is back";

    EXPECT_TRUE(model_->Redo().ok);
    ASSERT_EQ(Read().ItemsIn(kSales).size(), 2U);
    for (const ListedItem* item : Read().ItemsIn(kSales)) {
        EXPECT_EQ(caption(item->id), item->name == "Summary" ? "New" : "Costs") << item->name;
    }
    // This undo follows the redo, so "Old" can return only if the redo kept what it replaced.
    EXPECT_TRUE(model_->Undo().ok);
    ASSERT_EQ(Read().ItemsIn(kSales).size(), 1U);
    EXPECT_EQ(caption(Read().ItemsIn(kSales).front()->id), "Old");
}

TEST(ExplorerModelCounts, TheFolderAndTheSelection) {
    // With nothing selected that part is left out; "report" is singular for 1 alone, and thousands
    // are set off by a comma.
    EXPECT_EQ(ExplorerModel::Counts(0, 0), "0 reports");
    EXPECT_EQ(ExplorerModel::Counts(1, 1), "1 report, 1 selected");
    EXPECT_EQ(ExplorerModel::Counts(12345, 3), "12,345 reports, 3 selected");
}

INSTANTIATE_TEST_SUITE_P(Engines, ExplorerModelTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz::host
