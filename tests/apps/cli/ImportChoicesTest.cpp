// import --dry-run, --no-validate, --no-replace, --skip-same and --backup on the command line, on
// every engine: what each prints, its exit status, and what reaches the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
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

// CRLF line ends and the caption's length fix the template's size: Template("Costs") is 21 + 21 +
// 5 = 47 bytes, and "Costs, again", seven characters longer, makes 54. The dry run's expected text
// holds both numbers, so a change here has to be carried there.
std::string Template(const std::string& caption) {
    return "object R: TppReport\r\n  Caption = '" + caption + "'\r\nend\r\n";
}

// Runs once per engine; each test gets its own database and input directory. The leading :: picks
// GoogleTest's namespace, since plain testing here is the project's own support namespace.
class ImportChoicesTest : public ::testing::TestWithParam<testing::Engine> {
  protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the tests can rely on
    // db_ being set and in_ existing.
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << testing::NoServerMessage(GetParam());
        }
        db_ = std::make_unique<testing::TestDatabase>(GetParam());
        ASSERT_EQ(RunVuzazuz({"init", "--db", db_->Url()}).status, 0);
        fs::create_directories(in_);
    }
    // Feeds the template to pack on standard input and returns the path written. The same base
    // gives the same path, so packing again replaces the file while the database keeps what was
    // imported from it earlier; the tests use this to make file and database differ.
    std::string Pack(const std::string& base, const std::string& templ, const std::string& modified) {
        const std::string path = in_ + "/" + base + ".vav";
        const auto r =
            RunVuzazuz({"pack", path, "--name", base, "--modified", modified, "--template", "-"}, templ);
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    // Puts the command and the database in front of the caller's arguments, so a test names just
    // the options it is about.
    testing::ProcessResult Import(std::vector<std::string> args) {
        args.insert(args.begin(), {"import", "--db", db_->Url()});
        return RunVuzazuz(args);
    }
    // The whole listing as one string, compared before and after a run to show whether the run
    // changed anything it lists.
    std::string Listing() { return RunVuzazuz({"ls", "--db", db_->Url(), "--json"}).out; }

    std::unique_ptr<testing::TestDatabase> db_;
    testing::TempDir dir_;
    // Initialised from dir_, so it must stay declared after it: members are built in the order of
    // declaration.
    std::string in_ = dir_.File("in");
};

// The dry run prints a line per file and the summary, writes nothing, and says as data what the
// import would do; a file it would refuse makes its status 1.
TEST_P(ImportChoicesTest, ADryRunSaysWhatWouldHappenAndWritesNothing) {
    const std::string costs = Pack("Sales#Costs", Template("Costs"), "2024-05-17T13:45:10");
    // Has to run before the second Pack: the database then holds the 47-byte Costs of 2024, the
    // file becomes the 54-byte one of 2025, and Summary is not in the database at all. That gives
    // the dry run one report to replace and one to add.
    ASSERT_EQ(Import({"--dir", in_, "-q"}).status, 0);
    Pack("Sales#Costs", Template("Costs, again"), "2025-01-02T10:00:00");
    const std::string summary = Pack("Sales#Monthly#Summary", Template("Summary"), "2025-01-02T10:00:00");
    const std::string before = Listing();

    auto r = Import({"--dry-run", costs, summary});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("replace   " + costs +
                         ": Sales/Costs (item 1: size 47 -> 54, modified 2024-05-17 13:45:10 -> "
                         "2025-01-02 10:00:00)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        r.out.find("add       " + summary + ": Sales/Monthly/Summary (making the folder Sales/Monthly)\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "dry run, nothing written: 2 files: 1 to add, 1 to replace; 1 new folder\n");
    EXPECT_EQ(Listing(), before);

    // Standard input is named so, not by the file it was put in.
    r = RunVuzazuz({"import", "--db", db_->Url(), "-", "--as", "Sales#Costs", "--dry-run"},
                   testing::ReadBytes(costs));
    EXPECT_EQ(r.status, 0) << r.err;
    // rfind from position 0 can match at the start of the output alone, so this is a test for a
    // prefix.
    EXPECT_EQ(r.out.rfind("replace   standard input: Sales/Costs (item 1: ", 0), 0U) << r.out;

    r = Import({"--dry-run", "--json", "--dir", in_});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json plan = nlohmann::json::parse(r.out);
    EXPECT_EQ(plan["result"], "planned");
    EXPECT_EQ(plan["replaced"], 1);
    EXPECT_EQ(plan["added"], 1);
    EXPECT_EQ(plan["newFolders"], 1);
    // Tells the entries apart by their action, so the order in which the directory's files are
    // listed does not matter.
    for (const auto& file : plan["files"]) {
        if (file["action"] == "add") {
            // The folder Sales/Monthly does not exist yet and a dry run does not make it, so there
            // is no id to give.
            EXPECT_EQ(file["folderId"], nullptr);
            EXPECT_EQ(file["newFolders"], nlohmann::json::array({"Sales/Monthly"}));
            EXPECT_EQ(file["old"], nlohmann::json::array());
        } else {
            EXPECT_EQ(file["old"][0]["modifiedIso"], "2024-05-17T13:45:10.000");
            EXPECT_EQ(file["new"]["modifiedIso"], "2025-01-02T10:00:00.000");
        }
    }

    const std::string broken = Pack("#Broken", "object R: TppReport\r\n  Caption = 'x\r\nend\r\n", "45000");
    r = Import({"--dry-run", "--json", broken});
    EXPECT_EQ(r.status, 1);
    const nlohmann::json refused = nlohmann::json::parse(r.out);
    EXPECT_EQ(refused["result"], "refused");
    EXPECT_EQ(refused["files"][0]["action"], "refuse");
    EXPECT_EQ(refused["files"][0]["line"], 2);
    EXPECT_EQ(refused["files"][0]["column"], 13);
    r = Import({"--dry-run", broken});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("refuse    " + broken + ": its template does not parse: ", 0), 0U) << r.out;
    EXPECT_NE(r.out.find(" at line 2, column 13"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "vuzazuz: dry run, nothing written: 1 file: 1 refused\n");
    EXPECT_EQ(Listing(), before);
}

// A template that does not parse is refused with the file, the line and the column, unless
// --no-validate stores it as it comes.
TEST_P(ImportChoicesTest, BrokenTemplatesAreRefusedUnlessNotValidated) {
    const std::string broken = Pack("#Broken", "object R: TppReport\r\n  Caption = 'x\r\nend\r\n", "45000");
    auto r = Import({"--template-format", "text", broken});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot import \"" + broken + "\": its template does not parse: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("at line 2, column 13"), std::string::npos) << r.err;
    EXPECT_EQ(Listing().find("Broken"), std::string::npos);
    // The same file and the same template format as the refused run, so --no-validate alone
    // accounts for the different outcome.
    r = Import({"--template-format", "text", "--no-validate", broken});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(Listing().find("Broken"), std::string::npos);
}

// --skip-same writes nothing the second time, --no-replace keeps what is there, and --backup keeps
// what is replaced where an import of it puts it back.
TEST_P(ImportChoicesTest, SkipKeepAndBackUp) {
    const std::string costs = Pack("Sales#Costs", Template("Costs"), "2024-05-17T13:45:10");
    ASSERT_EQ(Import({"--dir", in_, "-q"}).status, 0);
    const std::string first = Listing();
    auto r = Import({"--dir", in_, "--skip-same"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "imported 0 of 1 report from " + in_ + ", 1 unchanged\n");
    EXPECT_EQ(Listing(), first);

    // The file must now differ from the stored report, or an unchanged listing after --no-replace
    // would prove nothing.
    Pack("Sales#Costs", Template("Costs, again"), "2025-01-02T10:00:00");
    r = Import({"--no-replace", costs, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["items"][0]["action"], "keep");
    EXPECT_EQ(Listing(), first);

    const std::string kept = dir_.File("kept");
    r = Import({"--backup", kept, costs, "-v"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The backup's directory is named after the modified time of the report that was replaced,
    // without the colons: 13:45:10 becomes 134510. The file keeps the folder#name form, which lets
    // a plain import put it back in Sales.
    const std::string backup = kept + "/2024-05-17T134510/Sales#Costs.vav";
    EXPECT_NE(r.out.find("the report it replaced kept in " + backup), std::string::npos) << r.out;
    // Shows that the replacement really took place; without it the restore below could pass on a
    // report that had never changed.
    EXPECT_NE(Listing(), first);
    r = Import({backup});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto show = RunVuzazuz({"ls", "--db", db_->Url()});
    // The backup is older than the report it replaces here (2024 against 2025), so import does not
    // hold on to the newer one.
    EXPECT_NE(show.out.find("modified 2024-05-17T13:45:10"), std::string::npos) << show.out;
}

// A dry run that cannot start (no such database) still answers its object, failed with the error.
TEST(ImportDryRun, ThatCannotStartAnswersItsObject) {
    // Needs no engine and no fixture. The file a.vav is not made either, yet the error is about
    // the database, so that is what gets reported first.
    const testing::TempDir dir;
    const auto r =
        RunVuzazuz({"import", "--db", dir.File("none.db"), "--dry-run", "--json", dir.File("a.vav")});
    EXPECT_EQ(r.status, 3) << r.err;
    const nlohmann::json failed = nlohmann::json::parse(r.out);
    EXPECT_EQ(failed["result"], "failed");
    EXPECT_EQ(failed["error"], "no such database file: " + dir.File("none.db"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportChoicesTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
