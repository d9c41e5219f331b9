// The Qt widgetset: real windows on Qt 6 Widgets that mirror the forms and controls.
//
// InstallQtWidgetset creates the QApplication (or uses the one that exists) and makes the Qt
// widgetset current; the session it answers owns both and, when destroyed, takes down every window
// it made and restores the headless widgetset. Forms get real widgets when first shown; their
// properties reach the widgets whenever messages are processed or a window is repainted. What the
// user does on the widgets (clicks, typing, keys, the close box, resizing) is posted into
// Application()'s queue and dispatched by ProcessMessages() or a modal loop, never straight from
// Qt's handlers. Message boxes and file dialogs are QMessageBox and QFileDialog. The fonts the
// windows name ("MS Sans Serif", "Courier New") become the system's sans and monospace fonts.
//
// InstallQtWidgetset raises rtl::EInvalidOperation when no display is available (see
// vcl::DisplayAvailable). Windows without an icon of their own show the program's, the resource
// MAINICON (an icon file of PNG images), when one is registered. This header includes no Qt
// header. The thread that installs it is the user-interface thread.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/Export.h"

class QApplication;
class QWidget;

namespace vcl {
class TControl;
}

namespace vcl::qt {

class VUZAZUZ_API QtSession {
  public:
    QtSession(std::unique_ptr<QApplication> owned, QApplication* app);
    ~QtSession();
    QtSession(const QtSession&) = delete;
    QtSession& operator=(const QtSession&) = delete;

    [[nodiscard]] QApplication& App() const { return *app_; }

  private:
    std::unique_ptr<QApplication> owned_;
    QApplication* app_;
};

// argc and argv must outlive the session (Qt keeps them).
[[nodiscard]] VUZAZUZ_API std::unique_ptr<QtSession> InstallQtWidgetset(int& argc, char** argv);

// The Qt widget that shows control, or null while it has none (not shown yet, or headless).
[[nodiscard]] VUZAZUZ_API QWidget* WidgetOf(const TControl& control);

// Renders a control's widget (a form with all it holds) into a PNG file; false when it has no
// widget or the file cannot be written.
[[nodiscard]] VUZAZUZ_API bool SaveImage(const TControl& control, const std::string& path);

}  // namespace vcl::qt
