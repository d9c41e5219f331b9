/*
 * Builds the progress window in code and links a running job to its Stop button through one flag,
 * Running. Showing the window sets the flag, Stop clears it, and the next UpdateProgress sees the
 * change and closes the window. The bar's position is the only count kept here: UpdateProgress
 * advances it and UpdateLabel prints it. The component sets the bar's range and reveals the labels
 * once the total is known.
 */
#include "component/RuzoruzIvovizev.h"

#include "platform/rtl/SysUtils.h"

namespace vuzazuz {

namespace {

// The three labels share one row and start hidden. AutoSize is off, so a longer number does not
// move its neighbours.
vcl::TLabel* MakeLabel(vcl::TForm* form, const char* name, int left, int width, vcl::TAlignment alignment,
                       const char* caption) {
    auto* label = vcl::CreateOwned<vcl::TLabel>(form);
    label->Name = name;
    label->SetParent(form);
    label->SetBounds(left, 51, width, 13);
    label->Alignment = alignment;
    label->AutoSize = false;
    label->Caption = caption;
    label->SetVisible(false);
    return label;
}

}  // namespace

TfrmRuzoruzIvovizev::TfrmRuzoruzIvovizev(vcl::TComponent* owner) : vcl::TForm(owner) {
    Name = "frmRuzoruzIvovizev";
    SetBounds(445, 422, 313, 145);
    Caption = "Exchange progress...";
    BorderIcons = {};
    HorzScrollBar.Visible = false;
    VertScrollBar.Visible = false;
    Color = vcl::clBtnFace;
    Font.SetName("MS Sans Serif");
    Font.SetHeight(-11);
    Font.SetColor(vcl::clWindowText);
    Font.SetCharset(vcl::DEFAULT_CHARSET);
    FormStyle = vcl::TFormStyle::fsStayOnTop;
    Position = vcl::TPosition::poScreenCenter;

    ProgressBar1 = vcl::CreateOwned<vcl::TProgressBar>(this);
    ProgressBar1->Name = "ProgressBar1";
    ProgressBar1->SetParent(this);
    ProgressBar1->SetBounds(8, 16, 289, 17);
    ProgressBar1->TabOrder = 0;

    btnStop = vcl::CreateOwned<vcl::TButton>(this);
    btnStop->Name = "btnStop";
    btnStop->SetParent(this);
    btnStop->SetBounds(115, 75, 75, 25);
    btnStop->Caption = "Stop!";
    btnStop->TabOrder = 1;
    btnStop->OnClick = [this](vcl::TComponent* sender) { btnStopClick(sender); };

    // The labels span 112 to 142, 144 to 159 and 162 to 192. Right and left alignment keep the two
    // numbers close to the dash, as in "7 - 40".
    lblCurrent = MakeLabel(this, "lblCurrent", 112, 30, vcl::TAlignment::taRightJustify, "1");
    lblMinus = MakeLabel(this, "lblMinus", 144, 15, vcl::TAlignment::taCenter, "-");
    lblTotal = MakeLabel(this, "lblTotal", 162, 30, vcl::TAlignment::taLeftJustify, "...");

    ActiveControl = ProgressBar1;
    OnShow = [this](vcl::TComponent* sender) { FormShow(sender); };
    DoCreate();
}

// Runs at each showing, so a Stop from an earlier run does not end the next one.
void TfrmRuzoruzIvovizev::FormShow(vcl::TComponent* /*sender*/) {
    Running = true;
}

void TfrmRuzoruzIvovizev::btnStopClick(vcl::TComponent* /*sender*/) {
    Running = false;
    vcl::Application().ProcessMessages();
}

void TfrmRuzoruzIvovizev::UpdateLabel() {
    lblCurrent->Caption = rtl::IntToStr(ProgressBar1->Position());
    Repaint();
}

// With a maximum of 3, the fourth call leaves the bar at 3. Messages are dispatched last, so a
// click handled there takes effect on the next call. Other handlers may run during that dispatch
// too.
void TfrmRuzoruzIvovizev::UpdateProgress() {
    if (Running) {
        if (ProgressBar1->Position() < ProgressBar1->Max) {
            ProgressBar1->StepIt();
        }
    } else {
        FinishProgress();
    }
    vcl::Application().ProcessMessages();
}

void TfrmRuzoruzIvovizev::FinishProgress() {
    Close();
}

}  // namespace vuzazuz
