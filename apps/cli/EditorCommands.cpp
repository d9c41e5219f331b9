// edit and edit-template: the component's two editor windows, as real windows on the display.
#include <memory>
#include <string>

#include "apps/cli/Commands.h"
#include "apps/cli/Session.h"
#include "component/Vuzazuz.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgetset.h"
#ifdef VUZAZUZ_HAVE_QT
#include "platform/vcl/qt/QtWidgetset.h"
#endif

namespace vuzazuz::cli {

namespace {

// The windows' session: Qt on the display, with errors of the window's handlers shown in a box
// while the window stays open (as an application's error handling does). Raises
// EInvalidOperation when there is no display or no Qt in this build.
class WindowSession {
  public:
    explicit WindowSession(const char* command) {
#ifdef VUZAZUZ_HAVE_QT
        if (!vcl::DisplayAvailable()) {
            throw rtl::EInvalidOperation(
                std::string(command) +
                " opens a window and needs a display: none is available "
                "(DISPLAY and WAYLAND_DISPLAY are not set; QT_QPA_PLATFORM=offscreen "
                "runs without one)");
        }
        session_ = vcl::qt::InstallQtWidgetset(argc_, argv_);
        vcl::Application().Title = "vuzazuz";
        vcl::Application().OnException = [](const rtl::Exception& error) {
            (void)vcl::MessageDlg(error.Message(), vcl::TMsgDlgType::mtError, {vcl::TMsgDlgBtn::mbOK});
        };
#else
        throw rtl::EInvalidOperation(std::string(command) +
                                     " opens a window, and this build has no Qt windows");
#endif
    }
    ~WindowSession() {
        vcl::Application().OnException = nullptr;
    }
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

  private:
#ifdef VUZAZUZ_HAVE_QT
    int argc_ = 1;
    char name_[8] = "vuzazuz";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<vcl::qt::QtSession> session_;
#endif
};

struct EditOptions {
    std::string file;
    KeyOption key;
};

void RunEdit(const EditOptions& o) {
    // The windows' session outlives the component, so its windows are taken down by it first.
    const WindowSession windows("vuzazuz edit");
    // The window creates a missing file; a path into a missing directory is refused before.
    const std::string dir = rtl::ExtractFilePath(o.file);
    if (!dir.empty() && !rtl::DirectoryExists(dir)) {
        throw rtl::EInvalidOperation("The directory of \"" + o.file + "\" does not exist");
    }
    Session session(o.key);
    session.Component().EditExchangeFile(o.file);
}

struct EditTemplateOptions {
    DatabaseOption db;
    SettingsOptions settings;
    std::int32_t item = 0;
    std::string name;
};

void RunEditTemplate(const EditTemplateOptions& o) {
    const WindowSession windows("vuzazuz edit-template");
    Session session(o.settings);
    session.Connect(o.db.Resolve(), ado::TOpenMode::omReadWrite);
    TVuzazuz& c = session.Component();
    std::string name = o.name;
    if (!c.RunSQLSelectReport(o.item)) {
        Fail("no report item has the id " + std::to_string(o.item));
        return;
    }
    if (name.empty()) {
        name = session.Query().FieldByName(c.ItemNameColumn).Value().AsString();
    }
    c.EditTemplate(o.item, name);
}

}  // namespace

void AddEditorCommands(CLI::App& app) {
    auto edit = std::make_shared<EditOptions>();
    CLI::App* e =
        app.add_subcommand("edit", "Open an exchange file (.vav) in the exchange file editor window");
    e->add_option("file", edit->file, "The exchange file (created empty when it does not exist)")->required();
    edit->key.AddTo(*e);
    e->callback([edit] { RunEdit(*edit); });

    auto tmpl = std::make_shared<EditTemplateOptions>();
    CLI::App* t =
        app.add_subcommand("edit-template", "Open a report item's template in the template editor window");
    t->add_option("--item", tmpl->item, "Id of the report item")->required();
    t->add_option("--name", tmpl->name,
                  "Window caption and base name of saved .rtm files (default: the item's name)");
    tmpl->db.AddTo(*t);
    tmpl->settings.AddTo(*t);
    t->callback([tmpl] { RunEditTemplate(*tmpl); });
}

}  // namespace vuzazuz::cli
