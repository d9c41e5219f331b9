// TfrmRuzoruzIvovizev: the progress window of folder runs (unit RuzoruzIvovizev).
//
// A small stay-on-top window, centred on the screen, with a bar, "done - total" labels and a Stop
// button. The component creates it on the first run with ShowProgress on, owns it, keeps it hidden
// between runs and releases it with itself; its controls are owned by the window. `Running` is
// true from the moment the window is shown until the user presses Stop; a click on Stop takes
// effect only while messages are dispatched (UpdateProgress dispatches them after each report).
// The window is what a folder run (TFolderRun) shows its progress on. Raises nothing of its own;
// handlers run through the message queue. User-interface thread only.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "transfer/FolderRun.h"

namespace vuzazuz {

class TfrmRuzoruzIvovizev : public vcl::TForm, public IFolderRunWindow {
  public:
    explicit TfrmRuzoruzIvovizev(vcl::TComponent* owner);

    void FormShow(vcl::TComponent* sender);
    void btnStopClick(vcl::TComponent* sender);
    // lblCurrent shows the bar's position, and the window is repainted at once.
    void UpdateLabel() override;
    // Advances the bar (never past its maximum) while running, closes the window once stopped;
    // then dispatches the pending messages.
    void UpdateProgress() override;
    // The run's view of Stop: true once Running went false.
    [[nodiscard]] bool StopPressed() const override { return !Running; }
    // Closes the window; it stays for later runs.
    void FinishProgress();

    // Owned by the window.
    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TButton* btnStop = nullptr;
    vcl::TLabel* lblCurrent = nullptr;
    vcl::TLabel* lblMinus = nullptr;
    vcl::TLabel* lblTotal = nullptr;
    bool Running = false;
};

}  // namespace vuzazuz
