// vuzazuz-explorer: the explorer's folders and reports with the component's operations, on Qt.
// main only checks for a display, sets the windows up and opens the database given (else the one
// open when the explorer last closed).
#include <QApplication>
#include <QSettings>
#include <clocale>
#include <exception>
#include <iostream>
#include <memory>

#include "apps/explorer/ExplorerWindow.h"
#include "host/Urls.h"
#include "platform/rtl/SanitizerSuppressions.h"
#include "platform/vcl/Widgetset.h"
#include "platform/vcl/qt/QtWidgetset.h"

// Answers help and version requests from the raw arguments first, so both work without a display
// or Qt. After that come the display check, the Qt session, the window and the event loop, whose
// result becomes the exit status; a missing display or a caught exception gives 3.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Every argument is looked at, so a help flag after a database URL still prints the help and
    // opens nothing.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::cout << "vuzazuz-explorer " VUZAZUZ_VERSION "\n";
            return 0;
        }
        if (arg == "-h" || arg == "--help") {
            std::cout << "Usage: vuzazuz-explorer [DATABASE]\n"
                         "DATABASE: a URL of one of these forms (without it, the database open when\n"
                         "the explorer last closed):\n"
                      << vuzazuz::host::UrlForms()
                      << "  -h, --help  Print this help and exit\n"
                         "  --version   Print the version and exit\n";
            return 0;
        }
    }
    if (!vcl::DisplayAvailable()) {
        std::cerr
            << "vuzazuz-explorer: error: no display is available (DISPLAY and WAYLAND_DISPLAY are not set; "
               "QT_QPA_PLATFORM=offscreen runs without one)\n";
        return 3;
    }
    try {
        // Declared before the window and so destroyed after it: widgets must be gone before Qt's
        // application object.
        const std::unique_ptr<vcl::qt::QtSession> session = vcl::qt::InstallQtWidgetset(argc, argv);
        // A default-constructed QSettings finds its storage by these names, so they are set before
        // the window's settings are made.
        QApplication::setOrganizationName("Vuzazuz");
        QApplication::setApplicationName("vuzazuz-explorer");
        QApplication::setDesktopFileName("vuzazuz-explorer");
        vuzazuz::explorer::ExplorerWindow window(std::make_unique<QSettings>());
        window.show();
        // Qt has already taken out its own options: "-platform offscreen sqlite:a.db" leaves the
        // program name and the URL, size 2.
        const QStringList args = QApplication::arguments();
        if (args.size() > 1) {
            (void)window.OpenDatabase(args.at(1));
        } else {
            (void)window.ReopenLast();
        }
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << "vuzazuz-explorer: error: " << e.what() << '\n';
        return 3;
    }
}
