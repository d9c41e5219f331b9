// The terminal side of a folder run: a progress bar on stderr driven by OnProgress, and Ctrl-C (or
// a request to end: SIGTERM, SIGHUP) as the Stop button.
//
// ProgressBar draws "done/total, rate, time left" on one line of stderr while stderr is a terminal
// and the command is not quiet. InterruptAsStop installs, for its lifetime, handlers of SIGINT,
// SIGTERM and SIGHUP and a widgetset that turns such a signal into a click on the progress window's
// Stop button at the next message dispatch: the report in progress completes and no further one
// starts. The handlers that were there before come back when it ends. Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>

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
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
};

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
