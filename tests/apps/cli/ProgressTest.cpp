// The progress bar as a terminal gets it: vuzazuz runs with standard error on a pseudo-terminal,
// exporting 1,200 quick reports. The bar is drawn at most 10 times a second, takes no escape
// sequence on a terminal that takes none (TERM=dumb), and writes its numbers as the locale does:
// ungrouped under LC_ALL=C, grouped with the locale's own separator where it groups them.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

extern char** environ;

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::RunVuzazuz;

constexpr int kReports = 1200;

struct TerminalRun {
    int status = -1;
    std::string output;  // what the terminal got, standard output and standard error together
    double seconds = 0;  // from start to end, as the test saw it
};

// Runs vuzazuz with its standard streams on a new pseudo-terminal; environment entries NAME=VALUE
// replace those of the test's own.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& set) { return set.starts_with(name + "="); })) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), environment.begin(), environment.end());
    const std::string program = std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    TerminalRun run;
    const auto start = std::chrono::steady_clock::now();
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0) {
            run.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO: the child has closed the terminal's other side
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// How many times the bar was drawn: each drawing starts the line again with "\r[".
std::size_t Drawings(const std::string& output) {
    std::size_t count = 0;
    for (std::size_t at = output.find("\r["); at != std::string::npos; at = output.find("\r[", at + 2)) {
        ++count;
    }
    return count;
}

class ProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.File("explorer.db");
        ASSERT_EQ(RunVuzazuz({"init", "--db", db}).status, 0);
        testing::WriteBytes(dir.File("t.txt"), "object R: TppReport\r\nend\r\n");
        ASSERT_EQ(
            RunVuzazuz({"pack", dir.File("#R0.vav"), "--name", "R", "--template", dir.File("t.txt")}).status,
            0);
        ASSERT_EQ(RunVuzazuz({"import", "--db", db, dir.File("#R0.vav")}).status, 0);
        ado::TADOConnection(db).Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kReports - 1) +
            ") INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) "
            "SELECT FolderId, 'R' || i, Size, ItemType, Modified, Deleted, Template FROM RBITEM, n");
    }
    TerminalRun Export(const std::vector<std::string>& environment) {
        const std::string out = dir.File("out" + std::to_string(++runs));
        return RunOnTerminal({"export", "--db", db, "--folder", "0", "--out", out}, environment);
    }
    testing::TempDir dir;
    std::string db;
    int runs = 0;
};

TEST_F(ProgressTest, AtMostTenDrawingsASecondWithoutEscapesOnADumbTerminal) {
    const TerminalRun run = Export({"TERM=dumb", "LC_ALL=C"});
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(run.output.find("exported 1,200 reports"), std::string::npos) << run.output;
    const std::size_t drawn = Drawings(run.output);
    EXPECT_GE(drawn, 1U) << run.output;
    EXPECT_LE(drawn, static_cast<std::size_t>(run.seconds * 10) + 1) << run.seconds << " s";
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("/1200 "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("/1,200"), std::string::npos) << run.output;

    // A terminal that takes them has its line erased with one.
    const TerminalRun xterm = Export({"TERM=xterm", "LC_ALL=C"});
    ASSERT_EQ(xterm.status, 0) << xterm.output;
    EXPECT_NE(xterm.output.find("\r\x1b[K"), std::string::npos) << xterm.output;
}

// A locale made for the test (German: "." between groups of three), where the system can make one.
TEST_F(ProgressTest, NumbersAreGroupedAsTheLocaleGroupsThem) {
    const std::string locales = dir.File("locales");
    fs::create_directories(locales);
    const auto made = testing::RunProcess({"/bin/sh", "-c",
                                           "command -v localedef >/dev/null && localedef -i de_DE -f UTF-8 "
                                           "\"$0/de_DE.UTF-8\" >/dev/null 2>&1",
                                           locales});
    if (made.status != 0 || !fs::exists(locales + "/de_DE.UTF-8")) {
        GTEST_SKIP() << "localedef cannot make the locale de_DE.UTF-8 here";
    }
    const TerminalRun run = Export({"TERM=dumb", "LC_ALL=de_DE.UTF-8", "LOCPATH=" + locales});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("/1.200 "), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vuzazuz
