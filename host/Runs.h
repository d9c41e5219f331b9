// Runs: export and import as every front end starts them, and how each one ended.
//
// Each function runs one of the component's public operations on the component given (which
// must have its query assigned) and answers a RunOutcome: done, stopped by the Stop button after
// N of M, or failed at a report or file, with the reason in words a user knows. Errors the
// operation raises become a failed outcome too, so a front end only shows the outcome. The
// outcome lists each report handled (RunItem), the failed one included. While the run lasts the
// component's progress and per-report events go to the observer (the handlers the host had set
// are restored afterwards).
//
// A folder export or a directory import with OnFailure::KeepGoing goes on past a report or file
// that fails: each failure is a RunItem that is not ok (and reaches the observer as it happens),
// the run counts them, and it still ends Done, or Stopped by Stop. Only an error that leaves no
// report to go on with (the folder list cannot be read) fails the run itself.
//
// A run that would end done or stopped checks first that the database's name still names the file
// its connection opened (an embedded engine's): where the file was removed or replaced during the run, the
// run fails (raised) with the reason, which says where what was written went. Main thread only, one run at a
// time per component.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

// One report of a run: the exchange file, the report item and whether it went through.
struct RunItem {
    std::string path;           // the exchange file (empty where an export failed before naming it)
    std::int32_t id = 0;        // the report item (0 where an import failed)
    std::int32_t folderId = 0;  // its folder
    std::string name;           // its name (empty where an import failed before reading it)
    bool ok = true;
    std::string reason;  // why it failed
    // An import's: what it did ("add", "replace", "unchanged" or "keep"; see TImportAction) and
    // where it kept the reports it replaced.
    std::string action;
    std::vector<std::string> backups;
};

struct RunOutcome {
    enum class State { Done, Stopped, Failed };
    State state = State::Done;
    std::int32_t done = 0;        // reports written or read
    std::int32_t total = 0;       // reports the run set out to handle (0 where it never got that far)
    std::string failedAt;         // the report or file the run failed at, when there is one
    std::string reason;           // why it failed
    bool raised = false;          // an error ended it (rather than an operation answering false)
    bool databaseFailed = false;  // that error was the database's (FromDatabase)
    std::int32_t failures = 0;    // reports that failed in a run that kept going
    // Of the reports done, the imports' that left their report as it was: the same as the file, or
    // there already while replacing is off.
    std::int32_t unchanged = 0;
    std::int32_t kept = 0;
    std::vector<RunItem> items;  // in the order handled

    [[nodiscard]] bool Failed() const { return state == State::Failed; }
    // The run failed, or kept going past at least one failure.
    [[nodiscard]] bool AnyFailed() const { return Failed() || failures > 0; }
    // One line for the user: "exported 3 reports", "stopped after 432 of 3,000 reports",
    // "export failed at REPORT: REASON", "exported 5 of 7 reports, 2 failed". verb is "exported" or
    // "imported"; where (" to DIR"), when given, follows the count of a run that went to its end.
    // Reports left as they were are not counted as imported: "imported 1 of 5 reports, 3
    // unchanged, 1 kept".
    [[nodiscard]] std::string Summary(std::string_view verb, std::string_view where = {}) const;
};

// The count, grouped, and the noun that fits it: "1 folder", "3,000 folders".
[[nodiscard]] std::string Counted(std::int64_t count, std::string_view one, std::string_view many);
// "1 report", "3,000 reports".
[[nodiscard]] std::string Reports(std::int64_t count);
// 3000 as "3,000".
[[nodiscard]] std::string Grouped(std::int64_t number);

// Whether the error is the database's (it could not be opened or used, a statement failed), rather
// than one of a report or file.
[[nodiscard]] bool FromDatabase(const std::exception& error);

// An error of reading an exchange file as a user reads it: for a file that does not descramble,
// the message with its likely causes.
[[nodiscard]] std::string ReadingError(const std::string& message);
// The same, naming the file: "PATH: Invalid file format. (wrong key, or not an exchange file)".
[[nodiscard]] std::string FileError(const std::string& path, const std::string& message);

struct RunObserver {
    std::function<void(std::int32_t done, std::int32_t total)> progress;
    // "wrote PATH" / "read PATH as item ID", one per report written or read, and the component's
    // notices.
    std::function<void(const std::string& line)> report;
    // Each report as it is handled, failed ones included.
    std::function<void(const RunItem& item)> item;
    // For runs of the host's own making (a list of files): asked before each report whether the
    // user has asked to stop. Folder runs take Stop from the progress window.
    std::function<bool()> stopRequested;
};

enum class OnFailure { Stop, KeepGoing };

[[nodiscard]] RunOutcome ExportItem(TVuzazuz& component, std::int32_t itemId,
                                    const RunObserver& observer = {});
// The reports of one folder, or with tree of every folder below it too.
[[nodiscard]] RunOutcome ExportFolder(TVuzazuz& component, std::int32_t folderId, bool tree,
                                      const RunObserver& observer = {},
                                      OnFailure onFailure = OnFailure::Stop);
// Every exchange file of the directory, into the folders their names encode.
[[nodiscard]] RunOutcome ImportDirectory(TVuzazuz& component, const std::string& directory,
                                         const RunObserver& observer = {},
                                         OnFailure onFailure = OnFailure::Stop);
// These files, into the folders their names encode, or all into one folder under their own names.
[[nodiscard]] RunOutcome ImportFiles(TVuzazuz& component, const std::vector<std::string>& files,
                                     std::optional<std::int32_t> into, const RunObserver& observer = {});

// Makes the directory and the missing ones above it (an export's target, as the user named it);
// nothing for one that is there or for the empty name (the current directory). Raises
// rtl::EInOutError naming the directory when it cannot be made or names a file.
void MakeDirectory(const std::string& directory);

// Paths handed over together (dropped on a window, say), sorted by what an import makes of them:
// exchange files (*.vav, letter case aside), directories, and the rest, each in the order given.
struct ImportablePaths {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::vector<std::string> others;
    [[nodiscard]] bool Empty() const { return files.empty() && directories.empty(); }
};
[[nodiscard]] ImportablePaths SortPaths(const std::vector<std::string>& paths);

// The files as ImportFiles takes them (into the one folder, or where their names say), then each
// directory as ImportDirectory does; others are left alone. One outcome for them all: the counts
// added up over the runs made, ending with the first run that stopped or failed.
[[nodiscard]] RunOutcome ImportPaths(TVuzazuz& component, const ImportablePaths& paths,
                                     std::optional<std::int32_t> into, const RunObserver& observer = {});

}  // namespace vuzazuz::host
