// One Qt session for the whole program: the Qt widgetset installed on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/vcl/qt/QtWidgetset.h"

namespace {

int argc = 1;
char arg0[] = "tests_qt";
char* argv[] = {arg0, nullptr};

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        session_ = vcl::qt::InstallQtWidgetset(argc, argv);
    }
    void TearDown() override { session_.reset(); }

  private:
    std::unique_ptr<vcl::qt::QtSession> session_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
