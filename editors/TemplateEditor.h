// TfrmTemplateEditor: the template editor window (unit TemplateEditor).
//
// A modal window with one memo holding the text form of one report item's template and a panel of
// five buttons: write the text back into the item, save it as a ".rtm" file (in the current
// directory, or where the save dialog says), restore the text loaded at opening, close. It opens
// with the caret at the start of the text, or of the line its host names (IEditorHost::TemplateLine). Closing
// (Close, Escape) and Refresh ask first when the memo holds changes not written to the database.
// The caption names the report, with " *" while the memo holds changes not written; Ctrl+S writes
// them as "Update to database" does; the button panel shows the caret's line and column, and
// Ctrl+F, F3 and Ctrl+G find text and go to a line (editors::TMemoTools).
// The component creates the window on the first EditTemplate, owns it and reuses it; the window's
// controls are owned by the window, and it refers to its host (IEditorHost) for the item table and
// the save dialog. Database and file errors are not caught here: they leave the handler to the
// application's error handling. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace vuzazuz {

class IEditorHost;
namespace editors {
class TMemoTools;
}

class TfrmTemplateEditor : public vcl::TForm {
  public:
    // The host (the component) is usually the owner as well, and outlives the window.
    TfrmTemplateEditor(vcl::TComponent* owner, IEditorHost& host);
    ~TfrmTemplateEditor() override;

    // Fills the memo with TemplateText, caret at the start, not modified.
    void ShowTemplateData();
    // Whether the caller may go on: the memo unchanged, the changes written (Yes) or given up (No).
    [[nodiscard]] bool CheckMemoModified();

    void FormShow(vcl::TComponent* sender);
    void FormCloseQuery(vcl::TComponent* sender, bool& canClose);
    void FormKeyDown(vcl::TComponent* sender, vcl::TKey& key, const vcl::TShiftState& shift);
    void btnUpdateClick(vcl::TComponent* sender);
    void btnSaveToFileClick(vcl::TComponent* sender);
    void btnSaveToFile2Click(vcl::TComponent* sender);
    void btnResetClick(vcl::TComponent* sender);
    void btnCloseClick(vcl::TComponent* sender);

    // Owned by the window.
    vcl::TMemo* MemoReport = nullptr;
    vcl::TPanel* Panel1 = nullptr;
    vcl::TButton* btnUpdate = nullptr;
    vcl::TButton* btnSaveToFile = nullptr;
    vcl::TButton* btnSaveToFile2 = nullptr;
    vcl::TButton* btnReset = nullptr;
    vcl::TButton* btnClose = nullptr;
    vcl::TLabel* lblCaret = nullptr;  // the caret's line and column, in Panel1

    std::int32_t ItemId = 0;
    std::string ReportName;
    std::string TemplateText;

  private:
    // The report's name, and " *" while the memo is modified.
    void ShowCaption();

    IEditorHost& host_;
    std::unique_ptr<editors::TMemoTools> tools_;
};

// The name of the ".rtm" file that "Save to ascii file" writes for a report: the report name with
// every path delimiter (and zero byte) replaced, so that the file always lands in the current
// directory whatever the name holds.
[[nodiscard]] std::string TemplateFileName(std::string_view reportName);

}  // namespace vuzazuz
