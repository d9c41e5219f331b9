// import's own options beyond the run's: what an import does besides replacing (--no-validate,
// --no-replace, --skip-same, --backup DIR) and the dry run (--dry-run), which says what the
// import would do and writes nothing.
//
// ShowPlan prints a plan: a line per file on standard output, or with json one JSON object, and
// the summary on standard error; a plan in which a file would be refused (or a directory has no
// file to import) ends the command with Cause::ReportOrFile, as the import itself would. Main
// thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "host/ImportPlan.h"
#include "host/Session.h"

namespace vuzazuz::cli {

struct ImportChoices {
    bool dryRun = false;
    bool noValidate = false;
    bool noReplace = false;
    bool skipSame = false;
    std::optional<std::string> backup;

    void AddTo(CLI::App& command);
    // The session's settings that the options give.
    [[nodiscard]] host::Settings Settings() const;
};

// What the command shows of a path or a message it did not name so itself (standard input's file).
using Shown = std::function<std::string(const std::string&)>;

void ShowPlan(const host::ImportPlan& plan, bool json, const Shown& shown);
// With json, the plan's JSON object of a dry run that could not start: result "failed" and the error.
void ShowPlanFailure(const std::string& error);

}  // namespace vuzazuz::cli
