// The session, the listing and the runs on a real database of each engine, without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "host/Runs.h"
#include "host/Session.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Errors.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/TestDatabase.h"

namespace vuzazuz::host {
namespace {

using testing::Engine;

// The text form of a small report, so the listing can be expected to call it TemplateForm::Text.
const char* const kTemplate =
    "object ppReport1: TppReport\r\n  object ppLabel1: TppLabel\r\n    Left = 1500\r\n  end\r\nend\r\n";

// Holds the database and a connection for setting it up, but no session: each test makes its own,
// as several look at what happens before an open, at a refused one, or at settings applied first.
// Inside this namespace testing means vuzazuz::testing, so gtest's own has to be written
// ::testing.
class HostTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        db_ = std::make_unique<testing::TestDatabase>(GetParam());
        setup_ = std::make_unique<ado::TADOConnection>(db_->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*setup_), 2);
    }

    void Folder(int id, const std::string& name, int parent) {
        setup_->Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (" + std::to_string(id) +
                        ", '" + name + "', " + std::to_string(parent) + ")");
    }
    // Size is stored as 10 whatever the template's real length, so a listing that shows 10 has
    // read the column and not measured the template. The name goes into the SQL text as it is and
    // must hold no apostrophe. How a blob is written differs by engine, hence BlobLiteral.
    void Item(int id, int folder, const std::string& name) {
        setup_->Execute("INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Template) VALUES (" +
                        std::to_string(id) + ", " + std::to_string(folder) + ", '" + name + "', 10, 1, " +
                        testing::BlobLiteral(GetParam(), kTemplate) + ")");
    }
    // Counts through the setup connection, so the answer does not come from the session under
    // test. A table that is not there raises instead of counting as 0.
    int Count(const std::string& table) {
        ado::TADOQuery q(setup_.get());
        q.SQL().Add("SELECT COUNT(*) AS C FROM " + table);
        q.Open();
        return q.FieldByName("C").AsInteger();
    }

    // Declared before setup_ so that it is destroyed after it, once the connection is closed.
    std::unique_ptr<testing::TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> setup_;
};

TEST_P(HostTest, ListingShowsEveryFolderOnceWithDetachedBranchesAndTheRecycleBin) {
    Folder(1, "Sales", 0);
    Folder(2, "Monthly", 1);
    Folder(3, "LoopA", 4);  // 3 and 4 are each other's parent: the root reaches neither
    Folder(4, "LoopB", 3);
    Folder(5, "Orphan", 99);
    Item(10, 0, "AtRoot");
    Item(11, 2, "InMonthly");
    Item(12, -1, "Binned");
    Item(13, -2, "BinnedFromMonthly");
    Item(14, 77, "NoSuchFolder");

    Session session;
    session.Open(db_->Url());
    const Listing listing = session.ReadListing();

    // Folder, depth, the folder it is shown under, and whether it was cut off from the root.
    std::vector<std::tuple<int, int, int, bool>> shown;
    for (const TreeNode& n : listing.Tree()) {
        shown.emplace_back(n.folder, n.depth, n.shownUnder, n.detached);
    }
    // The loop is opened at folder 3, which becomes a detached branch at depth 1. Folder 4 hangs
    // below it at depth 2 as an ordinary child, and its own link back to 3 is not followed, so
    // neither shows twice. Folder 5 names a parent that does not exist and is detached as well.
    const std::vector<std::tuple<int, int, int, bool>> expected = {
        {1, 1, 0, false}, {2, 2, 1, false}, {3, 1, 0, true}, {4, 2, 3, false}, {5, 1, 0, true}};
    EXPECT_EQ(shown, expected);
    // The pointer is null for an unknown id and is dereferenced next, so this check has to end the
    // test.
    ASSERT_NE(listing.Folder(2), nullptr);
    EXPECT_EQ(listing.Folder(2)->name, "Monthly");
    ASSERT_EQ(listing.ItemsIn(2).size(), 1U);
    EXPECT_EQ(listing.ItemsIn(2)[0]->name, "InMonthly");
    EXPECT_EQ(listing.ItemsIn(2)[0]->size, 10);
    EXPECT_EQ(listing.ItemsIn(2)[0]->form, TemplateForm::Text);
    // Two reports, though they carry the ids -1 and -2: any of these negative folder ids puts a
    // report in the bin, not just -1 itself.
    EXPECT_EQ(listing.ItemsIn(Listing::kRecycleBin).size(), 2U);
    // Ids that reports carry and no folder row has, in ascending order. The root's 0 is left out,
    // although AtRoot lies there and the root has no row either.
    EXPECT_EQ(listing.UnfiledFolderIds(), (std::vector<std::int32_t>{-2, -1, 77}));

    // A second read sees what changed since.
    Item(15, 1, "Later");
    // The row was added through the other connection after the first listing was read. A Listing
    // is a picture of one moment, so seeing the new report takes another read.
    EXPECT_EQ(session.ReadListing().ItemsIn(1).size(), 1U);
}

TEST_P(HostTest, ASelectionAllowsWhatAppliesToIt) {
    // Selection is filled by position, and values left out take their defaults. A field added in
    // its middle would shift the meaning of the rows below, so new ones belong at its end.
    struct Case {
        Selection selection;
        Action action;
        bool allowed;
    };
    // Many rows come in pairs that differ in one value, which ties the answer to that value.
    // Rename is refused with 3 reports selected and allowed with 1; Delete is allowed in folder 1
    // and refused in -1, where Restore takes its place; Undo is allowed until the fourth value
    // says that something is running.
    const Case cases[] = {
        {{false, 1, 2}, Action::ExportReport, false},
        {{true, 1, 2}, Action::ExportReport, true},
        {{true, 1, {}}, Action::EditTemplate, false},
        {{true, 1, {}}, Action::ExportTree, true},
        // the recycle bin is exported like a folder; reports reach it by a delete
        {{true, -1, {}}, Action::ExportFolder, true},
        {{true, -1, {}}, Action::ImportHere, false},
        {{true, -1, {}}, Action::NewFolder, false},
        {{true, {}, {}}, Action::ImportDirectory, true},
        {{false, {}, {}}, Action::EditExchangeFile, true},
        {{false, {}, {}}, Action::Refresh, false},
        {{true, {}, {}}, Action::FindInTemplates, true},
        {{false, {}, {}}, Action::FindInTemplates, false},
        // while a run or an editor is open, nothing else starts
        {{true, 1, 2, true}, Action::ExportReport, false},
        {{true, 1, {}, true}, Action::ExportFolder, false},
        {{true, {}, {}, true}, Action::ImportDirectory, false},
        {{false, {}, {}, true}, Action::EditExchangeFile, false},
        {{true, {}, {}, true}, Action::Refresh, false},
        // the explorer's own actions: on the selected reports, or on the folder that has the focus
        {{true, 1, 2, false, 3}, Action::ExportReport, true},
        {{true, 1, 2, false, 3}, Action::Rename, false},
        {{true, 1, 2, false, 1}, Action::Rename, true},
        {{true, 1, 2, false, 1, true}, Action::Rename, true},
        {{true, 0, {}, false, 0, true}, Action::Rename, false},
        {{true, 1, 2, false, 3}, Action::Delete, true},
        {{true, -1, 2, false, 3}, Action::Delete, false},
        {{true, -1, 2, false, 3}, Action::Restore, true},
        {{true, 1, 2, false, 3}, Action::Restore, false},
        {{true, 1, {}, false, 0, true}, Action::Delete, true},
        {{true, -1, {}, false, 0, true}, Action::Delete, false},
        {{true, 1, {}, false, 0, true}, Action::Cut, true},
        {{true, 1, {}, false, 0, false}, Action::Cut, false},
        {{true, 1, {}, false, 0, false, true}, Action::Paste, true},
        {{true, -1, {}, false, 0, false, true}, Action::Paste, false},
        {{true, 1, {}, false, 0, false, false}, Action::Paste, false},
        {{true, 0, {}}, Action::NewFolder, true},
        {{true, 0, {}, false, 0, false, false, true}, Action::Undo, true},
        {{true, 0, {}}, Action::Undo, false},
        {{true, 0, {}, false, 0, false, false, false, true}, Action::Redo, true},
        {{true, 0, {}, false, 0, false, false, false, false, 4}, Action::EmptyRecycleBin, true},
        {{true, -1, {}}, Action::EmptyRecycleBin, false},
        {{true, 0, {}, true, 0, false, false, true}, Action::Undo, false},
        {{true, {}, {}, true}, Action::FindInTemplates, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Allows(c.selection, c.action), c.allowed) << static_cast<int>(c.action);
    }
}

TEST_P(HostTest, RunsSayHowTheyEnded) {
    Folder(1, "Sales", 0);
    Folder(2, "Monthly", 1);
    Item(11, 1, "One");
    Item(12, 2, "Two");
    Item(13, 2, "Three");
    // Declared ahead of the session, so the directory outlives the session that writes into it.
    const testing::TempDir out;
    Session session;
    Settings settings;
    settings.exportDirectory = out.Path();
    session.Apply(settings);
    session.Open(db_->Url());
    TVuzazuz& c = session.Component();

    std::vector<std::string> lines;
    RunObserver observer;
    observer.report = [&](const std::string& line) { lines.push_back(line); };
    // The flag takes in the folders below: One comes from Sales, Two and Three from Monthly, which
    // makes 3 reports and 3 lines told.
    RunOutcome all = ExportFolder(c, 1, true, observer);
    EXPECT_EQ(all.state, RunOutcome::State::Done) << all.Summary("exported");
    EXPECT_EQ(all.Summary("exported"), "exported 3 reports");
    EXPECT_EQ(lines.size(), 3U);

    // Stop pressed while the first report is written: that one completes, no other starts.
    c.ShowProgress = true;
    // Position 0 comes while the first report is being handled, so the press falls inside it. The
    // progress window has to be on for this, as the handler presses the button of its form.
    c.OnProgress = [&](std::int32_t position, std::int32_t) {
        if (position == 0) {
            c.ProgressForm->btnStopClick(nullptr);
        }
    };
    const RunOutcome stopped = ExportFolder(c, 1, true);
    EXPECT_EQ(stopped.Summary("exported"), "stopped after 1 of 3 reports");
    EXPECT_TRUE(c.OnProgress) << "the host's own handler is back after the run";
    // Left in place, the handler would press Stop in the later runs of this test too.
    c.OnProgress = nullptr;
    c.ShowProgress = false;

    const RunOutcome missing = ExportFolder(c, 42, false);
    // A folder that does not exist is a failed run with a place and a reason, not an exception for
    // the caller to catch.
    EXPECT_TRUE(missing.Failed());
    EXPECT_EQ(missing.failedAt, "folder 42");

    // A directory whose second file is no exchange file: the failure names that file.
    const testing::TempDir in;
    // Takes one exported file and leaves the loop. The order of a directory iterator is not fixed,
    // so it may be any of the three, and nothing below depends on which.
    for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
        std::filesystem::copy_file(entry.path(), in.File(entry.path().filename().string()));
        break;
    }
    // The name sorts after the one that starts with Sales, so the good file is imported first: 1
    // done of 2 when the run ends here.
    std::ofstream(in.File("zz-broken.vav")) << "not an exchange file";
    const RunOutcome imported = ImportDirectory(c, in.Path());
    ASSERT_TRUE(imported.Failed()) << imported.Summary("imported");
    EXPECT_EQ(imported.done, 1);
    EXPECT_EQ(imported.total, 2);
    EXPECT_NE(imported.failedAt.find("zz-broken.vav"), std::string::npos) << imported.failedAt;
}

TEST_P(HostTest, PathsImportIntoAFolderByTheirNamesAndAsDirectories) {
    Folder(1, "Sales", 0);
    Folder(2, "Monthly", 1);
    Item(11, 2, "One");
    Item(12, 2, "Two");
    const testing::TempDir out;
    Session session;
    Settings settings;
    settings.exportDirectory = out.Path();
    settings.showProgress = false;
    session.Apply(settings);
    session.Open(db_->Url());
    TVuzazuz& c = session.Component();
    // Without the folders below. The files carry the whole folder path, joined with the folder
    // delimiter, which is how a later import without a target folder finds its way back to
    // Monthly.
    ASSERT_FALSE(ExportFolder(c, 2, false).Failed());
    const std::string one = out.File("Sales#Monthly#One.vav");
    const std::string two = out.File("Sales#Monthly#Two.vav");
    ASSERT_TRUE(std::filesystem::exists(one));
    // The listing is kept in a local because ItemsIn returns pointers to its items. The names are
    // copied and sorted, so the checks do not depend on the order in which the database returns
    // rows.
    const auto namesIn = [&](std::int32_t folder) {
        const Listing listing = session.ReadListing();
        std::vector<std::string> names;
        for (const ListedItem* item : listing.ItemsIn(folder)) {
            names.push_back(item->name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };

    // Into one folder, under the files' own names; AutoNames is as it was afterwards.
    RunOutcome here = ImportPaths(c, SortPaths({one, out.File("notes.txt")}), 1);
    // Two paths went in and one report came out: SortPaths does not pass notes.txt on as something
    // to import. With a target folder given, the file's name is not taken apart and becomes the
    // report's name whole.
    EXPECT_EQ(here.Summary("imported"), "imported 1 report");
    EXPECT_EQ(namesIn(1), (std::vector<std::string>{"Sales#Monthly#One"}));
    EXPECT_TRUE(c.AutoNames);

    // Into a folder that is not there: refused, naming it; nothing imported.
    const RunOutcome nowhere = ImportPaths(c, SortPaths({one, two}), 77);
    // The folder is looked for before the first file is imported, hence 0 of 2, and the failure is
    // put down to the first path.
    EXPECT_EQ(nowhere.Summary("imported"),
              "import failed at " + one + " (0 of 2 reports done): there is no folder with id 77");
    EXPECT_EQ(namesIn(1), (std::vector<std::string>{"Sales#Monthly#One"}));

    // By their names: back into Monthly, replacing what is there; then the directory (both again).
    const RunOutcome named = ImportPaths(c, SortPaths({two, out.Path()}), std::nullopt);
    // One file by itself and two from the directory make 3 imports, yet Monthly still holds two
    // reports: an import under an existing name replaces the report and adds no second one.
    EXPECT_EQ(named.Summary("imported"), "imported 3 reports");
    EXPECT_EQ(namesIn(2), (std::vector<std::string>{"One", "Two"}));

    // A directory that fails part way: the counts of every run made, and the file it failed at.
    std::ofstream(out.File("Sales#Zz.vav")) << "not an exchange file";
    const RunOutcome broken = ImportPaths(c, SortPaths({one, out.Path()}), 1);
    ASSERT_TRUE(broken.Failed());
    // The single file counts 1 of 1. The directory has three files and ends at Sales#Zz, which
    // sorts last, so it counts 2 of 3. Together that is 3 of 4.
    EXPECT_EQ(broken.done, 3);
    EXPECT_EQ(broken.total, 4);
    EXPECT_EQ(broken.failedAt, out.File("Sales#Zz.vav"));
}

TEST_P(HostTest, CreatingTheDatabaseMakesOnlyTheMissingTables) {
    // One table of the two is left, so the first call has one to make and the second has none.
    setup_->Execute("DROP TABLE RBITEM");
    Session session;
    EXPECT_EQ(session.CreateTables(db_->Url()), 1);
    EXPECT_EQ(session.CreateTables(db_->Url()), 0);
    // The count doubles as proof that the table is back, since the query would raise without it.
    EXPECT_EQ(Count("RBITEM"), 0);
    session.Open(db_->Url());
    EXPECT_TRUE(session.IsOpen());
}

TEST(HostSession, CreatingADatabaseMakesTheFile) {
    const testing::TempDir dir;
    const std::string file = dir.File("new.db");
    Session session;
    // A plain path without the sqlite: prefix will do, both here and for Open, and the file is
    // made if it is not there.
    EXPECT_EQ(session.CreateTables(file), 2);
    EXPECT_TRUE(std::filesystem::exists(file));
    session.Open(file);
    EXPECT_TRUE(session.ReadListing().Folders().empty());

    // Under the table names set.
    Settings names;
    names.folderTable = "Dirs";
    names.itemTable = "Reps";
    Session named(names);
    // Tables are looked for under the names set, so the two already in this file do not count, and
    // two more are made beside them.
    EXPECT_EQ(named.CreateTables(file), 2);
    ado::TADOConnection check("sqlite:" + file);
    EXPECT_TRUE(rb::TableExists(check, "Dirs"));
    EXPECT_TRUE(rb::TableExists(check, "Reps"));
}

// Runs that keep going: each failure is listed and told as it happens, the rest goes through, and
// Stop still ends the run after the report in progress.
TEST_P(HostTest, RunsKeepGoingPastFailures) {
    Folder(1, "Sales", 0);
    Folder(2, "Old", 1);
    Item(11, 1, "One");
    Item(12, 1, "Bad|Name");  // no file may carry this name
    Item(13, 2, "Three");
    const testing::TempDir out;
    Session session;
    Settings settings;
    settings.exportDirectory = out.Path();
    session.Apply(settings);
    session.Open(db_->Url());
    TVuzazuz& c = session.Component();

    std::vector<RunItem> told;
    RunObserver observer;
    // The same items must reach the observer one by one and stand in the outcome at the end; the
    // two lists are compared by size.
    observer.item = [&](const RunItem& item) { told.push_back(item); };
    const RunOutcome exported = ExportFolder(c, 1, true, observer, OnFailure::KeepGoing);
    // Done means that the run reached its end, not that each report went through. AnyFailed and
    // the summary tell about the failures.
    EXPECT_EQ(exported.state, RunOutcome::State::Done);
    EXPECT_EQ(exported.Summary("exported"), "exported 2 of 3 reports, 1 failed");
    EXPECT_TRUE(exported.AnyFailed());
    // Checked before the items are indexed. They stand in the order of the run: One, then the bad
    // name, then Three from the folder below.
    ASSERT_EQ(exported.items.size(), 3U);
    ASSERT_EQ(told.size(), 3U);
    const RunItem& bad = exported.items[1];
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.id, 12);
    EXPECT_EQ(bad.folderId, 1);
    EXPECT_EQ(bad.name, "Bad|Name");
    EXPECT_NE(bad.reason.find("Bad|Name"), std::string::npos) << bad.reason;
    EXPECT_EQ(exported.items[2].path, out.File("Sales#Old#Three.vav"));
    EXPECT_EQ(exported.items[2].id, 13);
    EXPECT_TRUE(std::filesystem::exists(out.File("Sales#Old#Three.vav")));
    // Without --keep-going the same run ends at the failure.
    const RunOutcome stopsAtIt = ExportFolder(c, 1, true);
    EXPECT_TRUE(stopsAtIt.Failed()) << stopsAtIt.Summary("exported");
    // One was written again over its file from the run before, then the bad name ended the run, so
    // Three was not reached.
    EXPECT_EQ(stopsAtIt.done, 1);

    // Broken.vav sorts ahead of the Sales files, so the failure comes first and the two imports
    // after it show that the run went on.
    std::ofstream(out.File("Broken.vav"))
        << "PK\x03\x04 a zip archive, not an exchange file" << std::string(100, 'z');
    // The observer still appends to this list, so the items of the export have to go before the
    // import is counted.
    told.clear();
    const RunOutcome imported = ImportDirectory(c, out.Path(), observer, OnFailure::KeepGoing);
    EXPECT_EQ(imported.Summary("imported"), "imported 2 of 3 reports, 1 failed");
    ASSERT_EQ(imported.items.size(), 3U);
    EXPECT_EQ(imported.items[0].path, out.File("Broken.vav"));
    EXPECT_FALSE(imported.items[0].ok);
    // A wrong key and a file of another kind cannot be told apart here, so the reason names both.
    EXPECT_EQ(imported.items[0].reason, "Invalid file format. (wrong key, or not an exchange file)");
    EXPECT_TRUE(imported.items[1].ok);
    EXPECT_EQ(imported.items[1].path, out.File("Sales#Old#Three.vav"));
    EXPECT_EQ(imported.items[1].name, "Three");
    // The database gives the id, so only that there is one can be expected.
    EXPECT_GT(imported.items[1].id, 0);
    EXPECT_EQ(told.size(), 3U);

    // Stop while the first file is read: that one completes, no other starts.
    c.ShowProgress = true;
    c.OnProgress = [&](std::int32_t position, std::int32_t) {
        if (position == 0) {
            c.ProgressForm->btnStopClick(nullptr);
        }
    };
    const RunOutcome stopped = ImportDirectory(c, out.Path(), {}, OnFailure::KeepGoing);
    // Stop was pressed during Broken.vav, which then failed by itself: it counts as 1 failed and
    // not as done, and the two good files were not begun.
    EXPECT_EQ(stopped.Summary("imported"), "stopped after 0 of 3 reports, 1 failed");
    EXPECT_EQ(stopped.items.size(), 1U);
    c.OnProgress = nullptr;
}

// A run that keeps going asks at each report it cannot write: skip it, skip every such one without
// asking again, or stop; the reports it went past are listed.
TEST_P(HostTest, ARunThatKeepsGoingAsksAtEachReportItCannotWrite) {
    Folder(1, "Sales", 0);
    Item(11, 1, "Bad|One");
    Item(12, 1, "Good");
    Item(13, 1, "Bad|Two");
    Item(14, 1, "Bad|Three");
    const testing::TempDir out;
    Session session;
    Settings settings;
    settings.exportDirectory = out.Path();
    session.Apply(settings);
    session.Open(db_->Url());
    TVuzazuz& c = session.Component();

    // The answers are given in turn, and asked is how many questions must come. Taken in the order
    // 11, 12, 13, 14, the last row goes: 11 fails and is skipped, 12 is written, 13 fails and
    // stops the run, which is 1 of 4 done with 2 failed. SkipAll covers the later failures as
    // well, so one question is enough.
    const struct {
        std::vector<FailureAnswer> answers;
        std::size_t asked;
        const char* summary;
    } cases[] = {
        {{FailureAnswer::Skip, FailureAnswer::Skip, FailureAnswer::Skip},
         3,
         "exported 1 of 4 reports, 3 failed"},
        {{FailureAnswer::SkipAll}, 1, "exported 1 of 4 reports, 3 failed"},
        {{FailureAnswer::Skip, FailureAnswer::Stop}, 2, "stopped after 1 of 4 reports, 2 failed"},
    };
    for (const auto& run : cases) {
        std::vector<std::int32_t> askedAbout;
        RunObserver observer;
        observer.failure = [&](const RunItem& failed) {
            askedAbout.push_back(failed.id);
            // The id was added just before, so size minus one is the number of this question. A
            // question beyond the answers listed makes at() throw instead of reading past them.
            return run.answers.at(askedAbout.size() - 1);
        };
        const RunOutcome folder = ExportFolder(c, 1, false, observer, OnFailure::KeepGoing);
        EXPECT_EQ(folder.Summary("exported"), run.summary);
        EXPECT_EQ(askedAbout.size(), run.asked);
        EXPECT_EQ(askedAbout.front(), 11);
        // The same observer serves the next run, and this list is also the index into the answers,
        // so it has to start empty again.
        askedAbout.clear();
        // The same four reports, chosen by id instead of by folder, must lead to the same
        // questions and the same summary.
        const RunOutcome selection = ExportItems(c, {11, 12, 13, 14}, observer, OnFailure::KeepGoing);
        EXPECT_EQ(selection.Summary("exported"), run.summary);
        EXPECT_EQ(askedAbout.size(), run.asked);
    }

    // Without a failure callback nobody is asked, and failed reports are passed over as if each
    // had been skipped.
    const RunOutcome all = ExportItems(c, {11, 12, 13}, {}, OnFailure::KeepGoing);
    const std::vector<std::string> skipped = SkippedReports(all);
    ASSERT_EQ(skipped.size(), 2U);
    // rfind with position 0 looks only at the start of the text, so this checks that the line
    // begins with the name and the id.
    EXPECT_EQ(skipped[0].rfind("\"Bad|One\" (report 11): ", 0), 0U) << skipped[0];
    EXPECT_NE(skipped[0].find("Bad|One"), std::string::npos);
    // Without going on, a selection's export ends at the first report that fails.
    const RunOutcome stops = ExportItems(c, {12, 13, 14});
    EXPECT_TRUE(stops.Failed());
    // Good was written, then Bad|Two ended the run; report 14 was not tried.
    EXPECT_EQ(stops.done, 1);
    EXPECT_NE(stops.Summary("exported").find("Bad|Two"), std::string::npos) << stops.Summary("exported");
}

// Reports that would share a file within a run: two of one name in a folder, and a report named ''
// beside one without a name at all (which import would refuse anyway). Each one that would write over
// another's file, and each without a name, is a failure of its own; the run goes on past them.
TEST_P(HostTest, ARunCountsEveryReportThatCannotHaveAFileOfItsOwn) {
    Folder(1, "F", 0);
    Item(7, 1, "X");
    Item(12, 1, "X");
    Item(13, 0, "");
    // Written out here because Item always stores a name and a template, and this report has
    // neither.
    setup_->Execute("INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType) VALUES (14, 0, NULL, 0, 1)");
    const testing::TempDir out;
    Session session;
    Settings settings;
    settings.exportDirectory = out.Path();
    session.Apply(settings);
    session.Open(db_->Url());
    TVuzazuz& c = session.Component();

    // Folder 0 with those below it takes in the whole tree. The root's own reports come first, so
    // the order is 13, 14, 7, 12, and the failures below are expected in that order.
    const RunOutcome exported = ExportFolder(c, 0, true, {}, OnFailure::KeepGoing);
    EXPECT_EQ(exported.Summary("exported"), "exported 1 of 4 reports, 3 failed");
    std::vector<std::string> failed;
    for (const RunItem& item : exported.items) {
        if (!item.ok) {
            failed.push_back(std::to_string(item.id) + ": " + item.reason);
        }
    }
    const std::string noName =
        "cannot be exported under a name that reads back the same: the report has no name";
    ASSERT_EQ(failed.size(), 3U);
    EXPECT_NE(failed[0].find("13: report 13 \"\" " + noName), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("14: report 14 \"\" " + noName), std::string::npos) << failed[1];
    // The first report to claim a file name keeps it: 7 is written, and 12, which would have the
    // same path, is refused with the id of the one before it.
    EXPECT_EQ(failed[2],
              "12: report 12 \"X\" would overwrite the file of report 7 (\"" + out.File("F#X.vav") + "\")");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
        files.push_back(entry.path().filename().string());
    }
    // The refused reports leave nothing behind, not even an empty file.
    EXPECT_EQ(files, std::vector<std::string>{"F#X.vav"});
}

// The SQLite file removed during an import: the reports went into the removed file and its -wal,
// so the run fails and says so instead of reporting them imported. On a server the same run is done.
TEST_P(HostTest, AnImportWhoseDatabaseFileWasRemovedFails) {
    Folder(1, "Sales", 0);
    Item(11, 1, "One");
    Item(12, 1, "Two");
    const testing::TempDir out;
    Session session;
    Settings settings;
    settings.exportDirectory = out.Path();
    session.Apply(settings);
    session.Open(db_->Url());
    TVuzazuz& c = session.Component();
    ASSERT_EQ(ExportFolder(c, 1, false).Summary("exported"), "exported 2 reports");
    // Only a file can be removed under the program; a server's database stays where it is.
    const bool onFile = SystemOf(GetParam()) == Engine::SQLite;
    // Called after each imported report. The first call removes the file; the second finds nothing
    // there, and remove then returns false without throwing. The open connection goes on writing
    // to the removed file, so the import statements themselves do not fail.
    c.OnAfterImportReport = [&](std::int32_t, const std::string&) {
        if (onFile) {
            std::filesystem::remove(db_->Dir().File("explorer.db"));
        }
    };
    const RunOutcome imported = ImportDirectory(c, out.Path());
    if (!onFile) {
        EXPECT_EQ(imported.Summary("imported"), "imported 2 reports");
        return;
    }
    EXPECT_TRUE(imported.Failed());
    EXPECT_TRUE(imported.raised);
    // Both reports went through before the loss was reported, so the count alone would look like a
    // full success. Callers have to look at Failed as well.
    EXPECT_EQ(imported.done, 2);
    const std::string file = db_->Dir().File("explorer.db");
    EXPECT_EQ(imported.Summary("imported")
                  .rfind("import failed (2 of 2 reports done): the database file " + file +
                             " was removed while this program had it open",
                         0),
              0u)
        << imported.Summary("imported");
    // The reason names the -wal file too, as that is what is left on disk beside the missing
    // database.
    EXPECT_NE(imported.reason.find(file + "-wal, left beside it"), std::string::npos) << imported.reason;
}

TEST_P(HostTest, FailedOpenKeepsTheDatabaseThatWasOpen) {
    Folder(1, "Sales", 0);
    Session session;
    session.Open(db_->Url());
    const testing::TempDir other;
    {
        // A real SQLite database, just without the explorer's tables. The block closes this
        // connection before the session tries the file.
        ado::TADOConnection empty("sqlite:" + other.File("empty.db"));
        empty.Execute("CREATE TABLE unrelated (x INTEGER)");
    }
    try {
        session.Open("sqlite:" + other.File("empty.db"));
        FAIL() << "a database without the explorer's tables opened";
    } catch (const rtl::Exception& e) {
        // The message has to name the missing table and the command that makes it, so that a user
        // can go on from there.
        EXPECT_NE(std::string(e.what()).find("RBFOLDER"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("vuzazuz init"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(session.IsOpen());
    // One folder is the Sales row of the first database, so the session still reads from that one
    // and does not merely say it is open.
    EXPECT_EQ(session.ReadListing().Folders().size(), 1U);
    EXPECT_EQ(session.DisplayName().find("vuzazuz-test"), std::string::npos) << "no password shown";
}

TEST_P(HostTest, SettingsReachTheComponentAndTheExplorer) {
    Session session;
    Settings s;
    s.key = "k";
    s.autoNames = false;
    s.folderDelimiter = "+";
    s.textTemplates = true;
    // The part before the point picks the table and the part after it the field, so this lands in
    // the explorer's ItemFieldNames.Size.
    s.fieldNames = {{"item.Size", "Bytes"}};
    session.Apply(s);
    EXPECT_EQ(session.Component().PasswordPatern, "k");
    EXPECT_FALSE(session.Component().AutoNames);
    EXPECT_EQ(session.Component().FolderDelimiter, "+");
    EXPECT_EQ(session.Explorer().ItemFieldNames.Size, "Bytes");
    Settings misspelt;
    misspelt.fieldNames = {{"item.Sise", "Bytes"}};
    // An unknown field key is refused and not skipped over; otherwise a misspelt setting would
    // quietly leave the default column name in use.
    EXPECT_THROW(session.Apply(misspelt), rtl::EInvalidOperation);
    Settings empty;
    empty.folderDelimiter = "";
    // The delimiter joins folder and report names into a file name and parts them again on import,
    // which an empty one could not do.
    EXPECT_THROW(session.Apply(empty), rtl::EInvalidOperation);
    // The session was given settings but no database, and reading a listing then raises instead of
    // returning an empty one.
    EXPECT_THROW((void)session.ReadListing(), rtl::EInvalidOperation);
}

// Repeats each TEST_P of HostTest for each engine, with the engine in the test's name. The plain
// TESTs of this file run once, on SQLite or on no database.
INSTANTIATE_TEST_SUITE_P(Engines, HostTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

TEST(HostSession, ATextValueInANumberColumnNamesRowAndColumn) {
    const testing::TempDir dir;
    const std::string url = "sqlite:" + dir.File("e.db");
    {
        ado::TADOConnection c(url);
        (void)rb::CreateExplorerTables(c);
        c.Execute("INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType) VALUES (1, 0, 'A', 5, 1)");
        // SQLite keeps a text in a number column when it cannot convert it, so such a row can
        // really occur. The sound row before it shows that the error picks out the right one.
        c.Execute("INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType) VALUES (2, 0, 'B', 'big', 1)");
    }
    Session session;
    session.Open(url);
    try {
        (void)session.ReadListing();
        FAIL() << "a text size was read as a number";
    } catch (const rtl::EConvertError& e) {
        // The whole message is compared: row, name, column, the value found, and the range, which
        // is that of a 32-bit signed integer.
        EXPECT_STREQ(e.what(),
                     "item row 2 (\"B\"): the Size column holds 'big', which is not a whole number from "
                     "-2147483648 to 2147483647");
    }
}

// The code page is the process's: the windows show 8-bit text in it. A name that is no single-byte
// page is refused, naming it, and leaves the page that was set.
TEST(SessionSettings, TheCodePageIsTheOneTheWindowsReadEightBitTextIn) {
    Session session;
    Settings settings;
    settings.codePage = "windows-1250";
    session.Apply(settings);
    EXPECT_EQ(rtl::AnsiCodePage().Name(), "windows-1250");
    // One byte goes in and the character comes out as UTF-8, in which this source is written.
    EXPECT_EQ(rtl::DisplayText("\x8A"), "Š");
    settings.codePage = "UTF-8";
    // Changed together with the bad page on purpose: AutoNames must still be true below, so a
    // refused Apply has to check the page before it passes anything on to the component.
    settings.autoNames = false;
    try {
        session.Apply(settings);
        ADD_FAILURE() << "UTF-8 was taken as a single-byte code page";
    } catch (const rtl::EArgumentError& e) {
        EXPECT_NE(e.Message().find("\"UTF-8\" is not a single-byte code page"), std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(rtl::AnsiCodePage().Name(), "windows-1250");
    EXPECT_TRUE(session.Component().AutoNames);
    // The page outlives the session, so without this line the tests that run later in the same
    // process would start with windows-1250.
    rtl::SetAnsiCodePage(rtl::TCodePage::Windows1252());
}

}  // namespace
}  // namespace vuzazuz::host
