// vuzazuz convert: both directions, standard streams, exit statuses and an untouched OUT on failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

using testing::RunVuzazuz;

// Round trips compare this byte for byte, so it has to stay in the form the converter writes: CRLF
// line ends, two-space indents and the accented letter as #233 outside the quotes.
const std::string kText = "object R: TppReport\r\n  Weight = 0.75\r\n  Caption = 'caf'#233\r\nend\r\n";
const std::string kBinaryFile =
    std::string(VUZAZUZ_CORPUS_DIR) + "/binary/marciowb__Meus-Projetos__rbItemMB_0x21000.rtm";

class ConvertCommandTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
};

TEST_F(ConvertCommandTest, ConvertsToTheOtherFormAndBack) {
    const std::string text = dir.File("a.rtm");
    const std::string binary = dir.File("a.bin");
    const std::string again = dir.File("b.rtm");
    testing::WriteBytes(text, kText);
    // Without --to the direction follows from the input's own form: text gives binary here, and
    // the same command line shape gives text again below.
    auto r = RunVuzazuz({"convert", text, binary});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::ReadBytes(binary).substr(0, 4), "TPF0");
    r = RunVuzazuz({"convert", binary, again});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::ReadBytes(again), kText);

    // A real binary template: to text and back gives its bytes (less the extra trailing 00 it has).
    r = RunVuzazuz({"convert", "--to", "text", kBinaryFile, text});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVuzazuz({"convert", "--to", "binary", text, binary});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string original = testing::ReadBytes(kBinaryFile);
    EXPECT_TRUE(testing::ReadBytes(binary) == original.substr(0, original.size() - 1));
}

// Text after the root object converts as if it were not there, with a warning; NUL padding of a
// binary template goes without one.
TEST_F(ConvertCommandTest, WhatFollowsTheRootObjectIsIgnoredWithAWarning) {
    const std::string expected = RunVuzazuz({"convert", "--to", "binary", "-", "-"}, kText).out;
    ASSERT_EQ(expected.substr(0, 4), "TPF0");
    // Each tail comes after a complete object, so the output must equal the conversion of kText
    // alone. The tails are 1, 5 and 9 bytes long, which covers both the singular and the plural of
    // the warning.
    for (const std::string& tail :
         {std::string("\x1A"), std::string("end\r\n"), std::string("// note\r\n")}) {
        const auto r = RunVuzazuz({"convert", "--to", "binary", "-", "-"}, kText + tail);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "vuzazuz: warning: -: " + std::to_string(tail.size()) +
                             (tail.size() == 1 ? " byte" : " bytes") + " after the root object ignored\n");
    }
    const auto r = RunVuzazuz({"convert", "--to", "text", "-", "-"}, expected + std::string(3, '\0'));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kText);
    EXPECT_EQ(r.err, "");
}

TEST_F(ConvertCommandTest, StandardInputAndOutput) {
    const auto r = RunVuzazuz({"convert", "--to", "binary", "-", "-"}, kText);
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard input has no file name to judge by, so leaving out --to here shows that the content
    // decides the direction.
    const auto back = RunVuzazuz({"convert", "-", "-"}, r.out);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, kText);
}

TEST_F(ConvertCommandTest, MalformedInputFailsWithThePlaceAndLeavesOutAlone) {
    const std::string out = dir.File("out.bin");
    testing::WriteBytes(out, "old content");
    auto r = RunVuzazuz({"convert", "--to", "binary", "-", out}, "object A: TB\r\n  X = (1\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vuzazuz: error: standard input: ')' expected but end of input found at line 3, column 1, "
              "offset 24\n");
    EXPECT_EQ(testing::ReadBytes(out), "old content");

    // After the four signature bytes come a length of 2 with TB, then a length of 1 with no byte
    // behind it. The name is therefore missing at offset 8, the end of the input.
    r = RunVuzazuz({"convert", "--to", "text", "-", out}, std::string("TPF0\x02TB\x01", 8));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vuzazuz: error: standard input: Stream read error: object name cut short at offset 8\n");
    EXPECT_EQ(testing::ReadBytes(out), "old content");
    // The one entry is out.bin itself, so neither failed run left a temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(ConvertCommandTest, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert"}, {"convert", "a"}, {"convert", "--to", "xml", "a", "b"}}) {
        const auto r = RunVuzazuz(args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
    // The arguments are well formed but the input does not exist, so this is a failure at run time
    // with status 1, not a usage error with status 2.
    const auto r = RunVuzazuz({"convert", dir.File("missing.rtm"), dir.File("x")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("vuzazuz: error: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
}

}  // namespace
}  // namespace vuzazuz
