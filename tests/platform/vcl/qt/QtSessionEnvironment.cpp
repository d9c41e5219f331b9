// One Qt session for the whole program: the Qt widgetset installed on the offscreen platform, or,
// when the run asks for QT_QPA_PLATFORM=xcb, on the throwaway X display that ctest's fixture
// (tests/support/x-server.sh) starts: its name is read from the fixture's file in the build tree, so
// that a run never lands on a developer's own desktop. Without that file the run fails, unless the
// fixture found no X server at all: then every test skips and says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/vcl/qt/QtWidgetset.h"

namespace {

int argc = 1;
char arg0[] = "tests_qt";
char* argv[] = {arg0, nullptr};

constexpr const char* kDisplayDir = VUZAZUZ_BINARY_DIR "/x-test";

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (std::string(std::getenv("QT_QPA_PLATFORM")) == "xcb") {
            const std::string unavailable = FirstLine(std::string(kDisplayDir) + "/unavailable");
            if (!unavailable.empty()) {
                GTEST_SKIP() << "No X display to test on: "
                             << unavailable;  // tests/CMakeLists.txt matches this
            }
            const std::string display = FirstLine(std::string(kDisplayDir) + "/display");
            ASSERT_FALSE(display.empty()) << "No test display: " << kDisplayDir
                                          << "/display is missing (ctest's x_server_start makes it)";
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
        }
        session_ = vcl::qt::InstallQtWidgetset(argc, argv);
    }
    void TearDown() override { session_.reset(); }

  private:
    std::unique_ptr<vcl::qt::QtSession> session_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
