// ImportPlan: what an import of files or directories would do, file by file, as every front end
// shows it before anything is written (the command line's import --dry-run, the explorer's
// preview).
//
// The Plan functions take the files as ImportFiles, ImportDirectory and ImportPaths (Runs.h) take
// them, in their order, with the component's settings and ImportOptions as they are (which must
// have its query assigned). They read the files and the database in one run of reads (one moment
// where the engine has them, holding up no writer) and write nothing: no folder is made, no event
// raised, no write lock taken. A later file's step knows what the earlier ones would do: a folder
// that an earlier file makes is made once, and a report that an earlier file adds or replaces is
// replaced again. What would make the import refuse a file is that file's step, with the reason
// in words for the user; errors of the database reach the caller (ado::EDatabaseError). Main
// thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/Runs.h"
#include "transfer/ImportOptions.h"

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

struct PlannedFile {
    TImportStep step;
    // How many of the step's new folders (the first of them) an earlier file of the plan makes.
    std::size_t madeEarlier = 0;
    // The earlier file of the plan that adds or replaces the same report, where one does.
    std::string earlier;

    // The folders this file's import makes, outermost first, each as its path ("Sales/Quarterly").
    [[nodiscard]] std::vector<std::string> FoldersMade() const;
};

struct ImportPlan {
    std::vector<PlannedFile> files;
    // Where the import would fail as a whole, as the runs say it: "DIR: no such directory",
    // "DIR: no exchange files (*.vav) to import".
    std::vector<std::string> problems;

    [[nodiscard]] std::int32_t Count(TImportAction action) const;
    // Folders the import would make, each once.
    [[nodiscard]] std::int32_t NewFolders() const;
    // "5 files: 2 to add, 1 to replace, 1 unchanged, 1 refused; 2 new folders".
    [[nodiscard]] std::string Summary() const;
};

[[nodiscard]] ImportPlan PlanFiles(TVuzazuz& component, const std::vector<std::string>& files,
                                   std::optional<std::int32_t> into);
[[nodiscard]] ImportPlan PlanDirectory(TVuzazuz& component, const std::string& directory);
[[nodiscard]] ImportPlan PlanPaths(TVuzazuz& component, const ImportablePaths& paths,
                                   std::optional<std::int32_t> into);

// Where a step puts its report, as a path of the explorer's tree: "Sales/Monthly/Summary",
// "Summary" in the root, "recycle bin/Old".
[[nodiscard]] std::string ReportPath(const TImportStep& step);
// A date of a step as the plan shows it: "2024-05-17 13:45:10", or "no date" for none (0).
[[nodiscard]] std::string PlanDate(double days);
// What the file's import would do, after its action's name: "Sales/Monthly/Summary (size 7 -> 33,
// modified ... -> ...)", "... making the folders Sales/Quarterly, Sales/Quarterly/Year", or why it
// is refused.
[[nodiscard]] std::string PlanDetails(const PlannedFile& file);

}  // namespace vuzazuz::host
