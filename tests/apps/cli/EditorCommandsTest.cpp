// vuzazuz edit and edit-template without a display: a clear error, exit status 3 (the program
// cannot run here), nothing written; a file that cannot be made is a file's failure (1).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace vuzazuz::testing {
namespace {

// No display of any kind for the child.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

TEST(EditorCommands, WithoutADisplayTheyFailClearlyAndWriteNothing) {
    TempDir dir;
    const std::string file = dir.File("new.vav");
    const std::string db = dir.File("explorer.db");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"edit", file},
          std::vector<std::string>{"edit-template", "--item", "1", "--db", db}}) {
        const ProcessResult r = RunVuzazuz(args, {}, kNoDisplay);
        EXPECT_EQ(r.status, 3) << args[0];
        EXPECT_EQ(
            r.err.rfind("vuzazuz: error: vuzazuz " + args[0] + " opens a window and needs a display", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find("DISPLAY"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(db));
}

TEST(EditorCommands, UsageErrorsAreReportedAsSuch) {
    EXPECT_EQ(RunVuzazuz({"edit"}, {}, kNoDisplay).status, 2);
    EXPECT_EQ(RunVuzazuz({"edit-template"}, {}, kNoDisplay).status, 2);
}

// The code page of 8-bit text, from the option or the environment: a name that is no single-byte
// code page is a usage error, before any window, naming where it came from.
TEST(EditorCommands, ACodePageThatIsNoSingleBytePageIsAUsageError) {
    TempDir dir;
    const std::string file = dir.File("new.vav");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* named;
    } cases[] = {
        {{"edit", "--code-page", "UTF-8", file}, kNoDisplay, "--code-page"},
        {{"edit-template", "--item", "1", "--db", dir.File("x.db"), "--code-page", "no-such-page"},
         kNoDisplay,
         "--code-page"},
        {{"edit", file},
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VUZAZUZ_CODE_PAGE=SHIFT_JIS"},
         "VUZAZUZ_CODE_PAGE"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = RunVuzazuz(c.args, {}, c.env);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("code page"), std::string::npos) << r.err;
    }
    // A page that is one goes on to the next check: here, that there is no display.
    const ProcessResult r = RunVuzazuz({"edit", "--code-page", "windows-1250", file}, {}, kNoDisplay);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("needs a display"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(EditorCommands, AFileInAMissingDirectoryIsRefusedBeforeAnyWindow) {
    TempDir dir;
    const ProcessResult r =
        RunVuzazuz({"edit", dir.File("no/such/x.vav")}, {}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

}  // namespace
}  // namespace vuzazuz::testing
