/*
 * Drives a counted loop of steps, raising progress before each one and checking for Stop once it
 * has finished.
 */
#include "transfer/FolderRun.h"

namespace vuzazuz {

bool TFolderRun::Run(std::size_t count, const std::function<bool(std::size_t)>& step) {
    bool result = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (counting_ == TProgressCounting::Current) {
            position_ = static_cast<std::int32_t>(i) + 1;
        }
        if (onProgress_) {
            onProgress_(position_, total_);
        }
        // Starting from 0, three steps report 0, 1 and 2 and leave 3, from which the next run on
        // the same counter goes on.
        if (counting_ == TProgressCounting::DoneBefore) {
            ++position_;
        }
        if (window_ != nullptr) {
            window_->UpdateLabel();
        }
        result = step(i);
        if (window_ != nullptr) {
            window_->UpdateProgress();
        }
        // Stop leaves the result alone: a run stopped after a successful step answers true, as
        // does a run of no steps.
        if (!result || Stopped()) {
            break;
        }
    }
    return result;
}

}  // namespace vuzazuz
