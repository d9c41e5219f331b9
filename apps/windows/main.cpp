// vuzazuz-windows: the windows of `vuzazuz edit` and `vuzazuz edit-template`. vuzazuz runs it with
// the command line from the command on, so that only these two commands load Qt. Where its
// standard error is no terminal (a launcher started it), what goes wrong is shown in a box as well.
#include <unistd.h>

#include <QGuiApplication>
#include <clocale>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "apps/cli/Commands.h"
#include "apps/cli/EditorCommands.h"
#include "apps/cli/Session.h"
#include "component/Vuzazuz.h"
#include "host/Runs.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SanitizerSuppressions.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/QtWidgetset.h"

namespace vuzazuz::cli {

namespace {

// The windows' session: Qt on the display, with errors of the window's handlers shown in a box
// while the window stays open (as an application's error handling does). Raises
// EInvalidOperation when there is no display.
class WindowSession {
  public:
    explicit WindowSession(const char* command) {
        CheckDisplay(command);
        session_ = vcl::qt::InstallQtWidgetset(argc_, argv_);
        vcl::Application().Title = "vuzazuz";
        vcl::Application().OnException = [](const rtl::Exception& error) {
            (void)vcl::MessageDlg(error.Message(), vcl::TMsgDlgType::mtError, {vcl::TMsgDlgBtn::mbOK});
        };
    }
    ~WindowSession() { vcl::Application().OnException = nullptr; }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

  private:
    int argc_ = 1;
    char name_[8] = "vuzazuz";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<vcl::qt::QtSession> session_;
};

// Standard error that is no terminal may lead nowhere (a launcher started the program): what went
// wrong is then shown in a box too. The offscreen platform has no screen to show one on.
void ShowOnScreen(const std::string& message) {
    if (::isatty(STDERR_FILENO) != 0 || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return;
    }
    (void)vcl::MessageDlg("vuzazuz: " + message, vcl::TMsgDlgType::mtError, {vcl::TMsgDlgBtn::mbOK});
}

// Runs a command's work with its errors shown on the screen as well; they still go on to standard
// error and the exit status.
void ShowingErrors(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        ShowOnScreen(error.what());
        throw;
    }
}

void RunEdit(const EditOptions& o) {
    // The windows' session outlives the component, so its windows are taken down by it first.
    const WindowSession windows("vuzazuz edit");
    ShowingErrors([&o] {
        CheckEditedFile(o);
        Session session(o.key);
        host::Settings settings;
        settings.codePage = o.codePage.Resolve();
        session.Apply(settings);
        try {
            session.Component().EditExchangeFile(o.file);
        } catch (const rtl::Exception& error) {
            // "Invalid file format." alone does not say which file, nor that the key may differ.
            throw rtl::EInvalidOperation(host::FileError(o.file, error.Message()));
        }
    });
}

void RunEditTemplate(const EditTemplateOptions& o) {
    const WindowSession windows("vuzazuz edit-template");
    ShowingErrors([&o] {
        Session session(o.settings);
        host::Settings settings;
        settings.codePage = o.codePage.Resolve();
        session.Apply(settings);
        session.Connect(o.db.Resolve(), host::OpenMode::omReadWrite);
        TVuzazuz& c = session.Component();
        std::string name = o.name;
        if (!c.RunSQLSelectReport(o.item)) {
            const std::string message = "no report item has the id " + std::to_string(o.item);
            Fail(message);
            ShowOnScreen(message);
            return;
        }
        if (name.empty()) {
            name = c.RunSQLSelectReportName(o.item);
        }
        c.EditTemplate(o.item, name);
    });
}

}  // namespace

}  // namespace vuzazuz::cli

int main(int argc, char** argv) {
    namespace cli = vuzazuz::cli;
    std::setlocale(LC_ALL, "");
    CLI::App app{"The windows of vuzazuz edit and vuzazuz edit-template."};
    app.name("vuzazuz");
    app.require_subcommand(1);
    app.fallthrough(false);
    cli::AddEditorCommands(app, {cli::RunEdit, cli::RunEditTemplate});
    cli::AddGlobalOptions(app);
    return cli::RunCommandLine(app, argc, argv);
}
