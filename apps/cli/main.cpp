// vuzazuz: moves report templates between report-explorer databases and exchange files.
// main only sets the commands up and runs the one chosen; the windows of edit and edit-template are
// a program of their own, so that no other command loads a windowing library.
#include <clocale>
#include <csignal>

#include "apps/cli/Commands.h"
#include "apps/cli/EditorCommands.h"
#include "host/Urls.h"

#if defined(__SANITIZE_ADDRESS__)
// The C library's locale loading keeps what setlocale of a composite locale allocates for the life of
// the process, and psqlodbc (the ODBC engine's PostgreSQL driver) loses a little of what it reads of
// a statement the server refuses: no leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\nleak:psqlodbcw.so\nleak:psqlodbca.so\n";
}
#endif

int main(int argc, char** argv) {
    namespace cli = vuzazuz::cli;
    std::setlocale(LC_ALL, "");
    // Past a file-size limit a write then fails with EFBIG ("File too large"), which the command
    // reports with the file's name, instead of the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Move report templates between report-explorer databases and exchange files (.vav)."};
    app.name("vuzazuz");
    app.require_subcommand(1);
    app.fallthrough(false);
    app.set_version_flag("--version", "vuzazuz " VUZAZUZ_VERSION, "Print the version and exit");
    app.add_option_function<std::string>(
           "--db", [](const std::string& url) { cli::Globals().db = url; },
           "Database for every command that takes one (as the command's own --db; default: $VUZAZUZ_DB)")
        ->type_name("URL");
    app.add_option_function<std::string>(
           "--key", [](const std::string& key) { cli::Globals().key = key; },
           "Key of the exchange files for every command that reads or writes them (as the command's own "
           "--key; default: $VUZAZUZ_KEY)")
        ->type_name("KEY");
    cli::AddDataFileCommands(app);
    cli::AddDatabaseCommands(app);
    cli::AddTransferCommands(app);
    cli::AddEditorCommands(app, cli::WindowProgramRunners());
    cli::AddConvertCommands(app);
    cli::AddHelpCommand(app);
    app.footer(
        "\nRun 'vuzazuz help COMMAND' (or 'vuzazuz COMMAND --help') for the options of a command.\n"
        "Results go to standard output; progress, closing lines and errors to standard error.\n"
        "\n" +
        cli::ExitStatusHelp() +
        "\nEnvironment:\n"
        "  VUZAZUZ_DB   Database to use when no --db is given\n"
        "  VUZAZUZ_KEY  Key of the exchange files when no --key is given (keeps it out of the process list)\n"
        "\nDatabase URLs (--db, VUZAZUZ_DB):\n" +
        vuzazuz::host::UrlForms() +
        "\nExamples:\n"
        "  vuzazuz export --db reports.db --folder 0 --tree --out exported\n");
    return cli::RunCommandLine(app, argc, argv);
}
