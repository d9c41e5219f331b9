#include "support/RunProcess.h"

#include <pthread.h>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vuzazuz::testing {

namespace {

// A child that exits before it has read all its input closes the pipe: the write fails with EPIPE,
// and the SIGPIPE that it raises is taken here instead of ending the test program.
ssize_t WriteInput(int fd, const char* data, std::size_t size) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t w = write(fd, data, size);
    if (w < 0 && errno == EPIPE) {
        const timespec now{};
        (void)sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return w;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& environment, Output output) {
    int inPipe[2];
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec: a program started at the same time from another thread must not inherit
    // this one's pipes (its end of file would wait for both).
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // No reader from the start: the first write to standard output meets none.
    bool outOpen = true;
    if (output == Output::ReaderGone) {
        close(outPipe[0]);
        outOpen = false;
    }
    // Made before the fork: between fork and exec the child only calls what is safe there.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // A session of its own, without the tests' terminal: a program that would ask on the terminal
        // (a password) finds none, as under CI.
        setsid();
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[1], errPipe[0], errPipe[1]}) {
            close(fd);
        }
        if (outOpen) {
            close(outPipe[0]);
        }
        for (const auto& kv : environment) {
            const auto eq = kv.find('=');
            if (eq == std::string::npos) {
                unsetenv(kv.c_str());
            } else {
                setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult r;
    std::size_t written = 0;
    int inFd = inPipe[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool errOpen = true;
    char buf[65536];
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) {
            fds[n++] = {outPipe[0], POLLIN, 0};
        }
        if (errOpen) {
            fds[n++] = {errPipe[0], POLLIN, 0};
        }
        if (inFd >= 0) {
            fds[n++] = {inFd, POLLOUT, 0};
        }
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                const ssize_t w = WriteInput(inFd, input.data() + written, input.size() - written);
                if (w > 0) {
                    written += static_cast<std::size_t>(w);
                }
                if (w < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                if (fds[i].fd == outPipe[0]) {
                    outOpen = false;
                } else {
                    errOpen = false;
                }
                continue;
            }
            (fds[i].fd == outPipe[0] ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
        }
    }
    if (inFd >= 0) {
        close(inFd);
    }
    if (output == Output::Collected) {
        close(outPipe[0]);
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

ProcessResult RunVuzazuz(const std::vector<std::string>& args, const std::string& input,
                         const std::vector<std::string>& environment, Output output) {
    std::vector<std::string> argv{std::string(VUZAZUZ_BINARY_DIR) + "/vuzazuz"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, input, environment, output);
}

}  // namespace vuzazuz::testing
