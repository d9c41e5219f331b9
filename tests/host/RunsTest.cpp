// How a run's outcome reads, for every way a run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/Listing.h"
#include "host/Runs.h"
#include "platform/rtl/Errors.h"
#include "support/TempDir.h"

namespace vuzazuz::host {
namespace {

TEST(RunOutcome, SummaryForEveryEnding) {
    using S = RunOutcome::State;
    // failures comes last with a default of 0, so the cases without failed reports can leave it
    // out.
    const auto outcome = [](S state, std::int32_t done, std::int32_t total, std::string at,
                            std::string reason, std::int32_t failures = 0) {
        RunOutcome o;
        o.state = state;
        o.done = done;
        o.total = total;
        o.failedAt = std::move(at);
        o.reason = std::move(reason);
        o.failures = failures;
        return o;
    };
    // verb is the past form. A failed run turns it into a noun: "exported" gives "export failed at
    // ...", and the count in brackets is left out when the total is 0.
    struct Case {
        RunOutcome outcome;
        const char* verb;
        const char* summary;
    };
    const Case cases[] = {
        {outcome(S::Done, 1, 1, "", ""), "exported", "exported 1 report"},
        {outcome(S::Done, 0, 0, "", ""), "imported", "imported 0 reports"},
        {outcome(S::Done, 12345, 12345, "", ""), "imported", "imported 12,345 reports"},
        {outcome(S::Stopped, 432, 3000, "", ""), "exported", "stopped after 432 of 3,000 reports"},
        {outcome(S::Failed, 2, 5, "d/a#b.vav", "Invalid file format."), "imported",
         "import failed at d/a#b.vav (2 of 5 reports done): Invalid file format."},
        {outcome(S::Failed, 0, 0, "folder 7", "no such folder"), "exported",
         "export failed at folder 7: no such folder"},
        {outcome(S::Done, 5, 7, "", "", 2), "exported", "exported 5 of 7 reports, 2 failed"},
        {outcome(S::Stopped, 4, 3000, "", "", 1), "imported", "stopped after 4 of 3,000 reports, 1 failed"},
    };
    // The total appears once it differs from what was done: 1 of 1 reads "exported 1 report",
    // while 5 of 7 reads "exported 5 of 7 reports, 2 failed".
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome.Summary(c.verb), c.summary);
    }
    // Where the reports went follows the count, before the failures.
    EXPECT_EQ(outcome(S::Done, 5, 7, "", "", 2).Summary("exported", " to out"),
              "exported 5 of 7 reports to out, 2 failed");
    EXPECT_EQ(outcome(S::Done, 3, 3, "", "").Summary("imported", " from in"), "imported 3 reports from in");
}

TEST(RunOutcome, GroupsThousands) {
    EXPECT_EQ(Grouped(0), "0");
    EXPECT_EQ(Grouped(999), "999");
    // The first number with a separator, next to the last one without. The sign of a negative
    // number does not count as a digit, so -1000 becomes "-1,000".
    EXPECT_EQ(Grouped(1000), "1,000");
    EXPECT_EQ(Grouped(1234567), "1,234,567");
    EXPECT_EQ(Grouped(-1000), "-1,000");
    EXPECT_EQ(Reports(1), "1 report");
}

TEST(RunOutcome, CountsReadAsWords) {
    const struct {
        std::int64_t count;
        const char* text;
    } cases[] = {
        {0, "0 folders"}, {1, "1 folder"}, {2, "2 folders"}, {3000, "3,000 folders"}, {-1, "-1 folders"}};
    // The singular is for exactly 1: 0 and -1 both take the plural.
    for (const auto& c : cases) {
        EXPECT_EQ(Counted(c.count, "folder", "folders"), c.text);
    }
    EXPECT_EQ(Reports(2), "2 reports");
}

TEST(ItemType, NamesTheReportTypeAndNumbersTheRest) {
    // Type 1 is the one with a name here; 0 and 7 fall back to "Type" and the number.
    EXPECT_EQ(ItemTypeName(1), "Report");
    EXPECT_EQ(ItemTypeName(0), "Type 0");
    EXPECT_EQ(ItemTypeName(7), "Type 7");
}

TEST(MakeDirectory, MakesWhatIsMissingAndNamesWhatItCannotMake) {
    const testing::TempDir dir;
    const std::string deep = dir.File("a/b/c");
    MakeDirectory(deep);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    MakeDirectory(deep);  // there already
    MakeDirectory("");    // the current directory
    std::ofstream(dir.File("file")) << "x";
    // The first path is a plain file and the second lies below it, so neither can become a
    // directory. The message has to contain the full path asked for.
    for (const std::string& bad : {dir.File("file"), dir.File("file/below")}) {
        try {
            MakeDirectory(bad);
            // ADD_FAILURE does not leave the test, so the second path is tried even if the first
            // was wrongly accepted.
            ADD_FAILURE() << bad << " was taken for a directory";
        } catch (const rtl::EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(SortPaths, ExchangeFilesDirectoriesAndTheRest) {
    const testing::TempDir dir;
    // The one path that exists on disk. It has the exchange extension, yet must be sorted as a
    // directory.
    std::filesystem::create_directory(dir.File("sub.vav"));
    const std::vector<std::string> given = {dir.File("b.VAV"), dir.File("notes.txt"), dir.File("sub.vav"),
                                            dir.File("a.vav"), dir.File("vav")};
    const ImportablePaths sorted = SortPaths(given);
    // The extension matches in either case, and the order given is kept: b stays before a. A file
    // named just "vav" has no extension and lands among the others.
    EXPECT_EQ(sorted.files, (std::vector<std::string>{dir.File("b.VAV"), dir.File("a.vav")}));
    EXPECT_EQ(sorted.directories, (std::vector<std::string>{dir.File("sub.vav")}));
    EXPECT_EQ(sorted.others, (std::vector<std::string>{dir.File("notes.txt"), dir.File("vav")}));
    EXPECT_FALSE(sorted.Empty());
    // Paths in others do not count: a selection holding nothing importable is empty.
    EXPECT_TRUE(SortPaths({dir.File("notes.txt")}).Empty());
}

TEST(RunOutcome, FileErrorsNameTheFileAndTheLikelyCause) {
    // The hint about the key is tied to the format error. A file that could not be opened gets its
    // reason alone.
    EXPECT_EQ(FileError("d/a.vav", "Invalid file format."),
              "d/a.vav: Invalid file format. (wrong key, or not an exchange file)");
    EXPECT_EQ(FileError("d/a.vav", "Cannot open file"), "d/a.vav: Cannot open file");
}

}  // namespace
}  // namespace vuzazuz::host
