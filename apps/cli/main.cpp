// vuzazuz: moves report templates between report-explorer databases and exchange files.
// main only parses the command line, runs the chosen subcommand and maps its outcome to the exit
// status.
#include <clocale>
#include <csignal>
#include <exception>
#include <iostream>

#include "apps/cli/Commands.h"
#include "apps/cli/TerminalText.h"
#include "platform/ado/ConnectionString.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz::cli {

namespace {
int exitStatus = ExitOk;
}  // namespace

void SetExitStatus(int status) {
    exitStatus = status;
}
int ExitStatus() {
    return exitStatus;
}

void Fail(const std::string& message) {
    std::cerr << "vuzazuz: " << TerminalLine(ado::WithoutPassword(message)) << '\n';
    SetExitStatus(ExitFalse);
}

}  // namespace vuzazuz::cli

int main(int argc, char** argv) {
    namespace cli = vuzazuz::cli;
    std::setlocale(LC_ALL, "");
    // Past a file-size limit a write then fails with EFBIG ("File too large"), which the command
    // reports with the file's name, instead of the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Moves report templates between report-explorer databases and exchange files (.vav)."};
    app.name("vuzazuz");
    app.require_subcommand(1);
    app.fallthrough(false);
    app.set_version_flag("--version", "vuzazuz " VUZAZUZ_VERSION, "Print the version and exit");
    cli::AddDataFileCommands(app);
    cli::AddDatabaseCommands(app);
    cli::AddTransferCommands(app);
    cli::AddEditorCommands(app);
    cli::AddConvertCommands(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return cli::ExitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return cli::ExitOk;
    } catch (const CLI::CallForVersion&) {
        std::cout << "vuzazuz " VUZAZUZ_VERSION "\n";
        return cli::ExitOk;
    } catch (const CLI::ParseError& e) {
        std::cerr << "vuzazuz: " << cli::TerminalLine(ado::WithoutPassword(e.what()))
                  << "\nRun with --help for more information.\n";
        return cli::ExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << "vuzazuz: error: out of memory\n";
        return cli::ExitError;
    } catch (const std::exception& e) {
        std::cerr << "vuzazuz: error: " << cli::TerminalLine(ado::WithoutPassword(e.what())) << '\n';
        return cli::ExitError;
    }
    return cli::ExitStatus();
}
