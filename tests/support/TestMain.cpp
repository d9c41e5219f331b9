// Test entry point shared by every test program: a UTF-8 process locale, as a user's session has, and
// no configuration file of the user's or the system's for the programs the tests run (a test that
// wants one names it in VUZAZUZ_CONFIG).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::setenv("VUZAZUZ_CONFIG", "", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
