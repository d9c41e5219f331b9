// The component's side of a progress run: open, size and close the progress window.
#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz {

void TVuzazuz::InitializeProgressForm() {
    if (!ShowProgress) {
        return;
    }
    if (ProgressForm == nullptr) {
        ProgressForm = vcl::CreateOwned<TfrmRuzoruzIvovizev>(this);
    }
    ProgressForm->FormStyle = vcl::TFormStyle::fsStayOnTop;
    ProgressForm->ProgressBar1->Min = 0;
    ProgressForm->ProgressBar1->Step = 1;
    ProgressForm->ProgressBar1->SetPosition(0);
    ProgressForm->Show();
    ProgressForm->Repaint();
}

void TVuzazuz::InitializeProgressData(std::int32_t total) {
    // A window is there once a run was opened with ShowProgress on; without one there is nothing to size.
    if (!ShowProgress || ProgressForm == nullptr) {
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
    if (!ShowProgress || ProgressForm == nullptr) {
        return;
    }
    ProgressForm->Close();
}

}  // namespace vuzazuz
