#include "apps/cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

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

namespace {

// At most this often; a run of thousands of quick reports would otherwise write megabytes.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// A terminal known to take the erase-line sequence: TERM is set and is not "dumb".
bool TakesEscapes() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

std::string LocaleGrouped(std::int64_t number) {
    const lconv* conventions = std::localeconv();
    const std::string separator = conventions->thousands_sep != nullptr ? conventions->thousands_sep : "";
    const char* grouping = conventions->grouping != nullptr ? conventions->grouping : "";
    const std::string digits = std::to_string(number < 0 ? -number : number);
    std::string grouped;
    std::size_t end = digits.size();
    // Each size of grouping counts from the right; the last repeats, CHAR_MAX (or none) ends it.
    for (const char* size = grouping; !separator.empty() && *size > 0 && *size != CHAR_MAX;) {
        const auto n = static_cast<std::size_t>(*size);
        if (end <= n) {
            break;
        }
        grouped.insert(0, separator + digits.substr(end - n, n));
        end -= n;
        if (size[1] != '\0') {
            ++size;
        }
    }
    return (number < 0 ? "-" : "") + digits.substr(0, end) + grouped;
}

ProgressBar::ProgressBar(bool enabled)
    : enabled_(enabled && ::isatty(STDERR_FILENO) != 0),
      plainTerminal_(!TakesEscapes()),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
    Finish();
}

void ProgressBar::Update(std::int32_t done, std::int32_t total) {
    if (!enabled_ || total <= 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (lastDraw_ && now - *lastDraw_ < kRedrawInterval) {
        return;
    }
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(static_cast<double>(kWidth) * done / total);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " +
                       LocaleGrouped(done) + "/" + LocaleGrouped(total) + " ";
    if (rate > 0) {
        const auto left = static_cast<std::int64_t>((total - done) / rate);
        char tail[64];
        // %.1f writes the rate with the locale's decimal point.
        std::snprintf(tail, sizeof tail, " %.1f/s  %s:%02d left ", rate, LocaleGrouped(left / 60).c_str(),
                      static_cast<int>(left % 60));
        line += tail;
    }
    // A shorter line than the one drawn before leaves none of it behind.
    const std::size_t width = line.size();
    if (width < drawnWidth_) {
        line.append(drawnWidth_ - width, ' ');
    }
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawnWidth_ = std::max(width, drawnWidth_);
}

void ProgressBar::Finish() {
    if (drawnWidth_ == 0) {
        return;
    }
    if (plainTerminal_) {
        std::fprintf(stderr, "\r%s\r", std::string(drawnWidth_, ' ').c_str());
    } else {
        std::fprintf(stderr, "\r\033[K");
    }
    std::fflush(stderr);
    drawnWidth_ = 0;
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
