// vuzazuz: moves report templates between report-explorer databases and exchange files.
// main only sets the commands up and runs the one chosen; the windows of edit and edit-template are
// a program of their own, so that no other command loads a windowing library.
#include <clocale>
#include <csignal>

#include "apps/cli/Commands.h"
#include "platform/rtl/SanitizerSuppressions.h"

int main(int argc, char** argv) {
    namespace cli = vuzazuz::cli;
    std::setlocale(LC_ALL, "");
    // Past a file-size limit a write then fails with EFBIG ("File too large"), which the command
    // reports with the file's name, instead of the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{"Move report templates between report-explorer databases and exchange files (.vav)."};
    cli::SetUpProgram(app);
    return cli::RunCommandLine(app, argc, argv);
}
