// The terminal side of a folder run: a progress bar on stderr driven by OnProgress, and Ctrl-C as
// the Stop button.
//
// ProgressBar draws "done/total, rate, time left" on one line of stderr while stderr is a terminal
// and the command is not quiet. InterruptAsStop installs, for its lifetime, a SIGINT handler and a
// widgetset that turns a Ctrl-C into a click on the progress window's Stop button at the next
// message dispatch: the report in progress completes and no further one starts. Main thread only.
#pragma once

#include <chrono>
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

class InterruptAsStop {
  public:
    explicit InterruptAsStop(TVuzazuz& component);
    ~InterruptAsStop();
    InterruptAsStop(const InterruptAsStop&) = delete;
    InterruptAsStop& operator=(const InterruptAsStop&) = delete;
    [[nodiscard]] bool Interrupted() const;

  private:
    std::unique_ptr<vcl::Widgetset> previous_;
};

}  // namespace vuzazuz::cli
