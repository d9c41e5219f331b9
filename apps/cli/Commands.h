// The subcommands of `vuzazuz` and what they share.
//
// Each Add...Commands function adds its subcommands to the application; a subcommand's callback
// does its work through the library and sets the exit status with SetExitStatus (ExitOk unless it
// says otherwise). Errors are not caught here: main turns an rtl::Exception into one line
// "vuzazuz: error: MESSAGE" and exit status 3, and a usage error into status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vuzazuz::cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFalse = 1;  // the operation answered false
inline constexpr int ExitUsage = 2;
inline constexpr int ExitError = 3;  // an error was raised

void SetExitStatus(int status);
[[nodiscard]] int ExitStatus();

// Says why an operation answered false, on stderr, and sets the status to ExitFalse.
void Fail(const std::string& message);

void AddDataFileCommands(CLI::App& app);  // show, pack, records
void AddDatabaseCommands(CLI::App& app);  // init, ls
void AddTransferCommands(CLI::App& app);  // export, import
void AddEditorCommands(CLI::App& app);    // edit, edit-template (windows on the display)
void AddConvertCommands(CLI::App& app);   // convert
}  // namespace vuzazuz::cli
