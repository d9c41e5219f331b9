// How a run's outcome reads, for every way a run ends.
#include <gtest/gtest.h>

#include "host/Runs.h"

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

}  // namespace
}  // namespace vuzazuz::host
