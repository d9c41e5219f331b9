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
    struct Case {
        RunOutcome outcome;
        const char* verb;
        const char* summary;
    };
    const Case cases[] = {
        {{S::Done, 1, 1, "", "", false}, "exported", "exported 1 report"},
        {{S::Done, 0, 0, "", "", false}, "imported", "imported 0 reports"},
        {{S::Done, 12345, 12345, "", "", false}, "imported", "imported 12,345 reports"},
        {{S::Stopped, 432, 3000, "", "", false}, "exported", "stopped after 432 of 3,000 reports"},
        {{S::Failed, 2, 5, "d/a#b.vav", "Invalid file format.", true},
         "imported",
         "import failed at d/a#b.vav (2 of 5 reports done): Invalid file format."},
        {{S::Failed, 0, 0, "folder 7", "no such folder", false},
         "exported",
         "export failed at folder 7: no such folder"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome.Summary(c.verb), c.summary);
    }
}

TEST(RunOutcome, GroupsThousands) {
    EXPECT_EQ(Grouped(0), "0");
    EXPECT_EQ(Grouped(999), "999");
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
    for (const auto& c : cases) {
        EXPECT_EQ(Counted(c.count, "folder", "folders"), c.text);
    }
    EXPECT_EQ(Reports(2), "2 reports");
}

TEST(ItemType, NamesTheReportTypeAndNumbersTheRest) {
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
    for (const std::string& bad : {dir.File("file"), dir.File("file/below")}) {
        try {
            MakeDirectory(bad);
            ADD_FAILURE() << bad << " was taken for a directory";
        } catch (const rtl::EInOutError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(SortPaths, ExchangeFilesDirectoriesAndTheRest) {
    const testing::TempDir dir;
    std::filesystem::create_directory(dir.File("sub.vav"));
    const std::vector<std::string> given = {dir.File("b.VAV"), dir.File("notes.txt"), dir.File("sub.vav"),
                                            dir.File("a.vav"), dir.File("vav")};
    const ImportablePaths sorted = SortPaths(given);
    EXPECT_EQ(sorted.files, (std::vector<std::string>{dir.File("b.VAV"), dir.File("a.vav")}));
    EXPECT_EQ(sorted.directories, (std::vector<std::string>{dir.File("sub.vav")}));
    EXPECT_EQ(sorted.others, (std::vector<std::string>{dir.File("notes.txt"), dir.File("vav")}));
    EXPECT_FALSE(sorted.Empty());
    EXPECT_TRUE(SortPaths({dir.File("notes.txt")}).Empty());
}

}  // namespace
}  // namespace vuzazuz::host
