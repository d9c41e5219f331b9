// edit and edit-template: the options, the checks made before any window, and the hand-over to
// the window program.
#include "apps/cli/EditorCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/cli/Commands.h"
#include "apps/cli/Config.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Widgetset.h"

namespace vuzazuz::cli {

namespace {

// Where the window program is: installed beside the programs' libexec directory, or, in a build
// tree, beside vuzazuz itself. Empty when it is in neither place.
std::string WindowProgram() {
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) {
        return {};
    }
    const std::string dir = rtl::ExtractFilePath(std::string(self.data(), static_cast<std::size_t>(n)));
    for (const std::string& candidate :
         {dir + VUZAZUZ_WINDOWS_FROM_BIN "/vuzazuz-windows", dir + "vuzazuz-windows"}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Runs the window program on the command line as given, the options before the command included.
[[noreturn]] void HandOver(const char* command) {
#ifndef VUZAZUZ_HAVE_WINDOWS
    throw EProgramError(std::string(command) + " opens a window, and this build has no Qt windows");
#else
    const std::string program = WindowProgram();
    if (program.empty()) {
        throw EProgramError(std::string(command) +
                            " opens a window, and the window program vuzazuz-windows is not "
                            "installed (the package vuzazuz-windows has it)");
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : CommandArguments()) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    throw EProgramError("Cannot run " + program + ": " + rtl::SysErrorMessage(errno));
#endif
}

// Whether the window program will show what goes wrong in a box: standard error is no terminal (a
// launcher started the command) and there is a screen. It makes the checks itself then, where the
// user sees what they find; otherwise they are made here, before any windowing library is loaded.
bool ErrorsGoOnScreen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return ::isatty(STDERR_FILENO) == 0 && vcl::DisplayAvailable() &&
           (platform == nullptr || std::string_view(platform) != "offscreen");
}

}  // namespace

void CodePageOption::AddTo(CLI::App& command) {
    command
        .add_option_function<std::string>(
            "--code-page", [this](const std::string& value) { name = value; },
            "Show text that is not UTF-8 in the single-byte code page NAME, and save what is typed into it "
            "in NAME (windows-1250, iso-8859-2, koi8-r ...; default: $VUZAZUZ_CODE_PAGE, else windows-1252)")
        ->type_name("NAME");
}

std::optional<std::string> CodePageOption::Resolve() const {
    const std::optional<Chosen> chosen = ChooseSetting("code-page", name, "--code-page", "VUZAZUZ_CODE_PAGE");
    if (!chosen) {
        return std::nullopt;
    }
    try {
        (void)rtl::TCodePage::Named(chosen->value);
    } catch (const rtl::EArgumentError& e) {
        throw CLI::ValidationError(chosen->from, e.Message());
    }
    return chosen->value;
}

void CheckDisplay(const char* command) {
    if (!vcl::DisplayAvailable()) {
        throw EProgramError(std::string(command) +
                            " opens a window and needs a display: none is available "
                            "(DISPLAY and WAYLAND_DISPLAY are not set; QT_QPA_PLATFORM=offscreen "
                            "runs without one)");
    }
}

void CheckEditedFile(const EditOptions& o) {
    // The window creates a missing file; a path into a missing directory is refused before.
    const std::string dir = rtl::ExtractFilePath(o.file);
    if (!dir.empty() && !rtl::DirectoryExists(dir)) {
        throw rtl::EInvalidOperation("The directory of \"" + o.file + "\" does not exist");
    }
}

EditorRunners WindowProgramRunners() {
    return {[](const EditOptions& o) {
                if (!ErrorsGoOnScreen()) {
                    (void)o.codePage.Resolve();
                    CheckDisplay("vuzazuz edit");
                    CheckEditedFile(o);
                }
                HandOver("vuzazuz edit");
            },
            [](const EditTemplateOptions& o) {
                if (!ErrorsGoOnScreen()) {
                    (void)o.codePage.Resolve();
                    CheckDisplay("vuzazuz edit-template");
                }
                HandOver("vuzazuz edit-template");
            }};
}

void AddEditorCommands(CLI::App& app, const EditorRunners& run) {
    auto edit = std::make_shared<EditOptions>();
    CLI::App* e =
        app.add_subcommand("edit", "Open an exchange file (.vav) in the exchange file editor window");
    e->add_option("FILE", edit->file, "Exchange file to edit (created empty when it does not exist)")
        ->type_name("")
        ->required();
    edit->key.AddTo(*e, "Read and save FILE with KEY");
    edit->codePage.AddTo(*e);
    e->footer(HelpFooter({"VUZAZUZ_KEY"}, "vuzazuz edit Sales#Summary.vav"));
    e->callback([edit, run] { run.edit(*edit); });

    auto tmpl = std::make_shared<EditTemplateOptions>();
    CLI::App* t =
        app.add_subcommand("edit-template", "Open a report item's template in the template editor window");
    t->add_option("--item", tmpl->item, "Edit the template of the report item ID")
        ->required()
        ->type_name("ID");
    t->add_option("--name", tmpl->name,
                  "Show NAME in the window's caption and save .rtm files as NAME (default: the item's name)")
        ->type_name("NAME");
    tmpl->db.AddTo(*t);
    tmpl->settings.AddTo(*t, SettingsFor::EditTemplate);
    tmpl->codePage.AddTo(*t);
    t->footer(HelpFooter({"VUZAZUZ_DB"}, "vuzazuz edit-template --db reports.db --item 42"));
    t->callback([tmpl, run] { run.editTemplate(*tmpl); });
}

}  // namespace vuzazuz::cli
