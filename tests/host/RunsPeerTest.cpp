// A folder export that goes on past failures, beside a peer program that writes to the same
// database while it runs.
#include <gtest/gtest.h>

#include "host/Runs.h"
#include "support/ExportBesideAPeer.h"

namespace vuzazuz::host {
namespace {

using RunsPeerTest = testing::ExportBesideAPeer;

// The run reads the reports as of one moment where that holds up no writer, and as they are
// otherwise: between its statements, and in its events, the peer's write goes through at once.
TEST_P(RunsPeerTest, APeerWritesThroughoutARunThatKeepsGoing) {
    for (const std::string& journal : Journals()) {
        SCOPED_TRACE(journal);
        const Tree tree = MakeTree(journal);
        StartPeer();
        const RunOutcome outcome = ExportFolder(*component_, tree.top, true, {}, OnFailure::KeepGoing);
        EXPECT_EQ(outcome.state, RunOutcome::State::Done) << outcome.reason;
        EXPECT_EQ(outcome.done, 6);
        ExpectThePeerWroteThroughout(10);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RunsPeerTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz::host
