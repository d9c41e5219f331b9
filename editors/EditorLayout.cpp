#include "editors/EditorLayout.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace vuzazuz::editors {

void SetUpEditorForm(vcl::TForm& form, const char* name, int left, int top, int width, int height) {
    form.Name = name;
    form.Constraints.MinWidth = 800;
    form.Constraints.MinHeight = 600;
    form.SetBounds(left, top, width, height);
    form.BorderIcons = {vcl::TBorderIcon::biMinimize, vcl::TBorderIcon::biMaximize};
    form.Caption = " ";
    form.Color = vcl::clBtnFace;
    form.Font.SetName("MS Sans Serif");
    form.Font.SetHeight(-11);
    form.Font.SetColor(vcl::clWindowText);
    form.Font.SetCharset(vcl::DEFAULT_CHARSET);
    // The form's key handlers see a key before the focused control does, even while typing in the
    // memo.
    form.KeyPreview = true;
}

vcl::TPanel* MakeButtonPanel(vcl::TForm& form) {
    auto* panel = vcl::CreateOwned<vcl::TPanel>(&form);
    panel->Name = "Panel1";
    panel->SetParent(&form);
    panel->SetHeight(62);
    panel->SetAlign(vcl::TAlign::alBottom);
    panel->TabOrder = 0;
    return panel;
}

vcl::TMemo* MakeReportMemo(vcl::TForm& form, vcl::TColor color) {
    auto* memo = vcl::CreateOwned<vcl::TMemo>(&form);
    memo->Name = "MemoReport";
    memo->SetParent(&form);
    memo->SetAlign(vcl::TAlign::alClient);
    memo->Color = color;
    // Keeps the form's font from replacing the memo's own.
    memo->ParentFont = false;
    memo->Font.SetName("Courier New");
    memo->Font.SetHeight(-12);
    memo->Font.SetStyle(vcl::fsBold);
    memo->ScrollBars = vcl::TScrollStyle::ssVertical;
    memo->WordWrap = false;
    // The selection stays visible when focus moves to a button.
    memo->HideSelection = false;
    memo->TabOrder = 1;
    return memo;
}

vcl::TButton* MakeButton(vcl::TForm& form, vcl::TPanel& panel, const char* name, const char* caption,
                         int left, int tabOrder, vcl::TNotifyEvent onClick, vcl::TAnchors anchors) {
    auto* button = vcl::CreateOwned<vcl::TButton>(&form);
    button->Name = name;
    button->SetParent(&panel);
    // Relative to the panel: 13 + 39 = 52, leaving 10 of its height of 62 below the button.
    button->SetBounds(left, 13, 107, 39);
    button->SetAnchors(std::move(anchors));
    button->Caption = caption;
    button->TabOrder = tabOrder;
    button->OnClick = std::move(onClick);
    return button;
}

bool MayReplace(const std::string& path, const std::string& question) {
    if (!rtl::FileExists(path)) {
        return true;
    }
    const std::string text =
        "\"" + path + "\" already exists. " + (question.empty() ? "Do you want to replace it?" : question);
    return vcl::MessageDlg(text, vcl::TMsgDlgType::mtConfirmation,
                           {vcl::TMsgDlgBtn::mbYes, vcl::TMsgDlgBtn::mbNo}) == vcl::mrYes;
}

}  // namespace vuzazuz::editors
