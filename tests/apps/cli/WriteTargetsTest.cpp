// Every command that writes a file (convert, pack, export), aimed at each kind of target: a regular
// file, a link to a file, a chain of links, a link to nothing, a FIFO and a device node. The file
// the target finally names gets what the command writes into a plain new file; links and nodes stay
// what they were.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/WriteTargets.h"

namespace vuzazuz {
namespace {

using testing::RunVuzazuz;

const char* const kTemplate = "object R: TppReport\r\n  Caption = 'x'\r\nend\r\n";

class WriteTargetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        templateFile = dir.File("t.txt");
        testing::WriteBytes(templateFile, kTemplate);
        db = dir.File("explorer.db");
        Run({"init", "--db", db});
        Run({"pack", dir.File("Sales#Summary.vav"), "--name", "x", "--template", templateFile});
        Run({"import", "--db", db, dir.File("Sales#Summary.vav")});
    }
    void Run(const std::vector<std::string>& args) {
        const auto r = RunVuzazuz(args);
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    testing::TempDir dir;
    std::string templateFile;
    std::string db;
};

TEST_F(WriteTargetsTest, EachCommandWritesTheFileItsTargetNames) {
    struct Writer {
        const char* command;
        // The file name the command writes in the directory it is given.
        std::string name;
        std::function<std::vector<std::string>(const std::string& directory)> args;
    };
    const std::vector<Writer> writers = {
        {"convert", "t.bin",
         [&](const std::string& d) {
             return std::vector<std::string>{"convert", "--to", "binary", templateFile, d + "/t.bin"};
         }},
        {"pack", "p.vav",
         [&](const std::string& d) {
             return std::vector<std::string>{"pack",       d + "/p.vav", "--name",     "Summary",
                                             "--template", templateFile, "--modified", "45000.5"};
         }},
        {"export", "Sales#Summary.vav",
         [&](const std::string& d) {
             return std::vector<std::string>{"export", "--db", db, "--item", "1", "--out", d};
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.command);
        const testing::TempDir plain;
        const auto reference = RunVuzazuz(w.args(plain.Path()));
        ASSERT_EQ(reference.status, 0) << reference.err;
        const std::string expected = testing::ReadBytes(plain.File(w.name));
        ASSERT_FALSE(expected.empty());
        for (const testing::TargetKind kind : testing::AllTargetKinds()) {
            SCOPED_TRACE(testing::TargetKindName(kind));
            const testing::TempDir out;
            testing::WriteTarget target(kind, out.Path(), w.name);
            if (!target.SkipReason().empty()) {
                std::cout << "[ SKIPPED  ] " << testing::TargetKindName(kind) << ": " << target.SkipReason()
                          << '\n';
                continue;
            }
            const auto r = RunVuzazuz(w.args(out.Path()));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(target.Changed(), "");
            EXPECT_EQ(target.Written().value_or(expected), expected);
        }
    }
}

}  // namespace
}  // namespace vuzazuz
