// The subcommands of `vuzazuz` and what they share.
//
// Each Add...Commands function adds its subcommands to the application; a subcommand's callback
// does its work through the library and sets the exit status with SetExitStatus (ExitOk unless it
// says otherwise). Errors are not caught there: RunCommandLine turns an rtl::Exception into one
// line "vuzazuz: error: MESSAGE" and exit status 3, and a usage error into status 2.
//
// Output: what a command answers (listings, records, JSON, the files a run wrote) goes to
// standard output; everything else (progress, closing lines, notes, errors) to standard error,
// and with -q only the errors.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vuzazuz::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFalse = 1;  // the operation answered false, or a run kept going past failures
inline constexpr int ExitUsage = 2;
inline constexpr int ExitError = 3;      // an error was raised
inline constexpr int ExitStopped = 130;  // Ctrl-C (or SIGTERM, SIGHUP) stopped a run

void SetExitStatus(int status);
[[nodiscard]] int ExitStatus();

// Says why an operation answered false, on stderr, and sets the status to ExitFalse.
void Fail(const std::string& message);
// A line for the user that is no result and no error: stderr, unless quiet.
void Note(const std::string& message);
void SetQuiet(bool quiet);
[[nodiscard]] bool Quiet();
// Adds -q,--quiet to the command; what it silences is said by what.
void AddQuietFlag(CLI::App& command, const std::string& what);

// --db and --key given before the command: each command's own option wins over them, and they
// win over the environment.
struct GlobalOptions {
    std::optional<std::string> db;
    std::optional<std::string> key;
};
[[nodiscard]] GlobalOptions& Globals();
// The command line from the command's name on, as given.
[[nodiscard]] const std::vector<std::string>& CommandArguments();

// "Environment:" and "Example:" paragraphs for a command's help.
[[nodiscard]] std::string HelpFooter(const std::vector<std::string>& environment, const std::string& example);

// Parses the command line and runs the chosen command; answers the exit status. name is the
// program's name in messages.
[[nodiscard]] int RunCommandLine(CLI::App& app, int argc, char** argv);

void AddDataFileCommands(CLI::App& app);  // show, pack, records
void AddDatabaseCommands(CLI::App& app);  // init, ls
void AddTransferCommands(CLI::App& app);  // export, import
void AddConvertCommands(CLI::App& app);   // convert
// help [COMMAND]; added last, as it lists the others.
void AddHelpCommand(CLI::App& app);
}  // namespace vuzazuz::cli
