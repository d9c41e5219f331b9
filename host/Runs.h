// Runs: export and import as every front end starts them, and how each one ended.
//
// Each function runs one of the component's public operations on the component given (which
// must have its query assigned) and answers a RunOutcome: done, stopped by the Stop button after
// N of M, or failed at a report or file, with the reason in words a user knows. Errors the
// operation raises become a failed outcome too, so a front end only shows the outcome. While the
// run lasts the component's progress and per-report events go to the observer (the handlers the
// host had set are restored afterwards). Main thread only, one run at a time per component.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

struct RunOutcome {
    enum class State { Done, Stopped, Failed };
    State state = State::Done;
    std::int32_t done = 0;   // reports written or read
    std::int32_t total = 0;  // reports the run set out to handle (0 where it never got that far)
    std::string failedAt;    // the report or file the run failed at, when there is one
    std::string reason;      // why it failed
    bool raised = false;     // an error ended it (rather than an operation answering false)

    [[nodiscard]] bool Failed() const { return state == State::Failed; }
    // One line for the user: "exported 3 reports", "stopped after 432 of 3,000 reports",
    // "export failed at REPORT: REASON". verb is "exported" or "imported".
    [[nodiscard]] std::string Summary(std::string_view verb) const;
};

// "1 report", "3,000 reports".
[[nodiscard]] std::string Reports(std::int64_t count);
// 3000 as "3,000".
[[nodiscard]] std::string Grouped(std::int64_t number);

struct RunObserver {
    std::function<void(std::int32_t done, std::int32_t total)> progress;
    // "wrote PATH" / "read PATH as item ID", one per report, and the component's notices.
    std::function<void(const std::string& line)> report;
    // For runs of the host's own making (a list of files): asked before each report whether the
    // user has asked to stop. Folder runs take Stop from the progress window.
    std::function<bool()> stopRequested;
};

[[nodiscard]] RunOutcome ExportItem(TVuzazuz& component, std::int32_t itemId,
                                    const RunObserver& observer = {});
// The reports of one folder, or with tree of every folder below it too.
[[nodiscard]] RunOutcome ExportFolder(TVuzazuz& component, std::int32_t folderId, bool tree,
                                      const RunObserver& observer = {});
// Every exchange file of the directory, into the folders their names encode.
[[nodiscard]] RunOutcome ImportDirectory(TVuzazuz& component, const std::string& directory,
                                         const RunObserver& observer = {});
// These files, into the folders their names encode, or all into one folder under their own names.
[[nodiscard]] RunOutcome ImportFiles(TVuzazuz& component, const std::vector<std::string>& files,
                                     std::optional<std::int32_t> into, const RunObserver& observer = {});

}  // namespace vuzazuz::host
