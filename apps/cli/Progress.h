// The terminal side of a folder run: a progress bar on stderr driven by OnProgress, and Ctrl-C (or
// a request to end: SIGTERM, SIGHUP) as the Stop button.
//
// ProgressBar draws "done/total, rate, time left" on one line of stderr while stderr is a terminal
// and the command is not quiet, at most 10 times a second however fast reports go. Its numbers
// are written as the locale writes numbers (digits grouped where LC_NUMERIC groups them, none in
// the C locale); on a terminal that takes no escape sequences (TERM dumb or unset) it clears its
// line with blanks. InterruptAsStop installs, for its lifetime, handlers of SIGINT,
// SIGTERM and SIGHUP and a widgetset that turns such a signal into a click on the progress window's
// Stop button at the next message dispatch: the report in progress completes and no further one
// starts. The handlers that were there before come back when it ends. Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vcl {
class Widgetset;
}

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::cli {

class ProgressBar {
  public:
    explicit ProgressBar(bool enabled);
    ~ProgressBar();
    // done of total reports handled so far.
    void Update(std::int32_t done, std::int32_t total);
    // Clears the bar's line.
    void Finish();

  private:
    bool enabled_;
    bool plainTerminal_;          // takes no escape sequences
    std::size_t drawnWidth_ = 0;  // of the line drawn, 0 when none is
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> lastDraw_;
};

// number with its digits grouped as the locale groups them (LC_NUMERIC's thousands separator and
// grouping): "12,345", "12.345", or "12345" where the locale groups none.
[[nodiscard]] std::string LocaleGrouped(std::int64_t number);

// The signals that stop a run as the Stop button does.
inline constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};

class InterruptAsStop {
  public:
    explicit InterruptAsStop(TVuzazuz& component);
    ~InterruptAsStop();
    InterruptAsStop(const InterruptAsStop&) = delete;
    InterruptAsStop& operator=(const InterruptAsStop&) = delete;
    [[nodiscard]] bool Interrupted() const;

  private:
    std::unique_ptr<vcl::Widgetset> previous_;
    std::array<struct sigaction, kStopSignals.size()> previousActions_{};
};

}  // namespace vuzazuz::cli
