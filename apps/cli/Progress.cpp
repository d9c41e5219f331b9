/*
 * Draws a run's progress on one stderr line and turns stop signals into a click on the Stop
 * button. The signal handler just sets a flag shared by the whole process; InterruptibleWidgetset
 * reads it at the next message dispatch and posts the click from ordinary code. InterruptAsStop
 * puts handlers and widgetset in place together and undoes both in its destructor.
 */
#include "apps/cli/Progress.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"

namespace vuzazuz::cli {

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted.store(true);
}

// Headless, but a Ctrl-C becomes a click on Stop the next time messages are dispatched.
class InterruptibleWidgetset : public vcl::HeadlessWidgetset {
  public:
    explicit InterruptibleWidgetset(TVuzazuz& component) : component_(component) {}
    void ProcessEvents() override {
        TfrmRuzoruzIvovizev* form = component_.ProgressForm;
        // A signal that comes before the form is running stays in the flag for a later dispatch;
        // clicked_ limits it to one click.
        if (interrupted.load() && !clicked_ && form != nullptr && form->Running) {
            clicked_ = true;
            vcl::PostClick(*form->btnStop);
        }
    }

  private:
    TVuzazuz& component_;
    bool clicked_ = false;
};

}  // namespace

ProgressBar::ProgressBar(bool enabled)
    : enabled_(enabled && ::isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    Finish();
}

void ProgressBar::Update(std::int32_t done, std::int32_t total) {
    if (!enabled_ || total <= 0) {
        return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    const int width = 30;
    // Rounded down: 7 of 20 gives 10.5, so 10 of the 30 cells are filled.
    const int filled = static_cast<int>(static_cast<double>(width) * done / total);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) {
        bar[i] = i < filled ? '#' : '-';
    }
    bar[width] = '\0';
    // At 20 of 50 after 10 seconds the rate is 2/s, so 15 seconds are left, shown as 0:15; -1
    // means no rate yet.
    const int left = rate > 0 ? static_cast<int>((total - done) / rate) : -1;
    if (left >= 0) {
        std::fprintf(stderr, "\r[%s] %d/%d  %.1f/s  %d:%02d left ", bar, done, total, rate, left / 60,
                     left % 60);
    } else {
        std::fprintf(stderr, "\r[%s] %d/%d ", bar, done, total);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (drawn_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn_ = false;
    }
}

InterruptAsStop::InterruptAsStop(TVuzazuz& component)
    : previous_(vcl::SetWidgetset(std::make_unique<InterruptibleWidgetset>(component))) {
    // Cleared before the handlers go in, so that a signal from an earlier run cannot stop this
    // one.
    interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // System calls that a signal interrupts are restarted where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i], &action, &previousActions_[i]);
    }
}

InterruptAsStop::~InterruptAsStop() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i], &previousActions_[i], nullptr);
    }
    vcl::SetWidgetset(std::move(previous_));
}

bool InterruptAsStop::Interrupted() const {
    return interrupted.load();
}

}  // namespace vuzazuz::cli
