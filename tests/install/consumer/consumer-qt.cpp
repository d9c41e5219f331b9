// A host of the installed Qt widgetset: a form of the platform layer gets a real Qt window.
// Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include <vuzazuz/platform/vcl/Forms.h>
#include <vuzazuz/platform/vcl/qt/QtWidgetset.h>

#include <QApplication>
#include <QWidget>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    const std::unique_ptr<vcl::qt::QtSession> session = vcl::qt::InstallQtWidgetset(argc, argv);
    vcl::TForm form(nullptr);
    form.Caption = "Exchange files";
    form.Show();
    vcl::Application().ProcessMessages();
    const QWidget* window = vcl::qt::WidgetOf(form);
    if (window == nullptr || !window->isVisible()) {
        std::cerr << "consumer-qt: the form has no visible window\n";
        return 1;
    }
    std::cout << "window: " << window->windowTitle().toStdString() << '\n';
    return window->windowTitle() == QStringLiteral("Exchange files") ? 0 : 1;
}
