// Replacing a whole file on real directories: with an unnamed temporary and with a named one (as on
// a file system without O_TMPFILE), long target names, targets that are links, FIFOs or devices,
// errors that name the target, a writer that dies half way (SIGKILL) or fails, leftovers of killed
// writers, and a directory its user may not write into.
#include "platform/rtl/SafeFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/rtl/Errors.h"
#include "support/Files.h"
#include "support/OrdinaryUser.h"
#include "support/TempDir.h"
#include "support/WriteTargets.h"

namespace rtl {
namespace {

namespace fs = std::filesystem;
using vuzazuz::testing::ReadBytes;
using vuzazuz::testing::WriteBytes;

enum class Temporary { Unnamed, Named };

class SafeFileTest : public ::testing::TestWithParam<Temporary> {
  protected:
    void SetUp() override {
        if (GetParam() == Temporary::Unnamed) {
            const int fd = ::open(dir_.Path().c_str(), O_TMPFILE | O_RDWR, 0600);
            if (fd < 0) {
                GTEST_SKIP() << "the test directory's file system has no O_TMPFILE";
            }
            ::close(fd);
        }
    }
    [[nodiscard]] TReplaceOptions Options() const {
        return {.NamedTemporary = GetParam() == Temporary::Named};
    }
    // The directory's entries, sorted.
    [[nodiscard]] std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.Path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs a write of 4000 bytes over target in a child whose file-size limit (100 bytes) stops it
    // half way; answers how the child ended (its exit code, or 128 + the signal).
    int WriteInAChildCutShort(const std::string& target, void (*onLimit)(int)) const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, onLimit);
            const rlimit limit{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                WriteFileReplacing(target, std::string(4000, 'n'), Options());
            } catch (const EWriteError& e) {
                const std::string message = e.Message();
                _exit(message.find(target) != std::string::npos && message.find(".vzz-") == std::string::npos
                          ? 3
                          : 4);
            } catch (...) {
                _exit(5);
            }
            _exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    vuzazuz::testing::TempDir dir_;
};

TEST_P(SafeFileTest, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions) {
    const std::string fresh = dir_.File("fresh.vav");
    const mode_t mask = ::umask(022);
    WriteFileReplacing(fresh, "new file", Options());
    ::umask(mask);
    EXPECT_EQ(ReadBytes(fresh), "new file");
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));

    const std::string old = dir_.File("old.vav");
    WriteBytes(old, std::string(5000, 'o'));
    fs::permissions(old, fs::perms(0640));
    WriteFileReplacing(old, "shorter", Options());
    EXPECT_EQ(ReadBytes(old), "shorter");
    EXPECT_EQ(fs::status(old).permissions(), fs::perms(0640));
    WriteFileReplacing(old, "", Options());
    EXPECT_EQ(ReadBytes(old), "");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"fresh.vav", "old.vav"}));
}

// The temporary's name is short, so that every name the file system takes for the target works,
// whether or not the target is there already.
TEST_P(SafeFileTest, TargetNamesUpToTheFileSystemsLimitWork) {
    for (const std::size_t length : {std::size_t{248}, std::size_t{254}, std::size_t{255}}) {
        const std::string name = std::string(length - 4, 'n') + ".vav";
        const std::string target = dir_.File(name);
        WriteFileReplacing(target, "first", Options());
        WriteFileReplacing(target, "second", Options());
        EXPECT_EQ(ReadBytes(target), "second") << length;
        EXPECT_EQ(Entries(), std::vector<std::string>{name}) << length;
        fs::remove(target);
    }
}

// What is replaced is the file that the target names: links stay links (the file at the end of
// the chain takes the bytes, or is made where the chain ends at nothing), and a FIFO or a device
// takes the bytes as they are written, staying what it is. No temporary is left beside any.
TEST_P(SafeFileTest, WritesTheFileThatTheTargetNames) {
    for (const vuzazuz::testing::TargetKind kind : vuzazuz::testing::AllTargetKinds()) {
        SCOPED_TRACE(vuzazuz::testing::TargetKindName(kind));
        const vuzazuz::testing::TempDir dir;
        vuzazuz::testing::WriteTarget target(kind, dir.Path(), "t.vav");
        if (!target.SkipReason().empty()) {
            std::cout << "[ SKIPPED  ] " << vuzazuz::testing::TargetKindName(kind) << ": "
                      << target.SkipReason() << '\n';
            continue;
        }
        WriteFileReplacing(target.Path(), "new bytes",
                           {.Sync = true, .NamedTemporary = GetParam() == Temporary::Named});
        EXPECT_EQ(target.Changed(), "");
        EXPECT_EQ(target.Written().value_or("new bytes"), "new bytes");
        for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
            EXPECT_FALSE(IsReplacingTemporaryName(e.path().filename().string())) << e.path();
        }
    }
}

// Targets that cannot take the bytes: a link chain that loops, a link to a directory, and a device
// that refuses them (the full device: ENOSPC). Each error names the target; the links and the node
// stay as they were.
TEST_P(SafeFileTest, TargetsThatCannotTakeTheBytesRaiseNamingThem) {
    const std::string loop = dir_.File("loop.vav");
    fs::create_symlink("loop2.vav", loop);
    fs::create_symlink("loop.vav", dir_.File("loop2.vav"));
    fs::create_directory(dir_.File("a directory"));
    const std::string toDirectory = dir_.File("to-directory.vav");
    fs::create_symlink("a directory", toDirectory);
    struct Case {
        const char* what;
        std::string target;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"a loop of links", loop, "Too many levels of symbolic links"},
        {"a link to a directory", toDirectory, "Is a directory"},
    };
    const std::string full = dir_.File("full.vav");
    if (::geteuid() == 0 && ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        cases.push_back({"the full device", full, "No space left on device"});
    } else {
        std::cout << "[ SKIPPED  ] the full device: device nodes can be made by root only\n";
    }
    for (const Case& c : cases) {
        try {
            WriteFileReplacing(c.target, "bytes", Options());
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("\"" + c.target + "\""), std::string::npos)
                << c.what << ": " << e.Message();
            EXPECT_NE(e.Message().find(c.reason), std::string::npos) << c.what << ": " << e.Message();
        }
    }
    EXPECT_EQ(fs::read_symlink(loop), "loop2.vav");
    EXPECT_EQ(fs::read_symlink(toDirectory), "a directory");
    EXPECT_TRUE(fs::is_empty(dir_.File("a directory")));
    if (cases.size() == 3) {
        struct stat st {};
        ASSERT_EQ(::lstat(full.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// A FIFO whose reader has gone: the write raises EWriteError (EPIPE) naming it, and the process
// lives on: SIGPIPE neither ends it nor stays pending.
TEST_P(SafeFileTest, AFifoWhoseReaderWentRaisesInsteadOfEndingTheProcess) {
    const std::string fifo = dir_.File("fifo.vav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The reader opens, then leaves once the writer is there (or gives up when none comes).
        ::alarm(10);
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        ::close(fd);
        _exit(0);
    }
    int code = 0;
    try {
        // More than the pipe holds: the writer is still writing when its reader has gone.
        WriteFileReplacing(fifo, std::string(1 << 20, 'x'), Options());
        code = 1;
    } catch (const EWriteError& e) {
        code = e.Message().find("\"" + fifo + "\"") != std::string::npos &&
                       e.Message().find("Broken pipe") != std::string::npos
                   ? 0
                   : 2;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(code, 0);
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// Whatever fails, the error names the target (never the temporary), the target is as it was and
// no temporary is left.
TEST_P(SafeFileTest, ErrorsNameTheTargetAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::string target;
        bool create;  // EFCreateError when true, EInOutError (taking the target's place) otherwise
    };
    fs::create_directory(dir_.File("a directory.vav"));
    const Case cases[] = {
        {"a missing directory", dir_.File("missing/t.vav"), true},
        {"a directory in the target's place", dir_.File("a directory.vav"), false},
        {"a name longer than the file system takes", dir_.File(std::string(252, 'n') + ".vav"), false},
    };
    for (const Case& c : cases) {
        try {
            WriteFileReplacing(c.target, "bytes", Options());
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Exception& e) {
            const bool create = dynamic_cast<const EFCreateError*>(&e) != nullptr;
            const bool place = dynamic_cast<const EInOutError*>(&e) != nullptr;
            EXPECT_TRUE(c.create ? create : place) << c.what << ": " << e.Message();
            EXPECT_NE(e.Message().find(c.target), std::string::npos) << c.what << ": " << e.Message();
            EXPECT_EQ(e.Message().find(".vzz-"), std::string::npos) << c.what << ": " << e.Message();
        }
        EXPECT_EQ(Entries(), std::vector<std::string>{"a directory.vav"}) << c.what;
    }
}

// A write that the file system refuses half way (the file-size limit, its signal ignored) raises
// EWriteError naming the target; the old file stays and nothing else is left.
TEST_P(SafeFileTest, AWriteCutShortLeavesTheOldFile) {
    const std::string target = dir_.File("t.vav");
    WriteBytes(target, "old");
    EXPECT_EQ(WriteInAChildCutShort(target, SIG_IGN), 3);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"t.vav"});
}

void KillYourself(int /*signal*/) {
    ::kill(::getpid(), SIGKILL);
}

// A writer killed half way (SIGKILL: nothing of its own runs) leaves the old file. An unnamed
// temporary goes with the process; a named one stays until the next write into the directory by
// another process, which removes it, and only it: not the temporary of a process that still runs,
// nor files of other names.
TEST_P(SafeFileTest, AWriterKilledHalfWayLeavesNoTemporaryForLong) {
    const std::string target = dir_.File("t.vav");
    WriteBytes(target, "old");
    ASSERT_EQ(WriteInAChildCutShort(target, KillYourself), 128 + SIGKILL);
    EXPECT_EQ(ReadBytes(target), "old");
    std::vector<std::string> left = Entries();
    std::erase(left, "t.vav");
    if (GetParam() == Temporary::Unnamed) {
        EXPECT_TRUE(left.empty()) << left.front();
        return;
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(IsReplacingTemporaryName(left[0])) << left[0];

    const std::string running = ".vzz-" + std::to_string(::getppid()) + "-Ab12Cd.tmp";
    const std::vector<std::string> others = {running, ".vzz-1-short.tmp", "notes.tmp", "u.vav"};
    for (const std::string& name : others) {
        WriteBytes(dir_.File(name), "keep");
    }
    EXPECT_FALSE(IsReplacingTemporaryName(".vzz-1-short.tmp"));
    WriteFileReplacing(dir_.File("next.vav"), "next", Options());
    std::vector<std::string> expected = others;
    expected.push_back("next.vav");
    expected.push_back("t.vav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeFileTest, ::testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const auto& info) {
                             return std::string(info.param == Temporary::Unnamed ? "Unnamed" : "Named");
                         });

// A directory its user may not write into, holding a file that user may write: replacing it fails
// (naming the file), unless writing in place is allowed; then the same file holds the new bytes.
TEST(SafeFile, InPlaceWhereTheDirectoryTakesNoNewFile) {
    vuzazuz::testing::TempDir dir;
    const std::string target = dir.File("t.rtm");
    WriteBytes(target, std::string(300, 'o'));
    vuzazuz::testing::GiveToOrdinaryUser(target);
    fs::permissions(target, fs::perms(0644));
    fs::permissions(dir.Path(), fs::perms(0555));
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const int code = vuzazuz::testing::RunAsOrdinaryUser([&] {
        try {
            WriteFileReplacing(target, "refused");
            return 1;
        } catch (const EFCreateError& e) {
            if (e.Message().find(target) == std::string::npos) {
                return 2;
            }
        }
        if (ReadBytes(target) != std::string(300, 'o')) {
            return 3;
        }
        WriteFileReplacing(target, "in place", {.InPlaceWhenDirectoryRefuses = true, .Sync = true});
        return ReadBytes(target) == "in place" ? 0 : 4;
    });
    fs::permissions(dir.Path(), fs::perms(0755));
    EXPECT_EQ(code, 0);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(target), "in place");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace rtl
