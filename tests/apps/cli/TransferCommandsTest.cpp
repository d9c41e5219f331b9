// init, ls, export and import on the command line, on SQLite files and the PostgreSQL test server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/ado/ADOConnection.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::RunVuzazuz;

class TransferCommandsTest : public ::testing::Test {
  protected:
    // Packs sample exchange files into samples/ and imports them into a new database at url.
    void Populate(const std::string& url, const std::vector<std::string>& names) {
        fs::create_directories(dir.File("samples"));
        testing::ProcessResult r = RunVuzazuz({"init", "--db", url});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const auto& name : names) {
            r = RunVuzazuz({"pack", dir.File("samples/" + name + ".vav"), "--name", name, "--template", "-"},
                           "object R: TppReport\r\n  Caption = '" + name + "'\r\nend\r\n");
            ASSERT_EQ(r.status, 0) << r.err;
        }
        r = RunVuzazuz(
            {"import", "--db", url, "--quiet", "--template-format", "binary", "--dir", dir.File("samples")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::vector<std::string> Files(const std::string& sub) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.File(sub))) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    testing::TempDir dir;
};

TEST_F(TransferCommandsTest, TreeGoesOutAndComesBackIntoAnotherDatabase) {
    const std::string source = "sqlite:" + dir.File("source.db");
    Populate(source, {"Sales#Monthly#Summary", "Sales#Totals", "#Cover", "@Old"});
    auto r =
        RunVuzazuz({"export", "--db", source, "--folder", "0", "--tree", "--out", dir.File("out"), "-v"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("wrote " + dir.File("out") + "/Sales#Monthly#Summary.vav\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "exported 3 reports to " + dir.File("out") +
                         "\n1 report in the recycle bin is not part of the tree: --folder -1 exports it\n");
    r = RunVuzazuz({"export", "--db", source, "--folder", "-1", "--out", dir.File("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"#Cover.vav", "@Old.vav", "Sales#Monthly#Summary.vav",
                                                      "Sales#Totals.vav"}));

    const std::string target = "sqlite:" + dir.File("target.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", target}).status, 0);
    r = RunVuzazuz({"import", "--dir", dir.File("out"), "--template-format", "text"}, {},
                   {"VUZAZUZ_DB=" + target});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("imported 4 reports"), std::string::npos);
    const auto a = RunVuzazuz({"ls", "--db", source});
    const auto b = RunVuzazuz({"ls", "--db", target});
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    for (const char* piece : {"Sales", "Monthly", "Summary", "Totals", "Cover", "Old", "(recycle bin)"}) {
        EXPECT_NE(b.out.find(piece), std::string::npos) << piece << "\n" << b.out;
    }
    EXPECT_NE(a.out.find("template binary"), std::string::npos);
    EXPECT_NE(b.out.find("template text"), std::string::npos);
}

TEST_F(TransferCommandsTest, ImportIntoAFolderKeepsTheFileName) {
    const std::string db = "sqlite:" + dir.File("x.db");
    Populate(db, {"#Seed"});
    ASSERT_EQ(RunVuzazuz({"pack", dir.File("A#B.vav"), "--name", "n", "--template", "-"},
                         "object X: TppReport\r\nend\r\n")
                  .status,
              0);
    // A folder that is not there is refused, naming it, and nothing is imported.
    auto r = RunVuzazuz({"import", "--db", db, "--into", "7", dir.File("A#B.vav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("there is no folder with id 7"), std::string::npos) << r.err;
    EXPECT_EQ(RunVuzazuz({"ls", "--db", db, "--json"}).out.find("A#B"), std::string::npos);
    {
        ado::TADOConnection c(db);
        c.Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (7, 'Seven', 0)");
    }
    r = RunVuzazuz({"import", "--db", db, "--into", "7", dir.File("A#B.vav")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVuzazuz({"ls", "--db", db, "--json"});
    EXPECT_NE(r.out.find("A#B"), std::string::npos) << r.out;
}

// A folder path that two imports once made twice still imports; -v says which folder it took.
TEST_F(TransferCommandsTest, VerboseImportNamesTheFolderTakenOfTwins) {
    const std::string db = "sqlite:" + dir.File("x.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", db}).status, 0);
    {
        ado::TADOConnection c(db);
        c.Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (5, 'Big', 0), (3, 'Big', 0)");
    }
    ASSERT_EQ(RunVuzazuz({"pack", dir.File("Big#R.vav"), "--name", "R", "--template", "-"},
                         "object R: TppReport\r\nend\r\n")
                  .status,
              0);
    auto r = RunVuzazuz({"import", "--db", db, "-v", dir.File("Big#R.vav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 folders \"Big\" in folder 0 (ids 3 and 5); using the lowest id, 3\n"),
              std::string::npos)
        << r.out;
    r = RunVuzazuz({"import", "--db", db, dir.File("Big#R.vav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("folders"), std::string::npos) << r.out;
}

TEST_F(TransferCommandsTest, FailuresSayWhatFailed) {
    const std::string db = "sqlite:" + dir.File("x.db");
    Populate(db, {"#One"});
    auto r = RunVuzazuz({"export", "--db", db, "--item", "999", "--out", dir.File("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("export failed at report 999"), std::string::npos) << r.err;
    r = RunVuzazuz({"export", "--db", db, "--folder", "555", "--out", dir.File("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("folder 555"), std::string::npos) << r.err;
    r = RunVuzazuz({"import", "--db", db, dir.File("missing.vav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.File("missing.vav")), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.File("missing.vav")));
    fs::create_directories(dir.File("empty"));
    r = RunVuzazuz({"import", "--db", db, "--dir", dir.File("empty")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no exchange files"), std::string::npos) << r.err;
    r = RunVuzazuz({"import", dir.File("samples/#One.vav")}, {}, {"VUZAZUZ_DB"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--db"), std::string::npos) << r.err;
    r = RunVuzazuz({"ls", "--db", "sqlite:" + dir.File("samples/#One.vav")});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    for (const char* command : {"export", "import", "init", "ls"}) {
        EXPECT_EQ(RunVuzazuz({command, "--help"}).status, 0) << command;
    }
}

// Ctrl-C during a folder export, or a request to end (SIGTERM, SIGHUP): the report in progress
// completes, no further one starts, the command says how many were done, and its status is 130.
TEST_F(TransferCommandsTest, InterruptStopsAFolderRunLikeTheStopButton) {
    const std::string db = "sqlite:" + dir.File("x.db");
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        names.push_back("#Report " + std::to_string(i));
    }
    Populate(db, names);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const std::string target = dir.File("out" + std::to_string(signalNumber));
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);  // the files written, then the closing line
            close(out[0]);
            close(out[1]);
            const std::string bin = std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz";
            execl(bin.c_str(), bin.c_str(), "export", "--db", db.c_str(), "--folder", "0", "--out",
                  target.c_str(), "-v", "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buf[4096];
        bool signalled = false;
        for (;;) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
            if (!signalled && text.find("wrote ") != std::string::npos) {
                kill(pid, signalNumber);
                signalled = true;
            }
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of stopping";
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const auto stopped = text.find("stopped after ");
        ASSERT_NE(stopped, std::string::npos) << text;
        const int done = std::stoi(text.substr(stopped + 14));
        EXPECT_NE(text.find(" of 400 reports", stopped), std::string::npos) << text;
        EXPECT_GE(done, 1);
        EXPECT_LT(done, 400);
        EXPECT_EQ(static_cast<int>(Files(fs::path(target).filename().string()).size()), done);
    }
}

// Past a file-size limit each writing command fails with "File too large" about the file it was
// writing, instead of being killed by the signal without a word; nothing half-written stays.
TEST_F(TransferCommandsTest, AFileSizeLimitIsAClearError) {
    const std::string big =
        "object R: TppReport\r\n  Caption = '" + std::string(400000, 'x') + "'\r\nend\r\n";
    testing::WriteBytes(dir.File("big.txt"), big);
    const std::string db = "sqlite:" + dir.File("x.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", db}).status, 0);
    ASSERT_EQ(
        RunVuzazuz({"pack", dir.File("#Big.vav"), "--name", "Big", "--template", dir.File("big.txt")}).status,
        0);
    ASSERT_EQ(RunVuzazuz({"import", "--db", db, dir.File("#Big.vav")}).status, 0);
    fs::create_directories(dir.File("out"));
    const std::string bin = std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"pack", dir.File("packed.vav"), "--name", "Big", "--template", dir.File("big.txt")},
         dir.File("packed.vav")},
        {{"convert", "--to", "binary", dir.File("big.txt"), dir.File("big.bin")}, dir.File("big.bin")},
        {{"export", "--db", db, "--item", "1", "--out", dir.File("out")}, dir.File("out/#Big.vav")},
    };
    for (const auto& [args, target] : cases) {
        SCOPED_TRACE(args[0]);
        // The limit (in blocks of 512 or 1024 bytes) is set by the shell for the program alone.
        std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -f 200 && exec \"$0\" \"$@\"", bin};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = testing::RunProcess(argv);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(Files("out"), std::vector<std::string>{});
}

TEST_F(TransferCommandsTest, PostgreSQLToSQLite) {
    if (testing::ServerMissing(testing::Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(testing::Engine::PostgreSQL);
    }
    testing::TestDatabase pg(testing::Engine::PostgreSQL);
    Populate(pg.Url(), {"Shared#Report", "#Root report"});
    auto r = RunVuzazuz({"export", "--db", pg.Url(), "--folder", "0", "--tree", "--out", dir.File("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files("out"), (std::vector<std::string>{"#Root report.vav", "Shared#Report.vav"}));
    const std::string target = "sqlite:" + dir.File("t.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", target}).status, 0);
    r = RunVuzazuz({"import", "--db", target, "--dir", dir.File("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVuzazuz({"ls", "--db", target});
    EXPECT_NE(r.out.find("Shared"), std::string::npos) << r.out;
    // A wrong password: the server's message on one line.
    r = RunVuzazuz({"ls", "--db", testing::WithPassword(testing::PostgresUrl(), "wrong")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("password"), std::string::npos) << r.err;
}

// Values that a peer or a hand-made row left in the tables: `ls` and `export` name the row or the
// report and the column, and show a date out of the calendar's range as such.
class StoredValuesTest : public ::testing::TestWithParam<testing::Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db = std::make_unique<testing::TestDatabase>(GetParam());
        ASSERT_EQ(RunVuzazuz({"init", "--db", db->Url()}).status, 0);
        ASSERT_EQ(RunVuzazuz({"pack", dir.File("#R.vav"), "--name", "R", "--template", "-"},
                             "object R: TppReport\r\nend\r\n")
                      .status,
                  0);
        ASSERT_EQ(RunVuzazuz({"import", "--db", db->Url(), dir.File("#R.vav")}).status, 0);
        connection = std::make_unique<ado::TADOConnection>(db->Url());
    }
    void Exec(const std::string& sql) { connection->Execute(sql); }
    testing::TempDir dir;
    std::unique_ptr<testing::TestDatabase> db;
    std::unique_ptr<ado::TADOConnection> connection;
};

TEST_P(StoredValuesTest, ValuesThatAreNoneOfTheirColumnSaySo) {
    if (const std::string sql = testing::AnyTextColumnStatement(GetParam(), "RBITEM", "Size"); !sql.empty()) {
        Exec(sql);
    }
    Exec("UPDATE RBITEM SET Size = 'abc'");
    const std::string wrongSize = "the Size column holds 'abc', which is not a whole number";
    // A report whose row holds such a value is a report that cannot be handled, listed or exported.
    auto r = RunVuzazuz({"ls", "--db", db->Url()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("item row 1 (\"R\"): " + wrongSize), std::string::npos) << r.err;
    r = RunVuzazuz({"export", "--db", db->Url(), "--item", "1", "--out", dir.File("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("report 1 \"R\": " + wrongSize), std::string::npos) << r.err;

    Exec("UPDATE RBITEM SET Size = '5', Modified = 1e300");
    r = RunVuzazuz({"ls", "--db", db->Url()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("modified out of range (years 1 to 9999)"), std::string::npos) << r.out;
    r = RunVuzazuz({"ls", "--db", db->Url(), "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"modified\":1e+300,\"modifiedIso\":null"), std::string::npos) << r.out;

    for (const char* empty : {"NULL", "''"}) {
        SCOPED_TRACE(empty);
        Exec(std::string("UPDATE RBITEM SET Modified = 46000, Template = ") +
             (testing::SystemOf(GetParam()) == testing::Engine::PostgreSQL && std::string(empty) == "''"
                  ? "''::bytea"
                  : empty));
        r = RunVuzazuz({"export", "--db", db->Url(), "--item", "1", "--out", dir.File("out")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("report 1 \"R\" has no template"), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StoredValuesTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz

namespace vuzazuz {
namespace {

// libpq keyword pairs, bare or after "postgres:", reach the server for every command.
TEST_F(TransferCommandsTest, KeywordPairsReachTheServer) {
    if (testing::ServerMissing(testing::Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(testing::Engine::PostgreSQL);
    }
    testing::TestDatabase pg(testing::Engine::PostgreSQL);
    Populate(pg.Keywords(), {"Shared#Report"});
    for (const std::string& db : {pg.Keywords(), "postgres:" + pg.Keywords()}) {
        const auto r = RunVuzazuz({"ls", "--db", db});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Shared"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(pg.Keywords()));
}

// However a password is given, no message shows it, libpq's included, and none ends up in the
// name of a file.
TEST_F(TransferCommandsTest, NoMessageShowsTheDatabasePassword) {
    const std::string samples = dir.File("samples");
    fs::create_directories(samples);
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> environment;
    } cases[] = {
        {{"ls", "--db", "postgresql://bob:S3cretPW@[x"}, {}},
        {{"ls"}, {"VUZAZUZ_DB=postgresql://bob:S3cretPW@[x"}},
        {{"ls", "--db", "postgresql://bob:S3cret%zzPW@127.0.0.1:1/x"}, {}},
        {{"init", "--db", "host=127.0.0.1 port=1 password=S3cretPW dbname=x connect_timeout=5"}, {}},
        {{"import", "--db", "host=127.0.0.1 port=1 password='S3cret PW' dbname=x", "--dir", samples}, {}},
        {{"init", "--db", "host=nowhere.invalid user=bob password=S3cretPW dbname"}, {}},
        {{"init", "--db", "mysql://bob:S3cretPW@h/x"}, {}},
        // Unquoted in a shell, the pairs after the first become arguments of their own.
        {{"ls", "--db", "host=127.0.0.1", "password=S3cretPW"}, {}},
    };
    for (const auto& c : cases) {
        const auto r = RunVuzazuz(c.args, {}, c.environment);
        const std::string shown = r.out + r.err;
        EXPECT_NE(r.status, 0) << shown;
        EXPECT_NE(r.err.find("vuzazuz: "), std::string::npos) << shown;
        EXPECT_EQ(shown.find("S3cret"), std::string::npos) << shown;
        for (const std::string& arg : c.args) {
            EXPECT_FALSE(arg.find("S3cret") != std::string::npos && fs::exists(arg)) << arg;
        }
    }
}

}  // namespace
}  // namespace vuzazuz
