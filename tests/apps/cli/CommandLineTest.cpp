// How `vuzazuz` behaves as a command line: one table of cases run against the real program, on a
// small explorer database and a few exchange files made for it. Then the JSON of the runs, parsed,
// and the program's libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::RunVuzazuz;

const char* const kTemplate = "object R: TppReport\r\n  Caption = 'x'\r\nend\r\n";
const char* const kNotAnExchangeFile = "PK\x03\x04 a zip archive, not an exchange file";

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.File("explorer.db");
        files = dir.File("files");
        broken = dir.File("broken");
        fs::create_directories(files);
        fs::create_directories(broken);
        testing::WriteBytes(dir.File("t.txt"), kTemplate);
        Run({"init", "--db", db});
        for (const char* name : {"Sales#Summary", "Sales#Totals", "@Old"}) {
            Run({"pack", files + "/" + name + ".vav", "--name", name, "--template", dir.File("t.txt")});
        }
        Run({"import", "--db", db, "--dir", files});
        // A report whose name no file may carry: its export fails.
        Run({"pack", dir.File("Bad|Name.vav"), "--name", "x", "--template", dir.File("t.txt")});
        Run({"import", "--db", db, "--into", "0", dir.File("Bad|Name.vav")});
        // A directory of two good files and one that is no exchange file.
        fs::copy(files + "/Sales#Summary.vav", broken + "/A#One.vav");
        fs::copy(files + "/Sales#Totals.vav", broken + "/A#Two.vav");
        testing::WriteBytes(broken + "/B.vav", kNotAnExchangeFile + std::string(100, 'z'));
        plain = dir.File("plain.vav");
        Run({"pack", plain, "--name", "Plain", "--template", dir.File("t.txt"), "--key="});
        testing::WriteBytes(dir.File("bad.txt"), "object R: TppReport\n  Caption = \n");
    }
    void Run(const std::vector<std::string>& args) {
        const auto r = RunVuzazuz(args);
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    testing::TempDir dir;
    std::string db;
    std::string files;
    std::string broken;
    std::string plain;
};

TEST_F(CommandLineTest, Cases) {
    const std::string summary = files + "/Sales#Summary.vav";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> out;  // each is in standard output; {""}: it is empty
        std::vector<std::string> err;  // each is in standard error; {""}: it is empty
        std::string input = {};
        std::vector<std::string> notOut = {};  // none of these is in standard output
    };
    const std::vector<Case> cases = {
        // Commands, help, versions and the options before the command.
        {"bare", {}, 2, {""}, {"Subcommands:", "  export", "Exit status:"}},
        {"version", {"--version"}, 0, {"vuzazuz 0.1.0\n"}, {""}},
        {"unknown", {"lss"}, 2, {""}, {"vuzazuz: unknown command 'lss' (did you mean 'ls'?)\n"}},
        {"swapped letters",
         {"exprot", "--db", db},
         2,
         {""},
         {"unknown command 'exprot' (did you mean 'export'?)"}},
        {"help COMMAND", {"help", "export"}, 0, {"Usage: vuzazuz export", "--keep-going"}, {""}},
        {"help of no command", {"help", "nope"}, 2, {""}, {"unknown command 'nope'"}},
        // An unknown option is said first, with the option meant; a file that begins with '-' goes
        // after "--".
        {"unknown option before a missing one",
         {"export", "--db", db, "--tre"},
         2,
         {""},
         {"vuzazuz: unknown option '--tre' (did you mean '--tree'?)\nRun 'vuzazuz export --help'"},
         {},
         {"--out is required"}},
        {"unknown option with a value",
         {"ls", "--db", db, "--jsn=1"},
         2,
         {""},
         {"'--jsn' (did you mean '--json'?)"}},
        {"a file that begins with '-'",
         {"show", "-dash.vav"},
         2,
         {""},
         {"unknown option '-dash.vav' (a file whose name begins with '-' goes after '--': vuzazuz show -- "
          "-dash.vav)"},
         {},
         {"FILE is required"}},
        {"-- before such a file", {"show", "--", "-dash.vav"}, 1, {""}, {"\"-dash.vav\": it does not exist"}},
        {"--db before", {"--db", db, "ls"}, 0, {"Summary #", "(recycle bin)"}, {""}},
        {"--key= before", {"--key=", "show", plain}, 0, {"ItemName: Plain"}, {""}},
        {"--key= after", {"show", plain, "--key="}, 0, {"ItemName: Plain"}, {""}},
        {"the default key does not fit",
         {"show", plain},
         1,
         {""},
         {"vuzazuz: error: " + plain + ": Invalid file format. (wrong key, or not an exchange file)\n"}},
        {"own option wins", {"--key", "other", "show", plain, "--key="}, 0, {"ItemName: Plain"}, {""}},
        {"statuses in --help", {"--help"}, 0, {"130  Ctrl-C", "2    Usage error", "--db URL"}, {""}},
        // Results on stdout, the rest on stderr; -q keeps only errors; failures name the file.
        {"closing line",
         {"export", "--db", db, "--item", "1", "--out", dir.File("o1")},
         0,
         {""},
         {"exported 1 report to " + dir.File("o1") + "\n"}},
        {"quiet",
         {"export", "--db", db, "--folder", "1", "--tree", "--out", dir.File("o2"), "-q"},
         0,
         {""},
         {""}},
        {"quiet init", {"init", "--db", db, "-q"}, 0, {""}, {""}},
        {"missing directory",
         {"import", "--db", db, "--dir", dir.File("nonexistd")},
         1,
         {""},
         {"import failed at " + dir.File("nonexistd") + ": no such directory"},
         {},
         {"imported"}},
        {"directory import names the file",
         {"import", "--db", db, "--dir", broken},
         1,
         {""},
         {broken + "/B.vav", "Invalid file format. (wrong key, or not an exchange file)"}},
        {"convert names its input",
         {"convert", dir.File("bad.txt"), "-"},
         1,
         {""},
         {"vuzazuz: error: " + dir.File("bad.txt") + ": "}},
        {"show prints nothing on failure",
         {"show", broken + "/B.vav"},
         1,
         {""},
         {broken + "/B.vav: Invalid"}},
        // --keep-going: failures reported, the rest done, the closing line counts them, status 1.
        {"import keeps going",
         {"import", "--db", db, "--dir", broken, "--keep-going"},
         1,
         {""},
         {"vuzazuz: " + broken + "/B.vav: Invalid file format.",
          "vuzazuz: imported 2 of 3 reports from " + broken + ", 1 failed\n"}},
        {"export keeps going",
         {"export", "--db", db, "--folder", "0", "--tree", "--out", dir.File("o3"), "--keep-going"},
         1,
         {""},
         {"'Bad|Name'", "vuzazuz: exported ", " reports to " + dir.File("o3") + ", 1 failed\n"}},
        {"export stops at the failure",
         {"export", "--db", db, "--folder", "0", "--out", dir.File("o4")},
         1,
         {""},
         {"export failed (0 of 1 report done): report "}},
        {"keep-going needs --dir",
         {"import", "--db", db, summary, "--keep-going"},
         2,
         {""},
         {"--keep-going"}},
        // Standard input, and the template alone.
        {"show -",
         {"show", "-", "--key="},
         0,
         {"File:     -\nItemName: Plain\n"},
         {""},
         testing::ReadBytes(plain)},
        {"records -",
         {"records", "-", "--key="},
         0,
         {"SmallReportData\tName\t"},
         {""},
         testing::ReadBytes(plain)},
        {"records - names standard input",
         {"records", "-"},
         1,
         {""},
         {"standard input: Invalid file format."},
         testing::ReadBytes(plain)},
        {"template only", {"show", "--template-only", summary}, 0, {kTemplate}, {""}, {}, {"ItemName"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = RunVuzazuz(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const auto check = [](const std::string& text, const std::vector<std::string>& expected) {
            if (expected == std::vector<std::string>{""}) {
                EXPECT_EQ(text, "");
                return;
            }
            for (const std::string& piece : expected) {
                EXPECT_NE(text.find(piece), std::string::npos) << "no \"" << piece << "\" in:\n" << text;
            }
        };
        check(r.out, c.out);
        check(r.err, c.err);
        for (const std::string& piece : c.notOut) {
            EXPECT_EQ(r.out.find(piece) + r.err.find(piece), 2 * std::string::npos) << piece;
        }
    }
    EXPECT_TRUE(fs::exists(dir.File("o3") + "/Sales#Totals.vav"));
}

// Each command's help: its own options only, each said for that command, its environment and an
// example, in one style.
TEST_F(CommandLineTest, EachCommandsHelpIsItsOwn) {
    struct Help {
        const char* command;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    };
    const Help helps[] = {
        {"export",
         {"--out DIR", "Scramble the exchange files written with KEY", "VUZAZUZ_DB", "VUZAZUZ_KEY"},
         {"--into", "--template-format", "Read the exchange files"}},
        {"import",
         {"--into ID", "--template-format FORM", "Read the exchange files with the KEY"},
         {"--out", "Scramble"}},
        {"ls", {"--json", "VUZAZUZ_DB"}, {"--key", "VUZAZUZ_KEY", "--no-auto-names"}},
        {"show", {"--template-only", "FILE", "VUZAZUZ_KEY"}, {"--db", "VUZAZUZ_DB"}},
        {"edit-template", {"--item ID", "VUZAZUZ_DB"}, {"--key", "--no-auto-names", "--template-format"}},
        {"convert", {"--to FORM", "IN", "OUT"}, {"--key", "Environment:"}},
        {"init", {"-q,--quiet", "VUZAZUZ_DB"}, {"--key"}},
        {"pack", {"--name NAME", "VUZAZUZ_KEY"}, {"--db"}},
        {"records", {"FILE", "VUZAZUZ_KEY"}, {"--db"}},
        {"edit", {"FILE", "VUZAZUZ_KEY"}, {"--db"}},
    };
    for (const Help& h : helps) {
        SCOPED_TRACE(h.command);
        const auto r = RunVuzazuz({h.command, "--help"});
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.out, RunVuzazuz({"help", h.command}).out);
        EXPECT_NE(r.out.find("\nExample:\n  vuzazuz " + std::string(h.command) + " "), std::string::npos)
            << r.out;
        for (const std::string& piece : h.has) {
            EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
        }
        for (const std::string& piece : h.hasNot) {
            EXPECT_EQ(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
        }
        // Placeholders are upper case: CLI11's own TEXT/INT are all replaced.
        for (const char* generic : {" TEXT ", " INT ", " INT:", "TEXT:"}) {
            if (std::string(h.command) != "export" && std::string(h.command) != "import") {
                EXPECT_EQ(r.out.find(generic), std::string::npos) << generic << "\n" << r.out;
            }
        }
    }
}

// --json of export and import: each file and item with path, id, folderId, name and result, in
// the keys of ls --json; show --json gives the dates as ISO text too; the recycle bin's items are
// under recycleBin as the text listing shows them.
TEST_F(CommandLineTest, JsonOfRunsShowAndListing) {
    auto r = RunVuzazuz({"import", "--db", db, "--dir", broken, "--keep-going", "--json"});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto imported = nlohmann::json::parse(r.out);
    EXPECT_EQ(imported["result"], "failed");  // not all of it was done
    EXPECT_EQ(imported["done"], 2);
    EXPECT_EQ(imported["failed"], 1);
    ASSERT_EQ(imported["items"].size(), 3U);
    const auto& one = imported["items"][0];
    EXPECT_EQ(one["path"], broken + "/A#One.vav");
    EXPECT_EQ(one["name"], "One");
    EXPECT_TRUE(one["id"].is_number_integer());
    EXPECT_TRUE(one["folderId"].is_number_integer());
    EXPECT_EQ(one["result"], "ok");
    EXPECT_EQ(imported["items"][2]["result"], "failed");
    EXPECT_EQ(imported["items"][2]["error"], "Invalid file format. (wrong key, or not an exchange file)");

    r = RunVuzazuz({"export", "--db", db, "--folder", "1", "--tree", "--out", dir.File("out"), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto exported = nlohmann::json::parse(r.out);
    EXPECT_EQ(exported["summary"], "exported 2 reports");
    ASSERT_EQ(exported["items"].size(), 2U);
    EXPECT_EQ(exported["items"][0]["path"], dir.File("out") + "/Sales#Summary.vav");
    EXPECT_EQ(exported["items"][0]["name"], "Summary");
    EXPECT_TRUE(fs::exists(dir.File("out") + "/Sales#Summary.vav"));

    r = RunVuzazuz({"ls", "--db", db, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto listing = nlohmann::json::parse(r.out);
    ASSERT_EQ(listing["recycleBin"]["items"].size(), 1U);
    EXPECT_EQ(listing["recycleBin"]["items"][0]["name"], "Old");
    EXPECT_LT(listing["recycleBin"]["items"][0]["folderId"], 0);
    const auto id = exported["items"][0]["id"];
    const auto& sales = listing["folders"][0];
    EXPECT_EQ(sales["name"], "Sales");
    EXPECT_EQ(sales["items"][0]["id"], id);
    EXPECT_EQ(sales["items"][0]["folderId"], exported["items"][0]["folderId"]);

    r = RunVuzazuz({"show", "--json", "--key=", plain});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto shown = nlohmann::json::parse(r.out);
    EXPECT_EQ(shown["name"], "Plain");
    EXPECT_TRUE(shown["modified"].is_number());
    EXPECT_EQ(shown["modifiedIso"].get<std::string>().size(), 23U);  // YYYY-MM-DDTHH:MM:SS.mmm
    EXPECT_EQ(shown["deleted"], 0);
    EXPECT_TRUE(shown["deletedIso"].is_null());
    EXPECT_EQ(shown["template"], kTemplate);
}

// Commands that open no window load no windowing library: vuzazuz links no Qt, and edit hands its
// window to the program that does.
TEST(CommandLineProgram, LinksNoQtNorTheServerClient) {
    const std::string bin = std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz";
    const auto r = testing::RunProcess({"/usr/bin/ldd", bin});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("libsqlite3"), std::string::npos) << r.out;  // the listing is there
    EXPECT_EQ(r.out.find("libQt"), std::string::npos) << r.out;
    // Nor the PostgreSQL client (with its TLS, Kerberos and LDAP libraries): it is loaded when a
    // server database is opened.
    EXPECT_EQ(r.out.find("libpq"), std::string::npos) << r.out;
    if (fs::exists(std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz-windows")) {
        const auto windows =
            testing::RunProcess({"/usr/bin/ldd", std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz-windows"});
        EXPECT_NE(windows.out.find("libQt6Widgets"), std::string::npos) << windows.out;
    }
}

}  // namespace
}  // namespace vuzazuz
