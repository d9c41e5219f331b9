// Runs a test step in a child process as an ordinary user, whom permissions stop: the tests' own
// user, or, when the tests run as root, the unprivileged user 65534. A step answers an exit code
// (0 for success, a code of its own for each check that failed); the parent gets that code, or
// 128 + the signal that ended the child.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <system_error>

namespace vuzazuz::testing {

inline constexpr uid_t kOrdinaryUser = 65534;

// Gives a file or directory to the user that RunAsOrdinaryUser runs as (when root; otherwise the
// tests' user has it already); raises std::system_error when it cannot.
inline void GiveToOrdinaryUser(const std::string& path) {
    if (::geteuid() == 0) {
        if (::chown(path.c_str(), kOrdinaryUser, kOrdinaryUser) != 0) {
            throw std::system_error(errno, std::generic_category(), "chown " + path);
        }
    }
}

inline int RunAsOrdinaryUser(const std::function<int()>& step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0)) {
            ::_exit(125);
        }
        int code = 126;
        try {
            code = step();
        } catch (...) {
            code = 127;
        }
        ::_exit(code);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vuzazuz::testing
