// The progress protocol of folder runs, driven headless by the folder run that export and import use
// (the transfers themselves are stand-ins here).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "platform/rtl/Errors.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "transfer/FolderRun.h"

namespace vuzazuz {
namespace {

// What the window showed at one report of a run.
struct ReportSeen {
    std::string current;
    bool visible;
    bool running;
    int barPosition;
};

// Run() plays the part of an export, the OnProgress handler fills events, and the transfer
// callback fills seen, so a test can compare what the host was told with what the window showed.
class ProgressRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        component = std::make_unique<TVuzazuz>(nullptr);
        component->OnProgress = [this](std::int32_t pos, std::int32_t total) {
            events.emplace_back(pos, total);
        };
    }
    void TearDown() override {
        // Messages a test left queued are handled here, after the component has gone, so none is
        // carried into the next test. Where a test has already reset the component, this reset
        // does nothing.
        component.reset();
        vcl::Application().ProcessMessages();
    }

    // One folder run of `total` reports; `transfer` stands in for exporting report i and answers
    // whether it succeeded. Without `sized` the run ends before its size is known (an empty folder).
    int Run(int total, const std::function<bool(int)>& transfer = {}, bool sized = true) {
        int transferred = 0;
        component->InitializeProgressForm();
        try {
            // An unsized run skips these settings, so the bar and the labels keep what they had
            // before.
            if (sized) {
                component->ProgressTotal = total;
                component->ProgressPosition = 0;
                component->InitializeProgressData(total);
            }
            // With ShowProgress off the run gets a null form and reports through OnProgress alone.
            // DoneBefore makes a report carry the number of transfers finished before it: for a
            // total of 10 the positions are 0 to 9.
            TFolderRun run(component->OnProgress, component->ShowProgress ? component->ProgressForm : nullptr,
                           component->ProgressPosition, component->ProgressTotal,
                           TProgressCounting::DoneBefore);
            (void)run.Run(static_cast<std::size_t>(total), [&](std::size_t i) {
                if (component->ShowProgress) {
                    TfrmRuzoruzIvovizev& form = *component->ProgressForm;
                    // Taken before the transfer and before the bar moves on: at report 0 the label
                    // reads 0 and the bar stands at 0.
                    seen.push_back({form.lblCurrent->Caption, form.Visible(), form.Running,
                                    form.ProgressBar1->Position()});
                }
                const bool ok = transfer ? transfer(static_cast<int>(i)) : true;
                // Counted whatever the answer, so a transfer that fails is included; one that
                // throws is not.
                ++transferred;
                return ok;
            });
        } catch (...) {
            component->FinishProgressForm();
            throw;
        }
        component->FinishProgressForm();
        return transferred;
    }

    TfrmRuzoruzIvovizev& Form() { return *component->ProgressForm; }

    // TearDown destroys it rather than leaving it to the destructor: members go in reverse order,
    // so events, which the handler writes to, would go first.
    std::unique_ptr<TVuzazuz> component;
    std::vector<std::pair<int, int>> events;
    std::vector<ReportSeen> seen;
};

TEST_F(ProgressRunTest, WindowAsDesigned) {
    component->InitializeProgressForm();
    TfrmRuzoruzIvovizev& form = Form();
    EXPECT_EQ(form.Name, "frmRuzoruzIvovizev");
    EXPECT_EQ(form.Caption, "Exchange progress...");
    EXPECT_TRUE(form.BorderIcons.empty());
    EXPECT_EQ(form.FormStyle, vcl::TFormStyle::fsStayOnTop);
    EXPECT_EQ(form.Position, vcl::TPosition::poScreenCenter);
    EXPECT_EQ(form.Width(), 313);
    EXPECT_EQ(form.Height(), 145);
    // Centred on the headless 1024 x 768 screen.
    EXPECT_EQ(form.Left(), (1024 - 313) / 2);
    // Integer division drops the halves: 711 / 2 gives 355 and 623 / 2 gives 311.
    EXPECT_EQ(form.Top(), (768 - 145) / 2);
    EXPECT_EQ(form.Font.Name(), "MS Sans Serif");
    EXPECT_EQ(form.Font.Height(), -11);
    EXPECT_EQ(form.ActiveControl, form.ProgressBar1);
    EXPECT_EQ(form.ProgressBar1->BoundsRect(), (vcl::TRect{8, 16, 289, 17}));
    EXPECT_EQ(form.btnStop->BoundsRect(), (vcl::TRect{115, 75, 75, 25}));
    EXPECT_EQ(form.btnStop->Caption, "Stop!");
    EXPECT_EQ(form.lblCurrent->Alignment, vcl::TAlignment::taRightJustify);
    EXPECT_EQ(form.lblMinus->Alignment, vcl::TAlignment::taCenter);
    EXPECT_EQ(form.lblTotal->Caption, "...");
    EXPECT_FALSE(form.lblCurrent->Visible());
    EXPECT_FALSE(form.lblTotal->AutoSize);
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(form.Running);
    EXPECT_EQ(form.Owner(), component.get());
}

TEST_F(ProgressRunTest, RunOfTen) {
    EXPECT_EQ(Run(10), 10);
    TfrmRuzoruzIvovizev& form = Form();
    EXPECT_EQ(form.ProgressBar1->Max, 10);
    // The bar counts finished transfers and ends on the total, while the label counts those
    // finished before the report and ends on 9.
    EXPECT_EQ(form.ProgressBar1->Position(), 10);
    EXPECT_EQ(form.lblTotal->Caption, "10");
    EXPECT_TRUE(form.lblTotal->Visible() && form.lblMinus->Visible() && form.lblCurrent->Visible());
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen.front().current, "0");
    EXPECT_EQ(seen.back().current, "9");
    EXPECT_TRUE(seen.front().visible);
    EXPECT_FALSE(form.Visible());
    ASSERT_EQ(events.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(events[static_cast<std::size_t>(i)], std::make_pair(i, 10));
    }
}

TEST_F(ProgressRunTest, StopDuringTheThirdReport) {
    const int transferred = Run(10, [this](int i) {
        if (i == 2) {
            // The user clicks while the third report is being moved; the click waits in the queue.
            vcl::PostClick(*Form().btnStop);
            // PostClick only queues, so the flag changes when the run next handles messages, after
            // this transfer.
            EXPECT_TRUE(Form().Running);
        }
        return true;
    });
    // Reports 0, 1 and 2 are transferred: the one in hand is completed and moves the bar to 3
    // before the stop ends the run.
    EXPECT_EQ(transferred, 3);
    EXPECT_EQ(Form().ProgressBar1->Position(), 3);
    EXPECT_FALSE(Form().Running);
    EXPECT_FALSE(Form().Visible());
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(ProgressRunTest, StopHandledEarlierClosesInsteadOfAdvancing) {
    // A host handler dispatches messages itself, so the click takes effect before UpdateProgress.
    component->OnProgress = [this](std::int32_t pos, std::int32_t) {
        // Position 1 is reported before the second transfer, so the run is already stopped when
        // that transfer starts.
        if (pos == 1) {
            vcl::PostClick(*Form().btnStop);
            vcl::Application().ProcessMessages();
        }
    };
    bool visibleAfterUpdate = true;
    const int transferred = Run(5, [this, &visibleAfterUpdate](int i) {
        if (i == 1) {
            visibleAfterUpdate = Form().Visible();
        }
        return true;
    });
    // The stop does not hold back the transfer already announced, so reports 0 and 1 are both
    // moved. Only the first advances the bar: the update after the second finds the run stopped
    // and closes the window.
    EXPECT_EQ(transferred, 2);
    EXPECT_TRUE(visibleAfterUpdate);  // still shown while the second report is moved
    EXPECT_EQ(Form().ProgressBar1->Position(), 1);
    EXPECT_FALSE(Form().Visible());
}

TEST_F(ProgressRunTest, RunAfterAStoppedRun) {
    (void)Run(10, [this](int i) {
        if (i == 0) {
            vcl::PostClick(*Form().btnStop);
        }
        return true;
    });
    // Kept to show that the second run reuses the same form object, with Running, the bar and the
    // visibility set afresh.
    TfrmRuzoruzIvovizev* first = component->ProgressForm;
    ASSERT_FALSE(first->Running);
    seen.clear();
    EXPECT_EQ(Run(4), 4);
    EXPECT_EQ(component->ProgressForm, first);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().visible);
    EXPECT_TRUE(seen.front().running);
    EXPECT_EQ(seen.front().barPosition, 0);
    EXPECT_EQ(first->ProgressBar1->Position(), 4);
}

TEST_F(ProgressRunTest, TotalZero) {
    component->InitializeProgressForm();
    component->InitializeProgressData(0);
    TfrmRuzoruzIvovizev& form = Form();
    EXPECT_EQ(form.ProgressBar1->Max, 0);
    EXPECT_EQ(form.lblTotal->Caption, "0");
    // With a maximum of 0 the bar stays at 0 through both updates, and neither closes the window;
    // that is left to FinishProgressForm.
    form.UpdateProgress();
    form.UpdateProgress();
    EXPECT_EQ(form.ProgressBar1->Position(), 0);
    EXPECT_TRUE(form.Visible());
    component->FinishProgressForm();
    EXPECT_FALSE(form.Visible());
}

TEST_F(ProgressRunTest, ShowProgressOff) {
    component->ShowProgress = false;
    EXPECT_EQ(Run(6), 6);
    EXPECT_EQ(component->ProgressForm, nullptr);
    EXPECT_EQ(component->ComponentCount(), 2);  // the two dialogs only
    EXPECT_EQ(events.size(), 6u);
    EXPECT_EQ(events.back(), std::make_pair(5, 6));
}

TEST_F(ProgressRunTest, EmptyRunShowsAndClosesTheWindow) {
    int shown = 0;
    // This first open and close makes the form exist, so that OnShow can be hooked before the run;
    // shown then counts just the run's own showing.
    component->InitializeProgressForm();
    component->FinishProgressForm();
    Form().OnShow = [&shown](vcl::TComponent*) { ++shown; };
    EXPECT_EQ(Run(0, {}, /*sized=*/false), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(Form().Visible());
    EXPECT_FALSE(Form().lblTotal->Visible());
    EXPECT_EQ(Form().lblTotal->Caption, "...");
    EXPECT_TRUE(events.empty());
}

TEST_F(ProgressRunTest, EmptyRunKeepsThePreviousLabels) {
    (void)Run(3);
    // The form is kept between runs, so its labels still hold the total 3 and the last reported
    // position 2 of the run before.
    EXPECT_EQ(Run(0, {}, /*sized=*/false), 0);
    EXPECT_TRUE(Form().lblTotal->Visible());
    EXPECT_EQ(Form().lblTotal->Caption, "3");
    EXPECT_EQ(Form().lblCurrent->Caption, "2");
}

TEST_F(ProgressRunTest, FailedTransferEndsTheRun) {
    // Transfers 0 to 3 succeed and number 4 fails, which ends the run; the failed one is counted,
    // giving 5.
    EXPECT_EQ(Run(10, [](int i) { return i != 4; }), 5);
    EXPECT_FALSE(Form().Visible());
}

TEST_F(ProgressRunTest, ErrorInAHandlerStillClosesTheWindow) {
    component->OnProgress = [](std::int32_t pos, std::int32_t) {
        // Thrown before the third transfer, from inside the run, so it passes through the catch
        // block of Run(), which finishes the form and rethrows.
        if (pos == 2) {
            throw rtl::EInOutError("disk full");
        }
    };
    EXPECT_THROW((void)Run(10), rtl::EInOutError);
    EXPECT_FALSE(Form().Visible());
}

// Counts how often windows are destroyed, to show each goes exactly once.
int destroyedWindows = 0;

TEST_F(ProgressRunTest, DestroyingTheComponentClosesAndReleasesAShownWindow) {
    component->InitializeProgressForm();
    int closed = 0;
    destroyedWindows = 0;
    Form().OnClose = [&closed](vcl::TComponent*, vcl::TCloseAction&) { ++closed; };
    Form().OnDestroy = [](vcl::TComponent*) { ++destroyedWindows; };
    const std::size_t queuedBefore = vcl::Application().PendingMessages();
    component.reset();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(destroyedWindows, 1);
    // The release message went with the window: nothing is left to destroy it a second time.
    EXPECT_EQ(vcl::Application().PendingMessages(), queuedBefore);
    // A release still queued would be handled here and raise the count to 2.
    vcl::Application().ProcessMessages();
    EXPECT_EQ(destroyedWindows, 1);
}

TEST_F(ProgressRunTest, DestroyingAComponentWhoseWindowsWereNeverUsed) {
    const std::size_t queuedBefore = vcl::Application().PendingMessages();
    // The two dialogs are there from the start, while the progress form is made on first use.
    // Destroying windows that were never shown must leave no message behind.
    EXPECT_EQ(component->ComponentCount(), 2);
    component.reset();
    EXPECT_EQ(vcl::Application().PendingMessages(), queuedBefore);
}

TEST_F(ProgressRunTest, DestroyingTheComponentWhileAClickIsQueued) {
    component->InitializeProgressForm();
    vcl::PostClick(*Form().btnStop);
    component.reset();
    // The click for the destroyed button is dropped, not dispatched into freed memory.
    EXPECT_NO_THROW(vcl::Application().ProcessMessages());
}

}  // namespace
}  // namespace vuzazuz
