// diff, status and sync on the command line, on every engine: what they print, which status they end
// with, and what they write.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::RunVuzazuz;

// Runs the vuzazuz program as a child process against a fresh database and a temporary directory
// of exchange files, and checks its exit status, standard output and standard error. The fixture
// fills the database with three reports through the program's own pack and import commands.
// Several tests first sync the Sales folder to a directory so that both sides start equal, then
// change one side by SQL or by packing a file, and compare again. This helper makes the template
// text they vary: four lines ended by \r\n, with the caption on the second.
std::string Template(const std::string& caption) {
    return "object R: TppReport\r\n  Caption = '" + caption + "'\r\n  Left = 10\r\nend\r\n";
}

// Holds one database and one temporary directory per test. When the engine's server is not there,
// SetUp skips before db, url and sales are set, and the test body does not run.
class DiffCommandsTest : public ::testing::TestWithParam<testing::Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << testing::NoServerMessage(GetParam());
        }
        db = std::make_unique<testing::TestDatabase>(GetParam());
        url = db->Url();
        Ok({"init", "--db", url});
        // In a key the parts before the last # are folders: Sales#Monthly#Summary is the report
        // Summary in Monthly, below Sales. The key is the caption too, so the three templates
        // differ.
        for (const char* name : {"Sales#Monthly#Summary", "Sales#Totals", "Stock#Levels"}) {
            Pack(dir.File("in/" + std::string(name) + ".vav"), Template(name));
        }
        Ok({"import", "--db", url, "--dir", dir.File("in")});
        // The database gives out the folder ids, so the tests look this one up instead of assuming
        // a number.
        sales = FolderNamed("Sales");
    }
    // Expects status 0 but does not stop the test on failure, so the result is returned either
    // way. The args must not be empty, as args[0] labels the failure.
    testing::ProcessResult Ok(const std::vector<std::string>& args, const std::string& input = {}) {
        testing::ProcessResult r = RunVuzazuz(args, input);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
        return r;
    }
    // The template goes in through standard input, which is what "-" stands for. All files are
    // packed with the name x, so the report and folder names the tests look for come from the file
    // name at import. The fixed modified time keeps two packings of one template from differing by
    // their date.
    void Pack(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        Ok({"pack", path, "--name", "x", "--modified", "45000.5", "--template", "-"}, text);
    }
    // Changes the database without going through the program, as another user of it would. The
    // connection is a temporary and is gone when the statement ends.
    void Execute(const std::string& sql) { ado::TADOConnection(url).Execute(sql); }
    // Reads the first row only, so the name should be that of a single folder. The query points to
    // the connection, so the connection is declared first and destroyed last.
    std::string FolderNamed(const std::string& name) {
        ado::TADOConnection c(url);
        ado::TADOQuery q(&c);
        q.SQL().Add("SELECT FolderId FROM RBFOLDER WHERE Name = '" + name + "'");
        q.Open();
        return std::to_string(q.FieldByName("FolderId").AsInteger());
    }
    std::string Out(const std::string& name) const { return dir.File("out/" + name); }

    testing::TempDir dir;
    std::unique_ptr<testing::TestDatabase> db;
    std::string url;
    std::string sales;
};

TEST_P(DiffCommandsTest, DiffShowsEachReportThatDiffersAndEndsWithOne) {
    // Makes the directory equal to the database, so the empty diff that follows proves that the
    // later output comes from the changes made below.
    Ok({"sync", "--db", url, "--dir", dir.File("out"), "--folder", sales, "--tree", "--to", "dir"});
    auto r = RunVuzazuz({"diff", "--db", url, dir.File("out"), "folder:" + sales, "--tree"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // Changes a field and leaves the template alone: this difference has to show up under "@@
    // fields @@" and not as a hunk of template lines.
    Execute("UPDATE RBITEM SET ItemType = 3 WHERE Name = 'Totals'");
    // Packed outside in/ and out/, so the file itself is on neither side of the diff. Importing it
    // with --as replaces the database's Summary, while the directory keeps the old one.
    Pack(dir.File("changed.vav"), Template("Sales#Monthly#Summary, changed"));
    Ok({"import", "--db", url, "--as", "Sales#Monthly#Summary", "-"},
       testing::ReadBytes(dir.File("changed.vav")));
    Pack(Out("Sales#Plan.vav"), Template("plan"));
    r = RunVuzazuz({"diff", "--db", url, dir.File("out"), "--folder", sales, "--tree", "-U", "1"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Looks for the label of the database side, which follows the file name with the report in
    // brackets; the directory side is labelled by its path alone.
    const auto in = [&](const std::string& key) {
        return r.out.find(key + ".vav (report ") != std::string::npos;
    };
    EXPECT_TRUE(in("Sales#Monthly#Summary") && in("Sales#Totals")) << r.out;
    const std::string summary = "--- " + Out("Sales#Monthly#Summary.vav") + "\n";
    // The hunk is searched for from this header on, so the same lines under an earlier report
    // could not satisfy the check.
    const std::size_t at = r.out.find(summary);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(
                  "@@ -1,3 +1,3 @@\n object R: TppReport\n-  Caption = 'Sales#Monthly#Summary'\n+  Caption = "
                  "'Sales#Monthly#Summary, changed'\n   Left = 10\n",
                  at),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("@@ fields @@\n-ItemType: 1\n+ItemType: 3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Only in " + dir.File("out") + ": Sales#Plan.vav\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Stock"), std::string::npos) << "the folder's tree only";

    // The sides the other way round: what one lacks the other has.
    r = RunVuzazuz({"diff", "--db", url, "folder:" + sales, dir.File("out"), "--tree"});
    // The directory is now the second side, so its ItemType 1 carries the plus sign that the
    // database's 3 had before.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("+ItemType: 1\n"), std::string::npos) << r.out;
}

TEST_P(DiffCommandsTest, StatusListsWhatDiffersAsGitStatusShort) {
    Ok({"sync", "--db", url, "--dir", dir.File("out"), "--folder", sales, "--tree", "--to", "dir"});
    Pack(Out("Stock#Levels.vav"), Template("levels"));  // of another folder
    // A file that belongs to a folder outside the chosen tree is no difference: the status stays 0
    // and standard output stays empty, with just a note on standard error.
    auto r = RunVuzazuz({"status", "--db", url, "--dir", dir.File("out"), "--folder", sales, "--tree"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("1 exchange file of " + dir.File("out") + " names a folder outside "))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(" folder " + sales + " and below: left out\n")) << r.err;

    // The new name leaves the report's content as it was, so status can pair the file with the
    // report and show one R line, old name to new.
    Execute("UPDATE RBITEM SET Name = 'Totals 2' WHERE Name = 'Totals'");
    Execute("DELETE FROM RBITEM WHERE Name = 'Summary'");
    Pack(Out("Sales#New.vav"), Template("new"));
    // D marks a file with no report in the database, whether the report was deleted (Summary) or
    // never imported (New). Stock#Levels.vav is still there, but -q silences the note about it.
    r = RunVuzazuz({"status", "--db", url, "--dir", dir.File("out"), "--folder", sales, "--tree", "-q"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "D  Sales#Monthly#Summary.vav\nD  Sales#New.vav\nR  Sales#Totals.vav -> Sales#Totals 2.vav\n");
    EXPECT_EQ(r.err, "");
}

TEST_P(DiffCommandsTest, SyncWritesOnlyWhatDiffersEitherWay) {
    const std::vector<std::string> toDir = {"sync",     "--db", url,      "--dir", dir.File("out"),
                                            "--folder", sales,  "--tree", "--to",  "dir"};
    // Adds the option to a copy, so that toDir can be used again unchanged by the runs below.
    auto r = RunVuzazuz([&] {
        auto args = toDir;
        args.push_back("--dry-run");
        return args;
    }());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "would write " + Out("Sales#Monthly#Summary.vav") + "\nwould write " +
                         Out("Sales#Totals.vav") + "\n");
    EXPECT_EQ(r.err, "would write 2 files, 0 unchanged\n");
    // A dry run does not even create the target directory.
    EXPECT_FALSE(fs::exists(dir.File("out")));

    r = RunVuzazuz([&] {
        auto args = toDir;
        args.push_back("-v");
        return args;
    }());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "wrote " + Out("Sales#Monthly#Summary.vav") + "\nwrote " + Out("Sales#Totals.vav") + "\n");
    // Nothing has changed since the last run, so both files count as unchanged. This fails if a
    // written file does not compare equal to its report.
    r = RunVuzazuz(toDir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "nothing to do, 2 unchanged\n");

    // Towards the database: an edited file, a new one, one gone.
    Pack(Out("Sales#Totals.vav"), Template("totals, edited"));
    Pack(Out("Sales#Forecast.vav"), Template("forecast"));
    fs::remove(Out("Sales#Monthly#Summary.vav"));
    const std::vector<std::string> toDb = {
        "sync", "--db", url, "--dir", dir.File("out"), "--folder", sales, "--tree", "--to", "db", "-v"};
    r = RunVuzazuz(toDb);
    EXPECT_EQ(r.status, 0) << r.err;
    // The files are listed by name, not in the order they were made: Forecast comes before Totals.
    EXPECT_EQ(r.out,
              "imported " + Out("Sales#Forecast.vav") + "\nimported " + Out("Sales#Totals.vav") + "\n");
    // Forecast and Totals are the 2 imported; Summary, whose file was removed above, is the 1
    // kept. Without --delete a report is not removed just because its file is gone.
    EXPECT_EQ(r.err,
              "imported 2 files, 1 kept, 0 unchanged\nreports that the directory no longer holds were "
              "kept: --delete removes them\n");
    auto withDelete = toDb;
    withDelete.push_back("--delete");
    // The imports are already done, so only Summary is left to handle. The text is checked in two
    // parts because the report's id stands between them.
    r = RunVuzazuz(withDelete);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("moved report "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 'Summary' into the recycle bin\n"), std::string::npos) << r.out;
    // A report in the recycle bin no longer counts as one the directory lacks, so a second run
    // finds only Forecast and Totals, both unchanged.
    r = RunVuzazuz(withDelete);
    EXPECT_EQ(r.err, "nothing to do, 2 unchanged\n");
    EXPECT_NE(Ok({"ls", "--db", url}).out.find("(recycle bin)"), std::string::npos);
}

// diff's status 1 says only that the sides differ: its errors, a file's too, end with 3.
TEST_P(DiffCommandsTest, ErrorsOfDiffAndStatusEndWithThree) {
    fs::create_directories(dir.File("junk"));
    // The name is a valid key inside Sales, so the file is taken into the comparison and fails by
    // its content.
    testing::WriteBytes(dir.File("junk/Sales#Totals.vav"), std::string(200, 'z'));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // Status 2 is for arguments that are wrong in themselves, 3 for those that fail when used:
    // folder:x is no id at all, while folder:999 is a proper id that no folder has.
    const Case cases[] = {
        {{"diff", "--db", url, dir.File("junk"), "folder:" + sales}, 3, "Invalid file format."},
        {{"status", "--db", url, "--dir", dir.File("junk"), "--folder", sales}, 3, "Invalid file format."},
        {{"diff", dir.File("in"), dir.File("missing")}, 3, "it does not exist"},
        {{"diff", "--db", url, dir.File("in"), "folder:999"}, 3, "there is no folder with id 999"},
        {{"diff", "--db", url, dir.File("in"), "folder:x"}, 2, "is no folder id"},
        {{"diff", dir.File("in")}, 2, "give two sides"},
        {{"status", "--db", url, "--dir", dir.File("in")}, 2, "--folder is required"},
        {{"status", "--db", url, "--dir", dir.File("in/Sales#Totals.vav"), "--folder", sales},
         3,
         "no such directory"},
        {{"sync", "--db", url, "--dir", dir.File("in"), "--folder", sales, "--to", "disk"}, 2, "--to"},
        // sync is no comparison: a file it cannot read is a file's error, 1.
        {{"sync", "--db", url, "--dir", dir.File("junk"), "--folder", sales, "--to", "dir"},
         1,
         "Invalid file format."},
    };
    for (const Case& c : cases) {
        const testing::ProcessResult r = RunVuzazuz(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.says << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Output that cannot all be written is an error too.
    const testing::ProcessResult full = testing::RunProcess(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz",
         "diff", dir.File("in"), dir.File("in/Stock#Levels.vav")});
    // The shell takes the program as $0 and execs it, so this is the program's own status. A
    // directory against one of its three files gives differences to print, and a 1 here would hide
    // that they were lost.
    EXPECT_EQ(full.status, 3) << full.err;
    EXPECT_NE(full.err.find("write error"), std::string::npos) << full.err;
    const testing::ProcessResult same = RunVuzazuz({"diff", dir.File("in"), dir.File("in")});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(RunVuzazuz({"--help"}).out.find("diff and status: the two sides differ"), std::string::npos);
}

TEST_P(DiffCommandsTest, FoldersOfTwoDatabases) {
    // Declared before the connection and the query below, so it outlives both.
    testing::TestDatabase other(GetParam());
    Ok({"init", "--db", other.Url()});
    Pack(dir.File("other/Sales#Totals.vav"), Template("Sales#Totals"));
    Ok({"import", "--db", other.Url(), "--dir", dir.File("other")});
    ado::TADOConnection c(other.Url());
    ado::TADOQuery q(&c);
    q.SQL().Add("SELECT FolderId FROM RBFOLDER WHERE Name = 'Sales'");
    q.Open();
    // The same folder may have another id in the other database, and FolderNamed reads only the
    // fixture's, so the id is queried here.
    const std::string theirs = "folder:" + std::to_string(q.FieldByName("FolderId").AsInteger());
    // --db-a serves the first side and --db-b the second. Without --tree only reports directly in
    // Sales are compared: Totals, packed alike for both. Summary lies in Monthly and comes in with
    // --tree below.
    const auto r = RunVuzazuz({"diff", "--db-a", url, "--db-b", other.Url(), "folder:" + sales, theirs});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "folder only: the one report of both is the same";
    const auto tree =
        RunVuzazuz({"diff", "--db-a", url, "--db-b", other.Url(), "folder:" + sales, theirs, "--tree"});
    EXPECT_EQ(tree.status, 1) << tree.err;
    EXPECT_NE(tree.out.find("Only in "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find(": Sales#Monthly#Summary.vav\n"), std::string::npos) << tree.out;
}

INSTANTIATE_TEST_SUITE_P(Engines, DiffCommandsTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         vuzazuz::testing::EngineName);

}  // namespace
}  // namespace vuzazuz
