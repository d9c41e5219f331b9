// The subcommands of `vuzazuz` and what they share.
//
// Each Add...Commands function adds its subcommands to the application; a subcommand's callback
// does its work through the library and says how it ended with EndWith (Cause::Success unless it
// says otherwise). Errors are not caught there: RunCommandLine turns an exception into one line
// "vuzazuz: error: MESSAGE" and the exit status of its cause (CauseOf), and a usage error into
// status 2. Every cause has one exit status, whatever the command (kExitStatuses, which --help
// prints).
//
// Output: what a command answers (listings, records, JSON, the files a run wrote) goes to
// standard output; everything else (progress, closing lines, notes, errors) to standard error,
// and with -q only the errors. Standard output is flushed and checked once, when the command ends:
// a write to it that failed is "vuzazuz: write error: REASON" with the status of a file that
// could not be written; a reader that has gone ends the command by SIGPIPE.
#pragma once

#include <CLI/CLI.hpp>

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Errors.h"

namespace vuzazuz::cli {

// Why a command ended as it did.
enum class Cause {
    Success,
    // A report or file could not be handled: what it holds, its name, reading or writing it.
    ReportOrFile,
    // diff and status: the two sides differ.
    Different,
    Usage,
    // The database could not be used, or the program itself failed.
    DatabaseOrProgram,
    // Ctrl-C, SIGTERM or SIGHUP stopped a run.
    Stopped,
};

struct ExitStatusRow {
    Cause cause;
    int status;
    std::string_view help;  // as --help prints it, lines after the first indented to line up
};

// The one table of causes and exit statuses.
inline constexpr std::array<ExitStatusRow, 6> kExitStatuses{{
    {Cause::Success, 0, "Success"},
    {Cause::ReportOrFile, 1,
     "A report or file could not be handled: a file that is no exchange file (or has another key,\n"
     "       or holds no whole report), a template that does not parse, a file or directory that\n"
     "       cannot be read or written (standard output included), a report or folder that is not\n"
     "       there or cannot be exported under its name; or a run with --keep-going had failures"},
    {Cause::Different, 1, "diff and status: the two sides differ (every error of theirs is status 3)"},
    {Cause::Usage, 2, "Usage error (an unknown command or option, a missing argument)"},
    {Cause::DatabaseOrProgram, 3,
     "The database could not be used: it does not open, is no explorer database, or a statement\n"
     "       failed; or the program could not run (no display for a window, out of memory)"},
    {Cause::Stopped, 130,
     "Ctrl-C, SIGTERM or SIGHUP stopped a run: the report in progress was completed, no other\n"
     "       was started (\"stopped after N of M reports\")"},
}};

// What the program needs in order to run is missing (a display for a window, the window program):
// an error of the program rather than of a report, a file or the database.
class EProgramError : public rtl::EInvalidOperation {
  public:
    using EInvalidOperation::EInvalidOperation;
};

[[nodiscard]] int StatusOf(Cause cause);
// The table as --help prints it.
[[nodiscard]] std::string ExitStatusHelp();
// The cause of an error that ended a command: the database's errors, EProgramError, running out of
// memory and errors that are not the library's are DatabaseOrProgram; every other error of the
// library is about a report or file.
[[nodiscard]] Cause CauseOf(const std::exception& error);

// Says how the command ended; of several causes, the one of the highest status stands.
void EndWith(Cause cause);
// For the commands whose status 1 says that what they compared differs (diff, status): from here on
// every cause of an error ends the command with the status of DatabaseOrProgram, so that 1 says only
// that.
void ErrorsEndAsTrouble();
[[nodiscard]] int ExitStatus();

// Says why a report or file could not be handled, on stderr ("vuzazuz: MESSAGE"), and ends the
// command with Cause::ReportOrFile.
void Fail(const std::string& message);
// Says what error ended the command, on stderr ("vuzazuz: error: MESSAGE"), and ends it with cause.
void Error(const std::string& message, Cause cause);
// A line for the user that is no result and no error: stderr, unless quiet.
void Note(const std::string& message);
void SetQuiet(bool quiet);
[[nodiscard]] bool Quiet();
// Adds -q,--quiet to the command; what it silences is said by what.
void AddQuietFlag(CLI::App& command, const std::string& what);

// The options that may come before the command: --db, --key and --key-file stand in for the
// command's own (which win over them), and they win over the environment and the configuration
// file; --profile (also after the command) chooses the configuration file's profile; -W asks for
// the database's password before connecting.
struct GlobalOptions {
    std::optional<std::string> db;
    std::optional<std::string> key;
    std::optional<std::string> keyFile;
    std::optional<std::string> profile;
    bool askPassword = false;
};
[[nodiscard]] GlobalOptions& Globals();
// The command line as given, without the program's name.
[[nodiscard]] const std::vector<std::string>& CommandArguments();

// Adds the options that come before the command (GlobalOptions) to the program, and --profile to
// each of its commands (but help); both programs call it once their commands are added.
void AddGlobalOptions(CLI::App& app);
// Adds -W,--password to the command: ask for the database's password before connecting.
void AddPasswordFlag(CLI::App& command);

// "Environment:" and "Example:" paragraphs for a command's help.
[[nodiscard]] std::string HelpFooter(const std::vector<std::string>& environment, const std::string& example);

// Parses the command line and runs the chosen command; answers the exit status. name is the
// program's name in messages.
[[nodiscard]] int RunCommandLine(CLI::App& app, int argc, char** argv);

void AddDataFileCommands(CLI::App& app);  // show, pack, records
void AddDatabaseCommands(CLI::App& app);  // init, ls
void AddTransferCommands(CLI::App& app);  // export, import
void AddConvertCommands(CLI::App& app);   // convert
void AddDiffCommands(CLI::App& app);      // diff, status, sync
void AddSearchCommands(CLI::App& app);    // grep, uses
// help [COMMAND]; added last, as it lists the others.
void AddHelpCommand(CLI::App& app);

// The program vuzazuz: its commands, options and help (Program.cpp).
void SetUpProgram(CLI::App& app);
// The "Files:" paragraph of the help: the configuration file.
[[nodiscard]] std::string ConfigurationHelp();
}  // namespace vuzazuz::cli
