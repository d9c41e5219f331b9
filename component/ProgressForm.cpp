// The component's side of a progress run: open, size and close the progress window.
#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz {

bool TVuzazuz::ProgressWindowInUse() const {
    switch (progressRun_) {
        case TProgressRun::None:
            return ShowProgress;
        case TProgressRun::WithoutWindow:
            return false;
        case TProgressRun::WithWindow:
            return true;
    }
    return false;
}

TfrmRuzoruzIvovizev* TVuzazuz::ProgressWindow() const {
    return progressRun_ == TProgressRun::WithWindow ? ProgressForm : nullptr;
}

void TVuzazuz::InitializeProgressForm() {
    runFiles_.clear();
    if (!ShowProgress) {
        progressRun_ = TProgressRun::WithoutWindow;
        return;
    }
    if (ProgressForm == nullptr) {
        ProgressForm = vcl::CreateOwned<TfrmRuzoruzIvovizev>(this);
    }
    // From here on the run has a window for FinishProgressForm to close, also when showing fails.
    progressRun_ = TProgressRun::WithWindow;
    ProgressForm->FormStyle = vcl::TFormStyle::fsStayOnTop;
    ProgressForm->ProgressBar1->Min = 0;
    ProgressForm->ProgressBar1->Step = 1;
    ProgressForm->ProgressBar1->SetPosition(0);
    ProgressForm->Show();
    ProgressForm->Repaint();
}

void TVuzazuz::InitializeProgressData(std::int32_t total) {
    // A window is there once a run was opened with ShowProgress on; without one there is nothing to size.
    if (!ProgressWindowInUse() || ProgressForm == nullptr) {
        return;
    }
    ProgressTotal = total;
    ProgressPosition = 0;
    ProgressForm->ProgressBar1->Max = total;
    ProgressForm->lblTotal->Caption = rtl::IntToStr(total);
    ProgressForm->lblCurrent->SetVisible(true);
    ProgressForm->lblMinus->SetVisible(true);
    ProgressForm->lblTotal->SetVisible(true);
    ProgressForm->Repaint();
}

void TVuzazuz::FinishProgressForm() {
    const bool close = ProgressWindowInUse() && ProgressForm != nullptr;
    progressRun_ = TProgressRun::None;
    runFiles_.clear();
    if (close) {
        ProgressForm->Close();
    }
}

}  // namespace vuzazuz
