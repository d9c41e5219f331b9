// Folder runs whose progress window is misused by the host: ShowProgress switched by an OnProgress
// handler half way, DoExportFolder's sub-folder form called with no run open, and a window whose
// closing fails. Real folder export and import on a real database, windows headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "component/RuzoruzIvovizev.h"
#include "database/ExplorerFixture.h"
#include "platform/rtl/Errors.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::Engine;
using testing::ExplorerTest;

const std::string kTemplate = "object ppReport1: TppReport\r\nend\r\n";

class ProgressRunMisuseTest : public ExplorerTest {
  protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        explorer_->TemplateFormat = rb::TppFormatType::ftASCII;
        component_->ExportDirectory = out_.Path();
        folder_ = AddFolder("F", 0);
        for (const char* name : {"r1", "r2", "r3"}) {
            AddItem(folder_, name, kTemplate);
        }
    }
    void TearDown() override {
        component_.reset();
        vcl::Application().ProcessMessages();
    }
    [[nodiscard]] std::size_t Files() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(out_.Path()), fs::directory_iterator()));
    }
    // A run with the window, so that the window exists; it ends hidden, with its bar full.
    void RunOnceWithTheWindow() {
        component_->ShowProgress = true;
        ASSERT_TRUE(component_->ExportFolder(folder_));
        ASSERT_NE(component_->ProgressForm, nullptr);
        ASSERT_FALSE(component_->ProgressForm->Visible());
        fs::remove_all(out_.Path());
        fs::create_directories(out_.Path());
    }

    // The import runs over the files that an export without the window writes first.
    [[nodiscard]] bool Prepare(const char* kind) {
        if (std::string(kind) != "ImportFolder") {
            return true;
        }
        const bool show = component_->ShowProgress;
        component_->ShowProgress = false;
        const bool ok = component_->ExportFolder(folder_);
        component_->ShowProgress = show;
        return ok;
    }

    testing::TempDir out_;
    std::int32_t folder_ = 0;
};

// The three folder runs, each as the host starts it.
struct RunKind {
    const char* name;
    bool (*run)(TVuzazuz& c, std::int32_t folder, const std::string& directory);
};

const RunKind kRuns[] = {
    {"ExportFolder",
     [](TVuzazuz& c, std::int32_t folder, const std::string&) { return c.ExportFolder(folder); }},
    {"ExportFolderWithSubFolders", [](TVuzazuz& c, std::int32_t folder,
                                      const std::string&) { return c.ExportFolderWithSubFolders(folder); }},
    {"ImportFolder", [](TVuzazuz& c, std::int32_t, const std::string& dir) { return c.ImportFolder(dir); }},
};

// A handler that switches ShowProgress on half way: the run started without a window and goes on
// without one; no window is made in the middle of it.
TEST_P(ProgressRunMisuseTest, ShowProgressSwitchedOnHalfWayMakesNoWindow) {
    for (const RunKind& kind : kRuns) {
        component_->OnProgress = nullptr;  // the last round's handler refers to that round's locals
        component_->ShowProgress = false;
        ASSERT_TRUE(Prepare(kind.name)) << kind.name;
        int events = 0;
        component_->OnProgress = [&](std::int32_t, std::int32_t) {
            ++events;
            component_->ShowProgress = true;
        };
        EXPECT_TRUE(kind.run(*component_, folder_, out_.Path())) << kind.name;
        EXPECT_EQ(events, 3) << kind.name;
        EXPECT_EQ(Files(), 3u) << kind.name;
        EXPECT_EQ(component_->ProgressForm, nullptr) << kind.name;
    }
}

// The same where a window is left from an earlier run: it is neither shown nor stepped.
TEST_P(ProgressRunMisuseTest, ShowProgressSwitchedOnHalfWayLeavesAnEarlierWindowAlone) {
    RunOnceWithTheWindow();
    TfrmRuzoruzIvovizev& window = *component_->ProgressForm;
    window.ProgressBar1->SetPosition(1);
    window.lblCurrent->Caption = "earlier";
    for (const RunKind& kind : kRuns) {
        component_->OnProgress = nullptr;  // the last round's handler refers to that round's locals
        component_->ShowProgress = false;
        ASSERT_TRUE(Prepare(kind.name)) << kind.name;
        bool shownDuringTheRun = false;
        component_->OnProgress = [&](std::int32_t, std::int32_t) {
            shownDuringTheRun = shownDuringTheRun || window.Visible();
            component_->ShowProgress = true;
        };
        EXPECT_TRUE(kind.run(*component_, folder_, out_.Path())) << kind.name;
        EXPECT_FALSE(shownDuringTheRun) << kind.name;
        EXPECT_FALSE(window.Visible()) << kind.name;
        EXPECT_EQ(window.ProgressBar1->Position(), 1) << kind.name;
        EXPECT_EQ(window.lblCurrent->Caption, "earlier") << kind.name;
    }
}

// A handler that switches ShowProgress off half way: the run keeps the window it opened, steps it
// for every report and closes it at the end.
TEST_P(ProgressRunMisuseTest, ShowProgressSwitchedOffHalfWayStillClosesTheWindow) {
    for (const RunKind& kind : kRuns) {
        component_->ShowProgress = true;
        ASSERT_TRUE(Prepare(kind.name)) << kind.name;
        component_->OnProgress = [&](std::int32_t, std::int32_t) { component_->ShowProgress = false; };
        EXPECT_TRUE(kind.run(*component_, folder_, out_.Path())) << kind.name;
        ASSERT_NE(component_->ProgressForm, nullptr) << kind.name;
        EXPECT_FALSE(component_->ProgressForm->Visible()) << kind.name;
        EXPECT_EQ(component_->ProgressForm->ProgressBar1->Position(), 3) << kind.name;
        EXPECT_EQ(component_->ProgressForm->lblCurrent->Caption, "2") << kind.name;
    }
}

// DoExportFolder's sub-folder form runs inside a run its caller opened. Called alone with
// ShowProgress on, it says so before exporting anything, whether or not a window is left from an
// earlier run; with ShowProgress off there is no window to miss, and it exports.
TEST_P(ProgressRunMisuseTest, SubFolderFormWithoutAnOpenRun) {
    int events = 0;
    component_->OnProgress = [&](std::int32_t, std::int32_t) { ++events; };
    for (const bool earlierWindow : {false, true}) {
        if (earlierWindow) {
            RunOnceWithTheWindow();
            events = 0;
        }
        component_->ShowProgress = true;
        try {
            (void)component_->DoExportFolder(folder_, TExpImpFolderOptions::tExpImpFolderWithSubFolder);
            ADD_FAILURE() << "no error";
        } catch (const rtl::EInvalidOperation& e) {
            EXPECT_NE(std::string(e.what()).find("InitializeProgressForm"), std::string::npos) << e.what();
        }
        EXPECT_EQ(events, 0);
        EXPECT_EQ(Files(), 0u);
    }
    component_->ShowProgress = false;
    EXPECT_TRUE(component_->DoExportFolder(folder_, TExpImpFolderOptions::tExpImpFolderWithSubFolder));
    EXPECT_EQ(Files(), 3u);
    // Inside a run the caller opened, it is what the tree export is made of.
    fs::remove_all(out_.Path());
    fs::create_directories(out_.Path());
    component_->ShowProgress = true;
    component_->InitializeProgressForm();
    component_->InitializeProgressData(3);
    EXPECT_TRUE(component_->DoExportFolder(folder_, TExpImpFolderOptions::tExpImpFolderWithSubFolder));
    EXPECT_EQ(component_->ProgressForm->ProgressBar1->Position(), 3);
    component_->FinishProgressForm();
    EXPECT_FALSE(component_->ProgressForm->Visible());
    EXPECT_EQ(Files(), 3u);
}

// Closing the window at the end of a run fails (a host's OnClose): after a run that went well the
// caller hears of it; after a run that failed the caller hears of the run's error. The process goes
// on either way.
TEST_P(ProgressRunMisuseTest, AWindowThatFailsToCloseAfterTheRun) {
    RunOnceWithTheWindow();
    component_->ProgressForm->OnClose = [](vcl::TComponent*, vcl::TCloseAction&) {
        throw rtl::EInvalidOperation("the window will not close");
    };
    for (const RunKind& kind : kRuns) {
        component_->ShowProgress = true;
        component_->OnProgress = nullptr;
        ASSERT_TRUE(Prepare(kind.name)) << kind.name;
        try {
            (void)kind.run(*component_, folder_, out_.Path());
            ADD_FAILURE() << kind.name << ": no error";
        } catch (const rtl::EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "the window will not close") << kind.name;
        }
        component_->OnProgress = [](std::int32_t, std::int32_t) {
            throw rtl::EConvertError("the host failed");
        };
        EXPECT_THROW((void)kind.run(*component_, folder_, out_.Path()), rtl::EConvertError) << kind.name;
        EXPECT_EQ(component_->FolderList->Count(), 0) << kind.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgressRunMisuseTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
