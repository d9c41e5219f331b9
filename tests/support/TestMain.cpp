// Test entry point shared by every test program: a UTF-8 process locale, as a user's session has;
// Firebird's embedded engine keeping its lock files in the build tree (where the user running the
// tests may write, and apart from other programs' databases) unless told otherwise; and no
// configuration file of the user's or the system's for the programs the tests run (a test that
// wants one names it in VUZAZUZ_CONFIG).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/rtl/SanitizerSuppressions.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::setenv("VUZAZUZ_CONFIG", "", 1);
    const std::filesystem::path lock = std::filesystem::path(VUZAZUZ_BINARY_DIR) / "fb-test" / "lock";
    std::error_code ec;
    std::filesystem::create_directories(lock, ec);
    ::setenv("FIREBIRD_LOCK", lock.c_str(), 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
