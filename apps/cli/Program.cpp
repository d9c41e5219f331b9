// The program vuzazuz as its command line presents it: the commands, the options before them, and
// the help around them, which --help prints and from which the man pages and the completions are
// written (apps/docs).
#include "apps/cli/Commands.h"
#include "apps/cli/EditorCommands.h"
#include "host/Urls.h"

namespace vuzazuz::cli {

void SetUpProgram(CLI::App& app) {
    app.name("vuzazuz");
    app.require_subcommand(1);
    app.fallthrough(false);
    app.set_version_flag("--version", "vuzazuz " VUZAZUZ_VERSION, "Print the version and exit");
    AddDataFileCommands(app);
    AddDatabaseCommands(app);
    AddTransferCommands(app);
    AddEditorCommands(app, WindowProgramRunners());
    AddConvertCommands(app);
    AddDiffCommands(app);
    AddSearchCommands(app);
    AddHelpCommand(app);
    AddGlobalOptions(app);
    app.footer(
        "\nRun 'vuzazuz help COMMAND' (or 'vuzazuz COMMAND --help') for the options of a command.\n"
        "Results go to standard output; progress, closing lines and errors to standard error. A FILE of -\n"
        "is standard input where a command reads and standard output where it writes; a file whose name\n"
        "begins with - goes after --.\n"
        "\n" +
        ExitStatusHelp() +
        "\nEnvironment:\n"
        "  VUZAZUZ_DB      Database to use when no --db is given (the forms are below)\n"
        "  VUZAZUZ_KEY     Key of the exchange files when no --key is given (keeps it out of the process\n"
        "                  list)\n"
        "  VUZAZUZ_CONFIG  The configuration file to read instead of the two below (empty: none)\n" +
        ConfigurationHelp() + "\nDatabase URLs (--db, VUZAZUZ_DB):\n" + host::UrlForms() +
        "\nExamples:\n"
        "  vuzazuz export --db reports.db --folder 0 --tree --out exported\n"
        "  vuzazuz --profile prod import --dir exported\n"
        "  vuzazuz grep --db reports.db --property DataField -i customer\n"
        "  vuzazuz uses --db reports.db --pipeline plOrders --field CustNo\n");
}

std::string ConfigurationHelp() {
    return "\nFiles:\n"
           "  $XDG_CONFIG_HOME/vuzazuz/config, ~/.config/vuzazuz/config, /etc/vuzazuz/config\n"
           "                  Settings of the commands, the user's file over the system's: lines KEY = "
           "VALUE\n"
           "                  under [default] and [profile.NAME] (--profile NAME); KEY is a long option's\n"
           "                  name: db, key, key-file, folder-table, item-table, field (once per column),\n"
           "                  no-auto-names, folder-delimiter, recycle-bin-delimiter, template-format,\n"
           "                  code-page. A command's option wins over the same option before the command,\n"
           "                  that over the profile, that over the environment, and that over [default].\n"
           "                  A file that holds a key or a password should be readable by its owner alone.\n";
}

}  // namespace vuzazuz::cli
