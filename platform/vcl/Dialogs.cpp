/*
 * Everything here hands the work to the current widgetset and returns what it answers. The file
 * dialog, text query and directory browser fill a local string and copy it to the caller's
 * variable only on success, so a cancel or an exception leaves the old value in place. The message
 * boxes pass one request of type, caption, text and buttons, and answer the number the widgetset
 * gives back, which ShowMessage drops.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgetset.h"

namespace vcl {

bool TOpenDialog::Execute() {
    std::string chosen;
    if (!CurrentWidgetset().ExecuteFileDialog(*this, chosen)) {
        return false;
    }
    FileName = chosen;
    return true;
}

bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
    std::string typed = value;
    if (!CurrentWidgetset().InputQuery(std::string(caption), std::string(prompt), typed)) {
        return false;
    }
    value = typed;
    return true;
}

bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory) {
    std::string chosen = directory;
    if (!CurrentWidgetset().SelectDirectory(caption, root, chosen)) {
        return false;
    }
    directory = chosen;
    return true;
}

void ShowMessage(std::string_view text) {
    (void)CurrentWidgetset().ShowMessageBox(
        {TMsgDlgType::mtCustom, Application().Title, std::string(text), {TMsgDlgBtn::mbOK}});
}

int MessageDlg(std::string_view text, TMsgDlgType type, const TMsgDlgButtons& buttons, int /*helpCtx*/) {
    return CurrentWidgetset().ShowMessageBox({type, Application().Title, std::string(text), buttons});
}

int MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
    TMessageBoxRequest request{TMsgDlgType::mtCustom, std::string(caption), std::string(text), {}};
    // The low four bits hold one number, not separate flags: 0x24 gives 4 here, so Yes and No. A
    // number without a case gets a lone OK button.
    switch (flags & 0x0Fu) {
        case MB_OKCANCEL:
            request.buttons = {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
            break;
        case MB_YESNOCANCEL:
            request.buttons = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
            break;
        case MB_YESNO:
            request.buttons = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo};
            break;
        default:
            request.buttons = {TMsgDlgBtn::mbOK};
            break;
    }
    // The next four bits choose the icon in the same way: 0x24 gives 0x20, a confirmation. Without
    // a match the type stays mtCustom.
    switch (flags & 0xF0u) {
        case MB_ICONERROR:
            request.type = TMsgDlgType::mtError;
            break;
        case MB_ICONQUESTION:
            request.type = TMsgDlgType::mtConfirmation;
            break;
        case MB_ICONWARNING:
            request.type = TMsgDlgType::mtWarning;
            break;
        case MB_ICONINFORMATION:
            request.type = TMsgDlgType::mtInformation;
            break;
        default:
            break;
    }
    return CurrentWidgetset().ShowMessageBox(request);
}

}  // namespace vcl
