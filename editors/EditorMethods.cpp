// The component's editor operations: the two modal editor windows and the ".rtm" writers.
#include "component/Vuzazuz.h"
#include "editors/ExchangeFileEditor.h"
#include "editors/TemplateEditor.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/ScopeGuard.h"

namespace vuzazuz {

namespace {

// Shows the window modally; whatever way showing ended, the window is not left on the screen. An
// error while closing reaches the caller unless showing itself already failed.
void ShowModalThenClose(vcl::TForm& form) {
    rtl::TryFinally([&form] { (void)form.ShowModal(); },
                    [&form] {
                        if (form.Visible()) {
                            form.Close();
                        }
                    });
}

}  // namespace

void TVuzazuz::EditTemplate(std::int32_t ItemId, const std::string& ReportName) {
    if (TemplateEditorForm == nullptr) {
        TemplateEditorForm = vcl::CreateOwned<TfrmTemplateEditor>(this, *this);
    }
    TfrmTemplateEditor& form = *TemplateEditorForm;
    form.ItemId = ItemId;
    form.ReportName = ReportName;
    form.TemplateText = LoadReportFromDatabaseByStream(ItemId);
    ShowModalThenClose(form);
}

void TVuzazuz::EditExchangeFile(const std::string& FileName) {
    if (ExchangeFileEditorForm == nullptr) {
        ExchangeFileEditorForm = vcl::CreateOwned<TfrmExchangeFileEditor>(this, *this);
    }
    TfrmExchangeFileEditor& form = *ExchangeFileEditorForm;
    form.ExchangeFileName = FileName;
    ShowModalThenClose(form);
}

bool TVuzazuz::SaveMemoToFile(const vcl::TMemo& Memo, const std::string& FileName) {
    std::string text;
    for (const std::string& line : Memo.Lines) {
        text += line;
        text += "\r\n";
    }
    try {
        // Where the directory takes no new file but the file may be written, it is written in place.
        rtl::WriteFileReplacing(FileName, text, {.InPlaceWhenDirectoryRefuses = true, .Sync = true});
        return true;
    } catch (const rtl::EStreamError& error) {
        // Creating, writing and closing the file fail alike: as an input/output error.
        throw rtl::EInOutError(error.Message());
    }
}

bool TVuzazuz::SaveMemoToFile(const vcl::TMemo& Memo) {
    if (!TemplateSaveDialog->Execute()) {
        return false;
    }
    return SaveMemoToFile(Memo, TemplateSaveDialog->FileName);
}

bool TVuzazuz::SaveMemoToFile2(const vcl::TMemo& Memo, const std::string& FileName) {
    TemplateSaveDialog->InitialDir = ExportDirectory;
    TemplateSaveDialog->FileName = FileName;
    if (!TemplateSaveDialog->Execute()) {
        return false;
    }
    return SaveMemoToFile(Memo, TemplateSaveDialog->FileName);
}

}  // namespace vuzazuz
