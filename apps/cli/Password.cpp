#include "apps/cli/Password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace vuzazuz::cli {

namespace {

// The terminal while it does not echo, for the signal handler that gives the echo back.
int echoOffTerminal = -1;
termios echoOnState{};

void RestoreAndRaise(int signal) {
    if (echoOffTerminal >= 0) {
        ::tcsetattr(echoOffTerminal, TCSADRAIN, &echoOnState);
        static const char kNewLine = '\n';
        (void)!::write(echoOffTerminal, &kNewLine, 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The terminal, opened for one question and closed after it.
class Terminal {
  public:
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    [[nodiscard]] int Fd() const { return fd_; }

  private:
    int fd_;
};

// No echo on the terminal while it lives; the echo comes back however the question ends, a signal
// that ends the program included.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) {
            fd_ = -1;
            return;
        }
        echoOnState = saved_;
        echoOffTerminal = fd_;
        for (const int s : kSignals) {
            previous_[Index(s)] = std::signal(s, RestoreAndRaise);
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd_, TCSADRAIN, &quiet);
    }
    ~EchoOff() {
        if (fd_ < 0) {
            return;
        }
        ::tcsetattr(fd_, TCSADRAIN, &saved_);
        echoOffTerminal = -1;
        for (const int s : kSignals) {
            std::signal(s, previous_[Index(s)]);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static std::size_t Index(int signal) {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (kSignals[i] == signal) {
                return i;
            }
        }
        return 0;
    }
    int fd_;
    termios saved_{};
    std::array<void (*)(int), kSignals.size()> previous_{};
};

}  // namespace

bool CanAskPassword() {
    const Terminal terminal;
    return terminal.Fd() >= 0 && ::isatty(terminal.Fd()) != 0;
}

std::optional<std::string> AskPassword(const std::string& prompt) {
    const Terminal terminal;
    if (terminal.Fd() < 0 || ::isatty(terminal.Fd()) == 0) {
        return std::nullopt;
    }
    // The echo goes before the prompt shows: what is typed as soon as it does is not echoed.
    const EchoOff echoOff(terminal.Fd());
    if (::write(terminal.Fd(), prompt.data(), prompt.size()) < 0) {
        return std::nullopt;
    }
    std::string answer;
    for (char c = 0;;) {
        const ssize_t n = ::read(terminal.Fd(), &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The end of the terminal's input before a line: no answer, and nothing of it kept.
            std::fill(answer.begin(), answer.end(), '\0');
            return std::nullopt;
        }
        if (c == '\n') {
            return answer;
        }
        answer += c;
    }
}

}  // namespace vuzazuz::cli
