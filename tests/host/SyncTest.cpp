// A directory and a database folder in step, both ways, on every engine: only what differs is
// written, a second run writes nothing, git sees a renamed report as one rename, and with remove
// what the other side lacks goes (into the recycle bin on the database's side).
#include "host/Sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/ReportsFixture.h"
#include "support/Files.h"
#include "support/RunProcess.h"

namespace vuzazuz::host {
namespace {

namespace fs = std::filesystem;
using testing::TemplateSaying;
using Kind = SyncAction::Kind;

// What identifies a file's content on disk as written: its inode and its time of change.
std::map<std::string, std::pair<ino_t, std::int64_t>> Stamps(const std::string& directory) {
    std::map<std::string, std::pair<ino_t, std::int64_t>> stamps;
    for (const auto& e : fs::directory_iterator(directory)) {
        struct stat s {};
        // This helper returns a value, and gtest's ASSERT macros only compile in functions
        // returning void, so a failed stat is reported with EXPECT and the loop goes on.
        EXPECT_EQ(::stat(e.path().c_str(), &s), 0);
        // A file replaced by another gets a new inode, one rewritten in place a new change time,
        // so the pair shows both. Seconds and nanoseconds are joined into one number because two
        // runs of a test can fall within the same second.
        stamps[e.path().filename().string()] = {s.st_ino,
                                                s.st_ctim.tv_sec * 1000000000LL + s.st_ctim.tv_nsec};
    }
    return stamps;
}

// The git program on the PATH, or empty.
std::string GitProgram() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    // The condition is <= so that an empty last entry still gets its turn. With "/a:/b", size 5,
    // the first colon is at 2 and start becomes 3; the next find returns npos, which min cuts to
    // 5, and start becomes 6 and ends the loop.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/git";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Each line is phrased by the outcome's own dryRun flag, so the tests see "would import" after a
// dry run and "imported" or "wrote" after a real one. The order of the actions is kept, and the
// comparisons depend on it.
std::vector<std::string> Lines(const SyncOutcome& outcome) {
    std::vector<std::string> lines;
    for (const SyncAction& a : outcome.actions) {
        lines.push_back(ActionLine(a, outcome.dryRun));
    }
    return lines;
}

// Each test starts from the same tree: Sales holds Plan and Totals, its subfolder Monthly holds
// Summary, and Stock beside it holds Elsewhere. The request covers Sales with its subfolders, so
// three reports take part and Elsewhere must never show up in an outcome.
class SyncTest : public testing::ReportsFixture {
  protected:
    void SetUp() override {
        testing::ReportsFixture::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the lines
        // below would go on to make folders and reports for a test that is already skipped.
        if (IsSkipped()) {
            return;
        }
        sales = Folder("Sales", 0);
        const std::int32_t monthly = Folder("Monthly", sales);
        const std::int32_t stock = Folder("Stock", 0);
        summary = Report(monthly, "Summary", TemplateSaying("summary"), true);
        plan = Report(sales, "Plan", TemplateSaying("plan"));
        totals = Report(sales, "Totals", TemplateSaying("totals"), true);
        Report(stock, "Elsewhere", TemplateSaying("elsewhere"));
        // Only the path is set here; the directory does not exist until a run or a test makes it.
        request.directory = dir.File("out");
        request.folderId = sales;
        request.tree = true;
        request.database = "the database";
    }
    // Sets direction, remove and dryRun anew on every call, so a flag from an earlier run never
    // carries over. The directory and the folder do carry over: a test that changes
    // request.directory changes it for all its later runs.
    SyncOutcome Run(SyncTarget to, bool remove = false, bool dryRun = false) {
        request.to = to;
        request.remove = remove;
        request.dryRun = dryRun;
        return Sync(C(), request);
    }

    SyncRequest request;
    std::int32_t sales = 0;
    std::int32_t summary = 0;
    std::int32_t plan = 0;
    std::int32_t totals = 0;
};

TEST_P(SyncTest, ASecondRunWritesNothingAndAChangeOnlyItsFile) {
    SyncOutcome first = Run(SyncTarget::Directory);
    EXPECT_EQ(Lines(first), (std::vector<std::string>{"wrote " + Out("Sales#Monthly#Summary.vav"),
                                                      "wrote " + Out("Sales#Plan.vav"),
                                                      "wrote " + Out("Sales#Totals.vav")}));
    EXPECT_EQ(first.Summary(), "wrote 3 files, 0 unchanged");
    // Taken after the first run as the baseline: the second run must leave all the stamps equal,
    // the third only those of the untouched files.
    const auto written = Stamps(dir.File("out"));
    const std::string bytes = testing::ReadBytes(Out("Sales#Plan.vav"));

    const SyncOutcome second = Run(SyncTarget::Directory);
    EXPECT_TRUE(second.actions.empty());
    EXPECT_EQ(second.unchanged, 3);
    EXPECT_EQ(second.Summary(), "nothing to do, 3 unchanged");
    EXPECT_EQ(Stamps(dir.File("out")), written) << "no file was written again";

    // Changes the report in the database directly, past the sync, so the next run has to find the
    // difference by itself.
    ASSERT_TRUE(C().RunSQLUpdateReport(totals, testing::BinaryOf(TemplateSaying("totals, changed"))));
    const SyncOutcome third = Run(SyncTarget::Directory);
    EXPECT_EQ(Lines(third), std::vector<std::string>{"wrote " + Out("Sales#Totals.vav")});
    const auto now = Stamps(dir.File("out"));
    EXPECT_EQ(now.at("Sales#Plan.vav"), written.at("Sales#Plan.vav"));
    EXPECT_NE(now.at("Sales#Totals.vav"), written.at("Sales#Totals.vav"));
    // The bytes of a file are those of its report: exported again, the same.
    ASSERT_TRUE(fs::remove(Out("Sales#Plan.vav")));
    EXPECT_EQ(Lines(Run(SyncTarget::Directory)), std::vector<std::string>{"wrote " + Out("Sales#Plan.vav")});
    EXPECT_EQ(testing::ReadBytes(Out("Sales#Plan.vav")), bytes);
}

TEST_P(SyncTest, GitSeesAReportRenamedInTheDatabaseAsOneRename) {
    const std::string program = GitProgram();
    if (program.empty()) {
        GTEST_SKIP() << "git is not installed";
    }
    // Takes the arguments by value, so the insertion touches only its own copy. The name and mail
    // address are passed with -c because a commit fails on a machine where no identity is
    // configured.
    const auto git = [&](std::vector<std::string> args) {
        args.insert(args.begin(),
                    {program, "-C", dir.File("out"), "-c", "user.name=t", "-c", "user.email=t@t"});
        return testing::RunProcess(args);
    };
    ASSERT_EQ(Run(SyncTarget::Directory).Failures(), 0);
    ASSERT_EQ(git({"init", "-q"}).status, 0);
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "reports"}).status, 0);

    // Only the name changes and the content stays. As the file name is built from the report's
    // name, the sync sees one file missing and another without a report.
    Execute("UPDATE RBITEM SET Name = 'Plan for 2025' WHERE ItemId = " + std::to_string(plan));
    // Without remove the old file stays.
    SyncOutcome kept = Run(SyncTarget::Directory);
    EXPECT_EQ(Lines(kept), std::vector<std::string>{"wrote " + Out("Sales#Plan for 2025.vav")});
    // The old file is counted as kept: it has no report any more, but remove was not asked for.
    EXPECT_EQ(kept.kept, 1);
    EXPECT_TRUE(fs::exists(Out("Sales#Plan.vav")));
    // Takes the new file away again so that the next run has both halves of the rename to do. Left
    // in place, it would be unchanged and only the deletion would be listed.
    ASSERT_TRUE(fs::remove(Out("Sales#Plan for 2025.vav")));

    const SyncOutcome renamed = Run(SyncTarget::Directory, true);
    EXPECT_EQ(Lines(renamed), (std::vector<std::string>{"wrote " + Out("Sales#Plan for 2025.vav"),
                                                        "deleted " + Out("Sales#Plan.vav")}));
    // Git pairs a deleted and an added file into a rename only when both are staged, hence add -A
    // before the status.
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    const testing::ProcessResult status = git({"status", "--short"});
    // R in the first column is the staged rename, and the blank second column says the working
    // tree matches the index. Git quotes the new path because it contains spaces.
    EXPECT_EQ(status.out, "R  Sales#Plan.vav -> \"Sales#Plan for 2025.vav\"\n") << status.err;
    EXPECT_TRUE(Run(SyncTarget::Directory, true).actions.empty());
    EXPECT_EQ(git({"status", "--short"}).out, status.out) << "nothing more changed";
}

TEST_P(SyncTest, TowardsTheDatabaseFilesAreImportedAndWhatIsGoneGoesToTheRecycleBin) {
    ASSERT_EQ(Run(SyncTarget::Directory).Failures(), 0);
    ExchangeFile(Out("Sales#Plan.vav"), "Plan", TemplateSaying("plan, edited"));
    // SetUp makes no Forecast folder, so this path names a folder the database does not have yet.
    ExchangeFile(Out("Sales#Forecast#Next year.vav"), "Next year", TemplateSaying("next"));
    ASSERT_TRUE(fs::remove(Out("Sales#Totals.vav")));
    ExchangeFile(Out("Stock#Other.vav"), "Other", TemplateSaying("other"));  // not in the folder

    // The edited, the new and the missing file each give one action. The one unchanged is Summary,
    // and Stock#Other.vav gives no action because it lies outside Sales.
    const SyncOutcome dry = Run(SyncTarget::Database, true, true);
    EXPECT_EQ(Lines(dry), (std::vector<std::string>{"would import " + Out("Sales#Forecast#Next year.vav"),
                                                    "would import " + Out("Sales#Plan.vav"),
                                                    "would move report " + std::to_string(totals) +
                                                        " 'Totals' into the recycle bin"}));
    EXPECT_EQ(dry.Summary(), "would import 2 files, would move 1 report into the recycle bin, 1 unchanged");
    EXPECT_EQ(Count("FolderId = -1"), 0) << "a dry run changes nothing";

    const SyncOutcome done = Run(SyncTarget::Database, true);
    EXPECT_EQ(done.Failures(), 0) << ::testing::PrintToString(Lines(done));
    EXPECT_EQ(done.leftOut, 1);
    EXPECT_EQ(done.Summary(), "imported 2 files, moved 1 report into the recycle bin, 1 unchanged");
    // The report's row is still there, moved to folder -1 with Deleted set, rather than removed
    // from the table.
    EXPECT_EQ(Count("FolderId = -1 AND Name = 'Totals' AND Deleted > 45000"), 1);
    EXPECT_EQ(Count("Name = 'Next year'"), 1);
    EXPECT_EQ(C().LoadReportFromDatabaseByStream(C().RunSQLGetReportId(sales, "Plan")),
              TemplateSaying("plan, edited"));
    EXPECT_EQ(Count("Name = 'Other'"), 0);

    // What was imported is the same as its file now, in the binary form as in the text form.
    const SyncOutcome again = Run(SyncTarget::Database, true);
    EXPECT_TRUE(again.actions.empty()) << again.Summary();
    // Summary, Plan and Next year. Totals is gone from both sides by now, and Other is still left
    // out.
    EXPECT_EQ(again.unchanged, 3);
    EXPECT_TRUE(Run(SyncTarget::Directory, true).actions.empty());
}

TEST_P(SyncTest, ADryRunIntoADirectoryThatIsNotThereMakesNothing) {
    const SyncOutcome dry = Run(SyncTarget::Directory, true, true);
    EXPECT_EQ(dry.actions.size(), 3U);
    EXPECT_EQ(dry.Summary(), "would write 3 files, 0 unchanged");
    EXPECT_FALSE(fs::exists(dir.File("out")));
    request.directory = dir.File("missing");
    // Towards the database the directory is the source, so a missing one has to raise an error and
    // not pass for an empty one.
    EXPECT_THROW((void)Run(SyncTarget::Database), rtl::EInOutError);
}

TEST_P(SyncTest, AReportThatCannotBeWrittenFailsAloneAndFilesElsewhereStay) {
    Report(sales, "Half/Year", TemplateSaying("slash"));
    // No run has made the directory yet, and the foreign file has to be there before the first
    // one.
    fs::create_directories(dir.File("out"));
    ExchangeFile(Out("Stock#Other.vav"), "Other", TemplateSaying("other"));
    const SyncOutcome outcome = Run(SyncTarget::Directory, true);
    EXPECT_EQ(outcome.Failures(), 1);
    // Three writes and the failed one: a failure stays in the list with ok false and does not end
    // the run.
    EXPECT_EQ(outcome.actions.size(), 4U);
    EXPECT_EQ(outcome.Summary(), "wrote 3 files, 1 failed, 0 unchanged");
    // Starts false, so the test also fails when no action is marked as failed. Only the text up to
    // the colon is compared, as the reason after it may vary.
    bool said = false;
    for (const SyncAction& a : outcome.actions) {
        if (!a.ok) {
            said = ActionLine(a, false).starts_with("could not write " + Out("Sales#Half/Year.vav") + ": ");
        }
    }
    EXPECT_TRUE(said);
    EXPECT_TRUE(fs::exists(Out("Stock#Other.vav"))) << "outside the folder: never deleted";
    EXPECT_TRUE(fs::exists(Out("Sales#Totals.vav")));
}

TEST_P(SyncTest, StopEndsTheRunBeforeTheNextActionAndAPathThatIsNoDirectoryIsRefused) {
    request.to = SyncTarget::Directory;
    int asked = 0;
    SyncObserver observer;
    // The first question gets 1 > 1, false, and the second 2 > 1, true, so exactly one action is
    // carried out. Sync is called directly because Run takes no observer.
    observer.stopRequested = [&asked] { return ++asked > 1; };
    const SyncOutcome stopped = Sync(C(), request, observer);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(Lines(stopped), std::vector<std::string>{"wrote " + Out("Sales#Monthly#Summary.vav")});
    EXPECT_EQ(stopped.Summary(), "stopped: wrote 1 file, 0 unchanged");
    EXPECT_FALSE(fs::exists(Out("Sales#Plan.vav")));

    testing::WriteBytes(dir.File("file"), "x");
    request.directory = dir.File("file");
    // A dry run must refuse the path as well, or it would promise writes that the real run cannot
    // do.
    for (const bool dryRun : {false, true}) {
        request.dryRun = dryRun;
        EXPECT_THROW((void)Sync(C(), request), rtl::EInOutError) << dryRun;
    }
}

TEST(SyncOutcome, SummaryCountsWhatWasDone) {
    SyncOutcome o;
    EXPECT_EQ(o.Summary(), "nothing to do, 0 unchanged");
    const auto action = [](Kind kind, bool ok) {
        SyncAction a;
        a.kind = kind;
        a.ok = ok;
        return a;
    };
    // The failed import must be counted under "failed" and not as an imported file. The two writes
    // and the single deletion check plural and singular.
    o.actions = {action(Kind::Write, true), action(Kind::Write, true), action(Kind::Delete, true),
                 action(Kind::Import, false)};
    // Large enough to show the thousands separator. The kept count appears only when it is not
    // zero, as the empty outcome above shows.
    o.unchanged = 12345;
    o.kept = 2;
    EXPECT_EQ(o.Summary(), "wrote 2 files, deleted 1 file, 1 failed, 2 kept, 12,345 unchanged");
    o.stopped = true;
    EXPECT_EQ(o.Summary(), "stopped: wrote 2 files, deleted 1 file, 1 failed, 2 kept, 12,345 unchanged");
}

// Every TEST_P above runs once per engine, with EngineName supplying the suffix of the test's
// name. The summary test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Engines, SyncTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         vuzazuz::testing::EngineName);

}  // namespace
}  // namespace vuzazuz::host
