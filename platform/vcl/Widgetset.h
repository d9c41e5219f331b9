// The widgetset: what realises dialogs, message boxes and forms on a display, or without one.
//
// One widgetset is current per process; the headless one is current until another is installed
// with SetWidgetset. The system's window logic calls only this interface, so the same handlers run
// under every widgetset. A widgetset realises a control through a peer, owned by the control; the
// peer reads the control's properties when told to (Sync) and turns what the user does on the
// display into messages in Application()'s queue (UserInput.h). Install the widgetset before the
// first window is shown: peers stay with the widgetset that made them. User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/Export.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"

namespace vcl {

// A control's counterpart on the display.
class VUZAZUZ_API TControlPeer {
  public:
    virtual ~TControlPeer() = default;
    // Brings the display up to date with the control's properties (for a form: with its children).
    virtual void Sync() = 0;
    // Syncs and paints at once, without waiting for the event loop.
    virtual void Repaint() = 0;
};

// What a message or confirmation box is asked with.
struct VUZAZUZ_API TMessageBoxRequest {
    TMsgDlgType type = TMsgDlgType::mtCustom;
    std::string caption;
    std::string text;
    TMsgDlgButtons buttons;
};

class VUZAZUZ_API Widgetset {
  public:
    virtual ~Widgetset() = default;

    // Shows a file dialog; true with chosen set when the user picked a file.
    [[nodiscard]] virtual bool ExecuteFileDialog(const TOpenDialog& dialog, std::string& chosen) = 0;
    // Shows the directory browser starting at directory; true with directory set to the choice.
    [[nodiscard]] virtual bool SelectDirectory(const std::string& caption, const std::string& root,
                                               std::string& directory) = 0;
    // Shows a box and waits for the user: the button pressed, mrCancel when the box was closed
    // without choosing.
    [[nodiscard]] virtual TModalResult ShowMessageBox(const TMessageBoxRequest& request) = 0;
    // Asks for a line of text (see InputQuery); true with value set to it, false when cancelled.
    [[nodiscard]] virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                                          std::string& value) = 0;

    // A peer for control, or null where nothing is shown (headless).
    [[nodiscard]] virtual std::unique_ptr<TControlPeer> CreatePeer(TControl& control) = 0;
    // Turns the input that has arrived into messages, without waiting.
    virtual void ProcessEvents() = 0;
    // Waits until the user has acted (which queues messages); false when no user can act.
    [[nodiscard]] virtual bool WaitForUserAction() = 0;
    // The screen's work area, for centred windows.
    [[nodiscard]] virtual TRect ScreenRect() const = 0;
};

[[nodiscard]] VUZAZUZ_API Widgetset& CurrentWidgetset();
// Installs a widgetset (null restores the headless default); answers the previous one.
VUZAZUZ_API std::unique_ptr<Widgetset> SetWidgetset(std::unique_ptr<Widgetset> widgetset);

// Whether a display can be opened: an X11 or Wayland session, or a Qt platform chosen explicitly
// (QT_QPA_PLATFORM, e.g. offscreen).
[[nodiscard]] VUZAZUZ_API bool DisplayAvailable();

}  // namespace vcl
