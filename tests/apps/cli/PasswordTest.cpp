// The database's password: asked for on the terminal where the server wants one (or with -W), and
// how the command line ends where there is no terminal to ask on. The program runs on a
// pseudo-terminal of its own where it has one, against the test server, which asks for passwords.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

using testing::ProcessResult;
using testing::RunVuzazuz;

// Runs vuzazuz with a terminal: answer is typed once the program shows a prompt ending in ": ".
// Standard output and error both go to the terminal, and so into out.
ProcessResult RunOnTerminal(const std::vector<std::string>& args, const std::string& answer,
                            const std::vector<std::string>& environment) {
    std::vector<std::string> argv{std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        for (const std::string& kv : environment) {
            const std::size_t eq = kv.find('=');
            if (eq == std::string::npos) {
                ::unsetenv(kv.c_str());
            } else {
                ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
            }
        }
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ProcessResult r;
    bool answered = false;
    for (int waited = 0; waited < 300;) {
        pollfd fd{terminal, POLLIN, 0};
        if (::poll(&fd, 1, 100) == 0) {
            ++waited;
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(terminal, buf, sizeof buf);
        if (n <= 0) {
            break;  // EIO: the program closed the terminal's other side
        }
        r.out.append(buf, static_cast<std::size_t>(n));
        if (!answered && r.out.find(": ") != std::string::npos &&
            r.out.find("Password for") != std::string::npos) {
            const std::string line = answer + "\n";
            EXPECT_EQ(::write(terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            answered = true;
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The URL without its user's password.
std::string WithoutPassword(const std::string& url) {
    const std::size_t user = url.find("://") + 3;
    const std::size_t colon = url.find(':', user);
    const std::size_t at = url.find('@', user);
    return url.substr(0, colon) + url.substr(at);
}

class PasswordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(testing::Engine::PostgreSQL)) {
            GTEST_SKIP() << testing::NoServerMessage(testing::Engine::PostgreSQL);
        }
        database = std::make_unique<testing::TestDatabase>(testing::Engine::PostgreSQL);
        const ProcessResult init = RunVuzazuz({"init", "--db", database->Url()}, {}, env);
        ASSERT_EQ(init.status, 0) << init.err;
        password = testing::PostgresUrl().substr(testing::PostgresUrl().find(':', 13) + 1);
        password = password.substr(0, password.find('@'));
    }
    std::unique_ptr<testing::TestDatabase> database;
    std::string password;
    // No password from elsewhere: libpq's file and variable, the configuration file.
    std::vector<std::string> env{"PGPASSFILE=/nonexistent", "PGPASSWORD", "VUZAZUZ_CONFIG=", "VUZAZUZ_DB"};
};

TEST_F(PasswordTest, TheServersQuestionIsPutOnTheTerminal) {
    const std::string url = WithoutPassword(database->Url());
    const ProcessResult r = RunOnTerminal({"ls", "--db", url}, password, env);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Password for " + url + ": "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(password), std::string::npos) << "the password was echoed: " << r.out;
    // Keyword pairs take it as well.
    std::string pairs = database->Keywords();
    pairs.replace(pairs.find(" password=" + password), 10 + password.size(), "");
    const ProcessResult keywords = RunOnTerminal({"ls", "--db", pairs}, password, env);
    EXPECT_EQ(keywords.status, 0) << keywords.out;
    // A wrong answer is the server's error, without what was typed.
    const ProcessResult wrong = RunOnTerminal({"ls", "--db", url}, "not-it", env);
    EXPECT_EQ(wrong.status, 3) << wrong.out;
    EXPECT_NE(wrong.out.find("password authentication failed"), std::string::npos) << wrong.out;
    EXPECT_EQ(wrong.out.find("not-it"), std::string::npos) << wrong.out;
}

// An ODBC data source's server is asked the same way: the answer goes in as its PWD pair.
TEST_F(PasswordTest, ADataSourcesServerIsAskedTheSame) {
    for (const testing::Engine engine : {testing::Engine::OdbcPostgreSQL, testing::Engine::OdbcMariaDB}) {
        if (testing::ServerMissing(engine)) {
            ADD_FAILURE() << testing::NoServerMessage(engine);
            continue;
        }
        const testing::TestDatabase source(engine);
        ASSERT_EQ(RunVuzazuz({"init", "--db", source.Url()}, {}, env).status, 0);
        const std::string& url = source.Url();
        const std::size_t pwd = url.find(";PWD=");
        ASSERT_NE(pwd, std::string::npos) << url;
        const std::string sourcePassword = url.substr(pwd + 5, url.find(';', pwd + 5) - pwd - 5);
        const std::string without =
            url.substr(0, pwd) + url.substr(std::min(url.find(';', pwd + 5), url.size()));
        const ProcessResult r = RunOnTerminal({"ls", "--db", without}, sourcePassword, env);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Password for " + without + ": "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(sourcePassword), std::string::npos) << "the password was echoed: " << r.out;
        const ProcessResult none = RunVuzazuz({"ls", "--db", without}, {}, env);
        EXPECT_EQ(none.status, 3) << none.err;
        EXPECT_NE(none.err.find("give the password in the URL, or run vuzazuz on a terminal"),
                  std::string::npos)
            << none.err;
    }
}

TEST_F(PasswordTest, WithoutATerminalTheServersAnswerIsTheErrorAndSaysHowToGiveOne) {
    const ProcessResult r = RunVuzazuz({"ls", "--db", WithoutPassword(database->Url())}, {}, env);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("give the password in the URL, or run vuzazuz on a terminal"), std::string::npos)
        << r.err;
    const ProcessResult w = RunVuzazuz({"ls", "-W", "--db", database->Url()}, {}, env);
    EXPECT_EQ(w.status, 3) << w.err;
    EXPECT_NE(w.err.find("-W asks for the password on a terminal, and there is none"), std::string::npos)
        << w.err;
}

TEST_F(PasswordTest, DashWAsksBeforeConnectingAndItsAnswerWins) {
    // The URL's own password is right; the answer typed after -W is what the server gets.
    const ProcessResult wrong = RunOnTerminal({"-W", "ls", "--db", database->Url()}, "not-it", env);
    EXPECT_EQ(wrong.status, 3) << wrong.out;
    EXPECT_NE(wrong.out.find("password authentication failed"), std::string::npos) << wrong.out;
    const ProcessResult right = RunOnTerminal({"ls", "-W", "--db", database->Url()}, password, env);
    EXPECT_EQ(right.status, 0) << right.out;
    // A database file takes no password: -W asks nothing there.
    testing::TempDir dir;
    const std::string file = dir.File("explorer.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", file}, {}, env).status, 0);
    const ProcessResult sqlite = RunVuzazuz({"ls", "-W", "--db", file}, {}, env);
    EXPECT_EQ(sqlite.status, 0) << sqlite.err;
}

// A MariaDB server that refuses a login without a password is asked the same way, and -W's answer
// goes into the URL's user part; a Firebird file through the embedded engine takes none.
TEST(PasswordOfAServer, MariaDbIsAskedAndAFirebirdFileIsNot) {
    const std::vector<std::string> env{"VUZAZUZ_CONFIG=", "VUZAZUZ_DB"};
    if (testing::ServerMissing(testing::Engine::MariaDB)) {
        GTEST_SKIP() << testing::NoServerMessage(testing::Engine::MariaDB);
    }
    const testing::TestDatabase database(testing::Engine::MariaDB);
    ASSERT_EQ(RunVuzazuz({"init", "--db", database.Url()}, {}, env).status, 0);
    const std::string url = WithoutPassword(database.Url());
    const std::string password = "vuzazuz-test";
    ASSERT_NE(database.Url().find(":" + password + "@"), std::string::npos) << "the test server's user";
    const ProcessResult asked = RunOnTerminal({"ls", "--db", url}, password, env);
    EXPECT_EQ(asked.status, 0) << asked.out;
    EXPECT_NE(asked.out.find("Password for " + url + ": "), std::string::npos) << asked.out;
    EXPECT_EQ(asked.out.find(password), std::string::npos) << "the password was echoed: " << asked.out;
    const ProcessResult none = RunVuzazuz({"ls", "--db", url}, {}, env);
    EXPECT_EQ(none.status, 3) << none.err;
    EXPECT_NE(none.err.find("give the password in the URL, or run vuzazuz on a terminal"), std::string::npos)
        << none.err;
    const ProcessResult wrong = RunOnTerminal({"-W", "ls", "--db", database.Url()}, "not-it", env);
    EXPECT_EQ(wrong.status, 3) << wrong.out;
    EXPECT_NE(wrong.out.find("Access denied"), std::string::npos) << wrong.out;
    EXPECT_EQ(wrong.out.find("not-it"), std::string::npos) << wrong.out;

    testing::TempDir dir;
    const std::string file = "firebird:" + dir.File("explorer.fdb");
    ASSERT_EQ(RunVuzazuz({"init", "--db", file}, {}, env).status, 0);
    const ProcessResult local = RunVuzazuz({"ls", "-W", "--db", file}, {}, env);
    EXPECT_EQ(local.status, 0) << local.err;
}

}  // namespace
}  // namespace vuzazuz
