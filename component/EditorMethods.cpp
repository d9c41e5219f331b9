// The component's editor operations: the two modal editor windows, their host, and the ".rtm"
// writers.
#include <optional>

#include "component/Vuzazuz.h"
#include "datafile/ExchangeRecord.h"
#include "editors/EditorHost.h"
#include "editors/ExchangeFileEditor.h"
#include "editors/MemoFile.h"
#include "editors/TemplateEditor.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Dialogs.h"

namespace vuzazuz {

// What the editor windows ask of the component, through its own operations.
class TVuzazuz::TEditorHost final : public IEditorHost {
  public:
    // Keeps a reference, so the host must not outlive the component. EditorHost() stores it in the
    // component's own editorHost_.
    explicit TEditorHost(TVuzazuz& component) : component_(component) {}

    TExchangeRecord ExchangeRecord() override { return component_.ExchangeRecord(); }
    bool SelectExchangeFile(std::string& fileName) override {
        return component_.SelectReportFile(component_.ImportDirectory, fileName);
    }
    // RunSQLUpdateReport does not refresh the names. EditTemplate has loaded the template before
    // it shows the window, and that load did the refresh.
    bool UpdateTemplate(std::int32_t itemId, std::string_view text) override {
        return component_.RunSQLUpdateReport(itemId, text);
    }
    std::string ExportDirectory() override { return component_.ExportDirectory; }
    // Answers nullopt when the dialog is cancelled or the file is not saved. Otherwise the name is
    // read back from the dialog, because the user may have chosen another one than the proposed
    // fileName.
    std::optional<std::string> SaveMemoAs(const vcl::TMemo& memo, const std::string& fileName) override {
        if (!component_.SaveMemoToFile2(memo, fileName)) {
            return std::nullopt;
        }
        return component_.TemplateSaveDialog->FileName;
    }
    // Carries the line given to the three-argument EditTemplate while its window is open; that
    // method sets it back to 0 afterwards.
    int TemplateLine() override { return component_.templateLine_; }

  private:
    TVuzazuz& component_;
};

namespace {

// Shows the window modally; whatever way showing ended, the window is not left on the screen. An
// error while closing reaches the caller unless showing itself already failed.
void ShowModalThenClose(vcl::TForm& form) {
    rtl::TryFinally([&form] { (void)form.ShowModal(); },
                    [&form] {
                        // A window that has already gone from the screen is not closed a second
                        // time.
                        if (form.Visible()) {
                            form.Close();
                        }
                    });
}

}  // namespace

// The host is made on first use and then kept, so both editor windows are given the same one.
IEditorHost& TVuzazuz::EditorHost() {
    if (editorHost_ == nullptr) {
        editorHost_ = std::make_unique<TEditorHost>(*this);
    }
    return *editorHost_;
}

void TVuzazuz::EditTemplate(std::int32_t ItemId, const std::string& ReportName) {
    // The window is created once and reused, so each field set below has to be set on every call,
    // or it would still show the previous item.
    if (TemplateEditorForm == nullptr) {
        TemplateEditorForm = vcl::CreateOwned<TfrmTemplateEditor>(this, EditorHost());
    }
    TfrmTemplateEditor& form = *TemplateEditorForm;
    form.ItemId = ItemId;
    form.ReportName = ReportName;
    // Loaded before the window is shown: if the load throws, nothing appears on the screen.
    form.TemplateText = LoadReportFromDatabaseByStream(ItemId);
    ShowModalThenClose(form);
}

void TVuzazuz::EditTemplate(std::int32_t ItemId, const std::string& ReportName, int Line) {
    templateLine_ = Line;
    const rtl::Finally back([this]() noexcept { templateLine_ = 0; });
    EditTemplate(ItemId, ReportName);
}

void TVuzazuz::EditExchangeFile(const std::string& FileName) {
    if (ExchangeFileEditorForm == nullptr) {
        ExchangeFileEditorForm = vcl::CreateOwned<TfrmExchangeFileEditor>(this, EditorHost());
    }
    TfrmExchangeFileEditor& form = *ExchangeFileEditorForm;
    form.ExchangeFileName = FileName;
    ShowModalThenClose(form);
}

bool TVuzazuz::SaveMemoToFile(const vcl::TMemo& Memo, const std::string& FileName) {
    return SaveMemoLines(Memo, FileName);
}

namespace {

// The template dialogs ask before they replace a file that is there.
bool ExecuteAskingToReplace(vcl::TSaveDialog& dialog) {
    // The option stays set on the dialog; inserting it again on the next call changes nothing.
    dialog.Options.insert(vcl::TOpenOption::ofOverwritePrompt);
    return dialog.Execute();
}

}  // namespace

// Opens the dialog with the directory and file name it already holds, for instance those left by
// an earlier SaveMemoToFile2.
bool TVuzazuz::SaveMemoToFile(const vcl::TMemo& Memo) {
    if (!ExecuteAskingToReplace(*TemplateSaveDialog)) {
        return false;
    }
    return SaveMemoToFile(Memo, TemplateSaveDialog->FileName);
}

bool TVuzazuz::SaveMemoToFile2(const vcl::TMemo& Memo, const std::string& FileName) {
    // Both are set before the dialog opens, as they are its starting point. FileName is a mere
    // proposal: the file written below is the one the dialog holds when it is confirmed.
    TemplateSaveDialog->InitialDir = ExportDirectory;
    TemplateSaveDialog->FileName = FileName;
    if (!ExecuteAskingToReplace(*TemplateSaveDialog)) {
        return false;
    }
    return SaveMemoToFile(Memo, TemplateSaveDialog->FileName);
}

}  // namespace vuzazuz
