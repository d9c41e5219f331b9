// TFolderRun: the loop of a folder export or import, one report (or file) at a time, with its
// progress.
//
// Before each report the run raises the progress event and shows the report's number on the progress
// window; then it runs the per-report step; after it the window advances its bar (and dispatches the
// pending messages, which is where a click on Stop takes effect). The run ends after the first step
// that fails and after the step during which Stop was pressed. The counters are the caller's (the
// component's ProgressPosition and ProgressTotal, which its hosts read while the run goes on); the
// run keeps references to them and to the event, and refers to the window without owning it. What
// the event, the window and the step raise passes through unchanged, and the run stops there.
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vuzazuz {

// What a run shows its progress on: the progress window of the run.
class IFolderRunWindow {
  public:
    // Shows the number of the report that is about to be moved.
    virtual void UpdateLabel() = 0;
    // Advances the bar after a report, or closes the window once Stop was pressed; dispatches messages.
    virtual void UpdateProgress() = 0;
    // True once the user has pressed Stop.
    [[nodiscard]] virtual bool StopPressed() const = 0;

  protected:
    ~IFolderRunWindow() = default;
};

using TFolderRunEvent = std::function<void(std::int32_t CurrPos, std::int32_t Total)>;

// What the progress event is given as the position: an export counts the reports done before the one
// it is at (0 for the first, and on across the folders of one run); an import the number of the file
// it is at (1 for the first).
enum class TProgressCounting { DoneBefore, Current };

class TFolderRun {
  public:
    // window: none for a run without the progress window.
    TFolderRun(const TFolderRunEvent& onProgress, IFolderRunWindow* window, std::int32_t& position,
               const std::int32_t& total, TProgressCounting counting)
        : onProgress_(onProgress), window_(window), position_(position), total_(total), counting_(counting) {}

    // Runs step(0) .. step(count - 1) as long as each succeeds and Stop is not pressed; answers the
    // result of the last step run.
    [[nodiscard]] bool Run(std::size_t count, const std::function<bool(std::size_t)>& step);
    // True once the user has pressed Stop on the run's window.
    [[nodiscard]] bool Stopped() const { return window_ != nullptr && window_->StopPressed(); }

  private:
    const TFolderRunEvent& onProgress_;
    IFolderRunWindow* window_;
    std::int32_t& position_;
    const std::int32_t& total_;
    TProgressCounting counting_;
};

}  // namespace vuzazuz
