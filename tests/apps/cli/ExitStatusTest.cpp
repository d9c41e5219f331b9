// The exit status is the cause's, whatever the command: one table of causes, each met by every
// command that can meet it, on both engines. 1: a report or file could not be handled (what a file
// holds, reading or writing it, standard output included, a report or folder that is not there);
// 2: usage; 3: the database could not be used.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::RunVuzazuz;

// Provokes each kind of failure through several commands and checks that they agree on the exit
// status and on a piece of the error text. SetUp makes a working database with one report, along
// with the inputs that fail: a file of foreign bytes, an empty one, templates that do not parse, a
// directory where a file should go, and a database that cannot be opened. The first test runs a
// table of causes over these, the second closes the reader of standard output. This constant is
// the valid template that the good file is packed from.
const char* const kTemplate = "object R: TppReport\r\n  Caption = 'x'\r\nend\r\n";

// The strings are paths in dir, except unusable, which is whatever --db takes for the engine. If
// SetUp skips, they stay empty and db stays null.
class ExitStatusTest : public ::testing::TestWithParam<testing::Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << testing::NoServerMessage(GetParam());
        }
        db = std::make_unique<testing::TestDatabase>(GetParam());
        Run({"init", "--db", db->Url()});
        testing::WriteBytes(dir.File("t.txt"), kTemplate);
        // The import reads the folder Sales and the report Summary from this name. As the first
        // ones in a fresh database they are the item 1 and folder 1 that the table exports.
        good = dir.File("Sales#Summary.vav");
        Run({"pack", good, "--name", "Summary", "--template", dir.File("t.txt")});
        Run({"import", "--db", db->Url(), good});
        junk = dir.File("junk.vav");
        // The space after \x04 ends the escape; without it the letter a would be read as one more
        // hex digit.
        testing::WriteBytes(junk, "PK\x03\x04 a zip archive, not an exchange file" + std::string(100, 'z'));
        fs::create_directories(dir.File("junk"));
        // A directory of its own, so that import --dir meets this file and no other.
        fs::copy(junk, dir.File("junk/junk.vav"));
        empty = dir.File("empty.vav");
        // An empty file is not refused as a wrong format: it is read as an exchange file without
        // records, which has its own message in the table.
        testing::WriteBytes(empty, "");
        // The caption has no value and the object has no end, so the text fails to parse when it
        // is converted.
        testing::WriteBytes(dir.File("bad.txt"), "object R: TppReport\n  Caption = \n");
        // An exchange file whose template is no component description: it cannot be stored in the
        // binary form.
        testing::WriteBytes(dir.File("bad-template.txt"), "not a template\r\n");
        // Packing must succeed here, as pack stores the template without parsing it. The failure
        // comes later, when import has to turn the text into binary.
        badTemplate = dir.File("Bad.vav");
        Run({"pack", badTemplate, "--name", "Bad", "--template", dir.File("bad-template.txt")});
        // Where export would write the report's file, a directory.
        fs::create_directories(dir.File("blocked/Sales#Summary.vav"));
        // Each engine needs its own way to fail at opening: for SQLite a file that exists but is
        // plain text, for PostgreSQL a wrong password.
        if (GetParam() == testing::Engine::SQLite) {
            unusable = dir.File("passwd.db");
            fs::copy("/etc/passwd", unusable);
        } else {
            unusable = testing::WithPassword(testing::PostgresUrl(), "wrong");
        }
    }
    // ASSERT_EQ returns from this helper only, so after a failed step SetUp still goes on to the
    // next one.
    void Run(const std::vector<std::string>& args) {
        const auto r = RunVuzazuz(args);
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    // The command with its standard output on the full device: every write to it fails.
    static testing::ProcessResult RunIntoFullDevice(const std::vector<std::string>& args) {
        // The shell makes the redirection, then exec replaces it with the program, named by $0, so
        // the status returned is the program's own. The arguments follow as "$@" and are passed on
        // without being split or expanded again.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full",
                                      std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing::RunProcess(argv);
    }

    testing::TempDir dir;
    std::unique_ptr<testing::TestDatabase> db;
    std::string good;
    std::string junk;
    std::string empty;
    std::string badTemplate;
    std::string unusable;
};

TEST_P(ExitStatusTest, EachCauseHasOneStatusWhateverTheCommand) {
    const std::string url = db->Url();
    const std::string missing = dir.File("missing.vav");
    // A row is one cause: all its commands must end with the same status and have the same message
    // somewhere in standard error.
    struct Case {
        const char* cause;
        std::vector<std::vector<std::string>> commands;
        int status;
        std::string message;  // in standard error
        bool fullOutput = false;
    };
    // The message is the part the commands have in common, such as the path for a file that is not
    // there. For a database that does not open it depends on the engine: SQLite's error starts
    // with the path, while for PostgreSQL only the word password is looked for.
    const std::vector<Case> cases = {
        {"no exchange file",
         {{"show", junk},
          {"records", junk},
          {"import", "--db", url, junk},
          {"import", "--db", url, "--dir", dir.File("junk")}},
         1,
         "Invalid file format. (wrong key, or not an exchange file)"},
        {"another key",
         {{"show", good, "--key", "other"}, {"import", "--db", url, good, "--key", "other"}},
         1,
         "Invalid file format. (wrong key, or not an exchange file)"},
        {"no report record", {{"show", empty}, {"import", "--db", url, empty}}, 1, "no report record"},
        {"a template that does not parse",
         {{"convert", dir.File("bad.txt"), dir.File("out.bin")},
          {"import", "--db", url, "--template-format", "binary", badTemplate}},
         1,
         "expected"},
        {"a file that is not there",
         {{"show", missing},
          {"records", missing},
          {"convert", missing, dir.File("out.bin")},
          {"pack", dir.File("p.vav"), "--name", "P", "--template", missing},
          {"import", "--db", url, missing}},
         1,
         missing},
        {"a file that cannot be written",
         {{"convert", dir.File("t.txt"), dir.File("no/such/out.bin")},
          {"pack", dir.File("no/such/p.vav"), "--name", "P", "--template", dir.File("t.txt")},
          {"export", "--db", url, "--item", "1", "--out", dir.File("blocked")},
          {"export", "--db", url, "--folder", "1", "--out", dir.File("blocked")}},
         1,
         "Cannot "},
        {"standard output cannot be written",
         {{"ls", "--db", url},
          {"show", good},
          {"show", "--template-only", good},
          {"records", good},
          {"convert", dir.File("t.txt"), "-"},
          {"export", "--db", url, "--item", "1", "--out", dir.File("o1"), "--json"},
          {"import", "--db", url, good, "--json"},
          {"--help"}},
         1,
         "vuzazuz: write error: No space left on device\n",
         true},
        {"no such report or folder",
         {{"export", "--db", url, "--item", "999", "--out", dir.File("o2")},
          {"export", "--db", url, "--folder", "555", "--out", dir.File("o2")}},
         1,
         "export failed at "},
        {"usage",
         {{"ls", "--db", url, "--nope"}, {"export", "--db", url}, {"show"}, {"pack", "x.vav"}},
         2,
         "vuzazuz: "},
        {"the database does not open",
         {{"ls", "--db", unusable},
          {"export", "--db", unusable, "--item", "1", "--out", dir.File("o3")},
          {"import", "--db", unusable, good}},
         3,
         GetParam() == testing::Engine::SQLite ? "vuzazuz: error: " + unusable + ": " : "password"},
        {"no explorer database",
         {{"ls", "--db", url, "--item-table", "nosuch"},
          {"export", "--db", url, "--item", "1", "--out", dir.File("o4"), "--item-table", "nosuch"},
          {"import", "--db", url, good, "--item-table", "nosuch"}},
         3,
         "nosuch"},
    };
    for (const Case& c : cases) {
        // The traces add the cause and the command to a failure, which the shared checks below
        // could not tell apart. The checks do not stop the test, so one run reports all rows that
        // fail.
        SCOPED_TRACE(c.cause);
        for (const std::vector<std::string>& args : c.commands) {
            SCOPED_TRACE(args[0]);
            const auto r = c.fullOutput ? RunIntoFullDevice(args) : RunVuzazuz(args);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
    // The failed commands must leave nothing behind: no file at the path they could not read, and
    // nothing inside the directory that stood in the way of export.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(dir.File("blocked/Sales#Summary.vav")));
}

// A reader that has gone (`vuzazuz ls | head`) ends the command by SIGPIPE, saying nothing, as it
// ends any program: also where a database's client library made the process ignore the signal.
TEST_P(ExitStatusTest, StandardOutputWhoseReaderHasGoneEndsTheCommandBySigpipe) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ls", "--db", db->Url()}, std::vector<std::string>{"show", good}}) {
        SCOPED_TRACE(args[0]);
        const auto r = testing::RunVuzazuz(args, {}, {}, testing::Output::ReaderGone);
        // A process ended by a signal is reported as 128 plus the signal's number, as shells do:
        // SIGPIPE is 13 on Linux, which gives 141. A program that ignored the signal would instead
        // see a failed write and end with 1 and a message.
        EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExitStatusTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
