/*
 * Shows a report's template text in a memo and writes it back through the host, or out to a file.
 * The text comes from TemplateText when the window is shown and again on Refresh, while updates go
 * to the host under ItemId. The memo's Modified flag ties the parts together: it puts the " *" in
 * the caption and decides whether closing or refreshing asks first. Saving to a file leaves that
 * flag alone, since the question is about the database.
 */
#include "editors/TemplateEditor.h"

#include "editors/EditorLayout.h"

#include <optional>
#include <string>

#include "editors/EditorHost.h"
#include "editors/MemoFile.h"
#include "editors/MemoTools.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace vuzazuz {

namespace {

// Shown when the update button or Ctrl+S fails; the next text, one dot shorter, is for a failed
// write after answering Yes to the question.
constexpr const char* kUpdateFailed = "Update failed....";
constexpr const char* kConfirmUpdateFailed = "Update failed...";
constexpr const char* kAskSave = "Template has been changed. Do you want to save to database?";
constexpr const char* kExported = "Report template exported to: ";

}  // namespace

TfrmTemplateEditor::~TfrmTemplateEditor() = default;

// Path separators and NUL become '_', so the report name stays a single file name: "a/b\c" gives
// "a_b_c.rtm".
std::string TemplateFileName(std::string_view reportName) {
    std::string name(reportName);
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            c = '_';
        }
    }
    return name + ".rtm";
}

TfrmTemplateEditor::TfrmTemplateEditor(vcl::TComponent* owner, IEditorHost& host)
    : vcl::TForm(owner), host_(host) {
    editors::SetUpEditorForm(*this, "frmTemplateEditor", 220, 214, 800, 600);
    Panel1 = editors::MakeButtonPanel(*this);
    MemoReport = editors::MakeReportMemo(*this, vcl::clInfoBk);

    btnUpdate = editors::MakeButton(*this, *Panel1, "btnUpdate", "Update to database", 8, 0,
                                    [this](vcl::TComponent* sender) { btnUpdateClick(sender); });
    btnSaveToFile = editors::MakeButton(*this, *Panel1, "btnSaveToFile", "Save to ascii file", 200, 1,
                                        [this](vcl::TComponent* sender) { btnSaveToFileClick(sender); });
    btnSaveToFile2 = editors::MakeButton(*this, *Panel1, "btnSaveToFile2", "Save to ascii file 2", 320, 4,
                                         [this](vcl::TComponent* sender) { btnSaveToFile2Click(sender); });
    btnReset = editors::MakeButton(*this, *Panel1, "btnReset", "Refresh", 512, 2,
                                   [this](vcl::TComponent* sender) { btnResetClick(sender); });
    btnClose = editors::MakeButton(*this, *Panel1, "btnClose", "Close", 680, 3,
                                   [this](vcl::TComponent* sender) { btnCloseClick(sender); });
    // Between "Save to ascii file 2" and "Refresh".
    tools_ = std::make_unique<editors::TMemoTools>(*this, *Panel1, *MemoReport, 430, 80,
                                                   [this] { btnUpdateClick(this); });
    // A second pointer to the label that TMemoTools made; the form owns it, so it must not be
    // deleted through either.
    lblCaret = tools_->lblCaret;
    MemoReport->OnChange = [this](vcl::TComponent* /*sender*/) { ShowCaption(); };

    AccessibleDescription = "Shows a report's template as text, to change it and write it back";
    MemoReport->AccessibleName = "Template";
    MemoReport->AccessibleDescription =
        "The report's template in its text form. Ctrl+S writes it to the database, Ctrl+F finds text, F3 "
        "finds it again, Ctrl+G goes to a line";
    btnUpdate->AccessibleDescription = "Writes the text into the report's template in the database (Ctrl+S)";
    btnSaveToFile->AccessibleDescription = "Saves the text as a report template file named after the report";
    btnSaveToFile2->AccessibleDescription = "Saves the text as a report template file where you choose";
    btnReset->AccessibleDescription = "Puts back the text as it was when the window opened";
    btnClose->AccessibleDescription = "Closes the window (Escape), asking first about changes not written";

    OnShow = [this](vcl::TComponent* sender) { FormShow(sender); };
    OnCloseQuery = [this](vcl::TComponent* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnKeyDown = [this](vcl::TComponent* sender, vcl::TKey& key, const vcl::TShiftState& shift) {
        FormKeyDown(sender, key, shift);
    };
    // Comes last, so that the controls, tools_ and the event handlers are in place by then.
    DoCreate();
}

// Reloads the memo from TemplateText, without asking the host for the template again. Edits in the
// memo are lost here, so a caller that may hold some goes through CheckMemoModified first.
void TfrmTemplateEditor::ShowTemplateData() {
    MemoReport->Clear();
    MemoReport->SetText(TemplateText);
    MemoReport->SelStart = 0;
    MemoReport->SelLength = 0;
    MemoReport->ScrollCaret();
    // Cleared after the text is set and before ShowCaption reads it, so that the caption comes out
    // without " *".
    MemoReport->Modified = false;
    tools_->ShowCaret();
    ShowCaption();
}

void TfrmTemplateEditor::ShowCaption() {
    Caption = ReportName + (MemoReport->Modified ? " *" : "");
}

// True means the caller may drop the memo's text: nothing was changed, the host took the update,
// or the user answered No. A failed update gives false, which keeps the window open or stops the
// refresh with the edits still in the memo.
bool TfrmTemplateEditor::CheckMemoModified() {
    if (!MemoReport->Modified) {
        return true;
    }
    const int answer = vcl::MessageDlg(kAskSave, vcl::TMsgDlgType::mtConfirmation,
                                       {vcl::TMsgDlgBtn::mbYes, vcl::TMsgDlgBtn::mbNo});
    if (answer == vcl::mrYes) {
        if (host_.UpdateTemplate(ItemId, MemoReport->Text())) {
            return true;
        }
        vcl::ShowMessage(kConfirmUpdateFailed);
        return false;
    }
    // No gives the changes up; a box closed without a choice keeps the window as it is.
    return answer == vcl::mrNo;
}

void TfrmTemplateEditor::FormShow(vcl::TComponent* /*sender*/) {
    Caption = ReportName;
    ShowTemplateData();
    // Opened at a line its host names: the caret there, in view; Refresh still goes to the start.
    if (const int line = host_.TemplateLine(); line > 1) {
        MemoReport->SelStart = MemoReport->LineStart(line - 1);
        MemoReport->ScrollCaret();
    }
}

void TfrmTemplateEditor::FormCloseQuery(vcl::TComponent* /*sender*/, bool& canClose) {
    canClose = CheckMemoModified();
}

void TfrmTemplateEditor::FormKeyDown(vcl::TComponent* /*sender*/, vcl::TKey& key,
                                     const vcl::TShiftState& shift) {
    // Escape takes the same way as the Close button, through Close and so FormCloseQuery, and is
    // not passed on to tools_.
    if (key == vcl::VK_ESCAPE) {
        Close();
        return;
    }
    (void)tools_->KeyDown(key, shift);
}

void TfrmTemplateEditor::btnUpdateClick(vcl::TComponent* /*sender*/) {
    // Also reached by Ctrl+S. On failure Modified stays set, so the " *" remains and closing still
    // asks.
    if (host_.UpdateTemplate(ItemId, MemoReport->Text())) {
        MemoReport->Modified = false;
        ShowCaption();
    } else {
        vcl::ShowMessage(kUpdateFailed);
    }
}

void TfrmTemplateEditor::btnSaveToFileClick(vcl::TComponent* /*sender*/) {
    // Into the directory files are exported to, where the host keeps one; else the current one.
    const std::string directory = host_.ExportDirectory();
    // Expanded before the check, so that the question, the write and the message all use the same
    // full path. With directory "/out" and report "a/b" the file is "/out/a_b.rtm".
    const std::string path = rtl::ExpandFileName(
        (directory.empty() ? std::string() : rtl::IncludeTrailingPathDelimiter(directory)) +
        TemplateFileName(ReportName));
    if (!editors::MayReplace(path)) {
        return;
    }
    // A failed write leaves through EInOutError, so the message appears only once the file is
    // written.
    if (SaveMemoLines(*MemoReport, path)) {
        vcl::ShowMessage(kExported + path);
    }
}

void TfrmTemplateEditor::btnSaveToFile2Click(vcl::TComponent* /*sender*/) {
    // An empty result means there is no saved file to name, so nothing is shown.
    if (const std::optional<std::string> saved = host_.SaveMemoAs(*MemoReport, ReportName)) {
        vcl::ShowMessage(kExported + rtl::ExpandFileName(*saved));
    }
}

void TfrmTemplateEditor::btnResetClick(vcl::TComponent* /*sender*/) {
    // Asks before the reload, because ShowTemplateData overwrites the memo without a question of
    // its own.
    if (CheckMemoModified()) {
        ShowTemplateData();
    }
}

void TfrmTemplateEditor::btnCloseClick(vcl::TComponent* /*sender*/) {
    Close();
}

}  // namespace vuzazuz
