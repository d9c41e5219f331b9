// The folder run on its own: what the progress event is given in either counting, where the run ends,
// and what it shows on a real (headless) progress window.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "component/RuzoruzIvovizev.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "transfer/FolderRun.h"

namespace vuzazuz {
namespace {

class FolderRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        window = std::make_unique<TfrmRuzoruzIvovizev>(nullptr);
        // As the component sets a run's window up.
        window->ProgressBar1->Step = 1;
        window->ProgressBar1->Max = 10;
        window->Show();
    }
    void TearDown() override {
        window.reset();
        vcl::Application().ProcessMessages();
    }

    std::vector<std::pair<int, int>> events;
    TFolderRunEvent onProgress = [this](std::int32_t position, std::int32_t total) {
        events.emplace_back(position, total);
    };
    std::int32_t position = 7;
    std::int32_t total = 4;
    std::unique_ptr<TfrmRuzoruzIvovizev> window;
};

TEST_F(FolderRunTest, TheEventCountsAsEachTransferNeeds) {
    struct Case {
        TProgressCounting counting;
        std::vector<std::pair<int, int>> events;
        std::int32_t positionAfter;
    };
    // An export goes on from where the run's earlier folders left the position; an import counts its
    // files from one.
    const Case cases[] = {
        {TProgressCounting::DoneBefore, {{7, 4}, {8, 4}, {9, 4}}, 10},
        {TProgressCounting::Current, {{1, 4}, {2, 4}, {3, 4}}, 3},
    };
    for (const Case& c : cases) {
        events.clear();
        position = 7;
        TFolderRun run(onProgress, nullptr, position, total, c.counting);
        std::vector<std::size_t> steps;
        EXPECT_TRUE(run.Run(3, [&](std::size_t i) {
            steps.push_back(i);
            return true;
        }));
        EXPECT_EQ(steps, (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(position, c.positionAfter);
    }
}

TEST_F(FolderRunTest, TheWindowShowsEachReportAndAdvancesAfterIt) {
    position = 0;
    std::vector<std::string> labels;
    TFolderRun run(onProgress, window.get(), position, total, TProgressCounting::DoneBefore);
    EXPECT_TRUE(run.Run(4, [&](std::size_t) {
        labels.push_back(window->lblCurrent->Caption);
        return true;
    }));
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(window->ProgressBar1->Position(), 4);
    EXPECT_FALSE(run.Stopped());
    EXPECT_TRUE(window->Visible());
}

TEST_F(FolderRunTest, AFailedStepEndsTheRunWithItsResult) {
    TFolderRun run(onProgress, window.get(), position, total, TProgressCounting::Current);
    std::size_t steps = 0;
    EXPECT_FALSE(run.Run(5, [&](std::size_t i) {
        ++steps;
        return i != 1;
    }));
    EXPECT_EQ(steps, 2u);
    EXPECT_EQ(window->ProgressBar1->Position(), 2);  // the failed report has its step too
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(FolderRunTest, StopEndsTheRunAfterTheReportDuringWhichItWasPressed) {
    TFolderRun run(onProgress, window.get(), position, total, TProgressCounting::Current);
    std::size_t steps = 0;
    EXPECT_TRUE(run.Run(5, [&](std::size_t i) {
        ++steps;
        if (i == 1) {
            vcl::PostClick(*window->btnStop);
            EXPECT_FALSE(run.Stopped()) << "the click waits in the queue until the step is over";
        }
        return true;
    }));
    EXPECT_EQ(steps, 2u);
    EXPECT_TRUE(run.Stopped());
    EXPECT_EQ(window->ProgressBar1->Position(), 2);
}

}  // namespace
}  // namespace vuzazuz
