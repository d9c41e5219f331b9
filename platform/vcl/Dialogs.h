// The standard file dialogs (TOpenDialog, TSaveDialog), the directory browser, and the message and
// confirmation boxes (ShowMessage, MessageDlg, MessageBox).
//
// A dialog is a component holding its settings; Execute asks the current widgetset to show it and
// answers true with FileName set when the user chose a file, false when the user cancelled. A box
// is shown through the widgetset too and answers the button pressed (mrCancel / IDCANCEL when it
// was closed without a choice). Raises what the widgetset raises (the headless one raises
// EInvalidOperation when no answer was queued for a dialog or for a box that offers a choice).
// User-interface thread only.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/rtl/Export.h"
#include "platform/vcl/Component.h"

namespace vcl {

enum class TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden,
};
using TOpenOptions = std::set<TOpenOption>;

enum class TFileDialogKind { Open, Save };

class VUZAZUZ_API TOpenDialog : public TComponent {
  public:
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

    [[nodiscard]] virtual TFileDialogKind Kind() const { return TFileDialogKind::Open; }
    // Shows the dialog through the widgetset; true when a file was chosen (then in FileName).
    [[nodiscard]] bool Execute();

    std::string DefaultExt;
    std::string Filter;
    std::string Title;
    std::string InitialDir;
    std::string FileName;
    TOpenOptions Options = {TOpenOption::ofHideReadOnly, TOpenOption::ofEnableSizing};
};

class VUZAZUZ_API TSaveDialog : public TOpenDialog {
  public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    [[nodiscard]] TFileDialogKind Kind() const override { return TFileDialogKind::Save; }
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = std::set<TMsgDlgBtn>;

// A plain box with the text and an OK button, captioned with the application's title.
VUZAZUZ_API void ShowMessage(std::string_view text);
// A box of the given type with the given buttons; the modal result of the button pressed (mrYes,
// mrNo, mrOk ...), mrCancel when closed without a choice. HelpCtx is kept for the calls' shape.
[[nodiscard]] VUZAZUZ_API int MessageDlg(std::string_view text, TMsgDlgType type,
                                         const TMsgDlgButtons& buttons, int helpCtx = 0);

// The flags and answers of MessageBox, with their customary values (the answers equal the modal
// results: IDYES == mrYes).
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// A box with a text and a caption; flags choose the buttons and the icon. Answers IDOK, IDYES ...
[[nodiscard]] VUZAZUZ_API int MessageBox(std::string_view text, std::string_view caption,
                                         unsigned flags = MB_OK);

// Asks for one line of text in a box captioned caption, with prompt above the field, which starts
// with value; true with value set to what the user typed, false when the box was cancelled.
[[nodiscard]] VUZAZUZ_API bool InputQuery(std::string_view caption, std::string_view prompt,
                                          std::string& value);

// Asks the user for a directory, starting at directory; true with directory set to the choice.
[[nodiscard]] VUZAZUZ_API bool SelectDirectory(const std::string& caption, const std::string& root,
                                               std::string& directory);

}  // namespace vcl
