// Cleanup that runs on every path: which error the caller hears of when the body, the cleanup or
// both fail, and that the cleanup runs exactly once.
#include "platform/rtl/ScopeGuard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/rtl/Errors.h"

namespace rtl {
namespace {

struct TryFinallyCase {
    const char* what;
    bool bodyFails;
    bool cleanupFails;
    const char* heard;  // the error the caller receives, or nullptr for none
};

class TryFinallyTest : public ::testing::TestWithParam<TryFinallyCase> {};

TEST_P(TryFinallyTest, CleanupRunsOnceAndTheFirstErrorIsHeard) {
    const TryFinallyCase& c = GetParam();
    int cleanups = 0;
    // Stays empty unless TryFinally returns, which shows that no value gets out when either side
    // fails.
    std::optional<int> result;
    std::string heard;
    try {
        result = TryFinally(
            [&] {
                if (c.bodyFails) {
                    throw EInOutError("body");
                }
                return 42;
            },
            [&] {
                // Counted before the throw, so a cleanup that fails still counts, and a second run
                // would show as 2.
                ++cleanups;
                if (c.cleanupFails) {
                    throw EInvalidOperation("cleanup");
                }
            });
    } catch (const Exception& e) {
        heard = e.Message();
    }
    EXPECT_EQ(cleanups, 1);
    if (c.heard == nullptr) {
        EXPECT_EQ(result, 42);
        EXPECT_TRUE(heard.empty());
    } else {
        EXPECT_FALSE(result.has_value());
        // When both fail, the body's error wins and the cleanup's is dropped; the cleanup's is
        // heard only if the body succeeded.
        EXPECT_EQ(heard, c.heard);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, TryFinallyTest,
                         ::testing::Values(TryFinallyCase{"both succeed", false, false, nullptr},
                                           TryFinallyCase{"cleanup fails", false, true, "cleanup"},
                                           TryFinallyCase{"body fails", true, false, "body"},
                                           TryFinallyCase{"both fail", true, true, "body"}),
                         [](const auto& info) {
                             // GoogleTest does not take spaces in parameter names, so "both fail"
                             // becomes "both_fail".
                             std::string name = info.param.what;
                             for (char& ch : name) {
                                 if (ch == ' ') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(TryFinally, BodiesWithoutResult) {
    int steps = 0;
    // The result shows the order: 0 + 1 = 1, then 1 * 10 = 10. Cleanup first would end at 1.
    TryFinally([&] { ++steps; }, [&] { steps *= 10; });
    EXPECT_EQ(steps, 10);
    EXPECT_THROW(TryFinally([] { throw EInOutError("body"); }, [] { throw EInvalidOperation("cleanup"); }),
                 EInOutError);
}

TEST(Finally, RunsOnEveryPath) {
    int runs = 0;
    {
        // The guard needs a name: an unnamed temporary would run its action at the end of this
        // statement instead of at the closing brace.
        const Finally count([&runs]() noexcept { ++runs; });
    }
    try {
        // Here the action runs while the exception unwinds the block, before the handler is
        // entered. An exception escaping at that point would end the program, hence the noexcept.
        const Finally count([&runs]() noexcept { ++runs; });
        throw EInOutError("leaving");
    } catch (const EInOutError&) {
    }
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace rtl
