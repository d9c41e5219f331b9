/*
 * Declares the options that steer an import, turns them into the importer's settings, and prints
 * the plan of a dry run. AddTo binds the options to the fields, so Settings has to be called after
 * parsing. Settings does not carry dryRun: the caller has to act on it by making a plan and
 * passing it to ShowPlan instead of importing. ShowPlan writes JSON or plain lines and closes with
 * a failure when anything would be refused; ShowPlanFailure writes the JSON for an error.
 */
#include "apps/cli/ImportChoices.h"

#include <iostream>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/TerminalText.h"

namespace vuzazuz::cli {

namespace {

// Wide enough for the longest action, "unchanged", and a blank.
constexpr std::size_t kActionWidth = 10;

// Used for the new values and for each old report, so both have the same keys and can be compared
// one to one.
Json DatedValues(std::int32_t size, std::int32_t type, double modified) {
    Json values;
    values["size"] = size;
    values["type"] = type;
    values["modified"] = modified;
    values["modifiedIso"] = JsonIsoDate(modified);
    return values;
}

Json Texts(const std::vector<std::string>& texts) {
    // Made an array from the start, so that no texts give [] and not null.
    Json list = Json::array();
    for (const std::string& text : texts) {
        list.push_back(JsonText(text));
    }
    return list;
}

// Gives one of two shapes. A refused file has path, action, reason, line and column, and returns
// early; the others describe the report to be written. A reader has to look at action before the
// remaining keys.
Json FileJson(const host::PlannedFile& file, const Shown& shown) {
    const TImportStep& step = file.step;
    const bool refused = step.Action == TImportAction::Refuse;
    Json j;
    PutText(j, "path", shown(step.FileName));
    j["action"] = std::string(ImportActionName(step.Action));
    if (refused) {
        PutText(j, "reason", shown(step.Reason));
        // Null when the file is refused for something other than a fault in its template, so the
        // keys are there either way.
        j["line"] = step.TemplateFault ? Json(step.TemplateFault->line) : Json(nullptr);
        j["column"] = step.TemplateFault ? Json(step.TemplateFault->column) : Json(nullptr);
        return j;
    }
    PutText(j, "report", host::ReportPath(step));
    // A folder that is still to be made has no id yet.
    j["folderId"] = step.NewFolders > 0 ? Json(nullptr) : Json(step.FolderId);
    j["recycleBin"] = step.RecycleBin;
    j["folder"] = Texts(step.FolderPath);
    j["newFolders"] = Texts(file.FoldersMade());
    PutText(j, "name", step.ItemName);
    j["earlier"] = file.earlier.empty() ? Json(nullptr) : JsonText(shown(file.earlier));
    j["new"] = DatedValues(step.Size, step.Type, step.Modified);
    Json old = Json::array();
    // A list, as Existing can hold several reports; it is [] when there is none.
    for (const TStoredReport& report : step.Existing) {
        Json o;
        o["id"] = report.ItemId;
        o.update(DatedValues(report.Size, report.Type, report.Modified));
        old.push_back(std::move(o));
    }
    j["old"] = std::move(old);
    // An ItemId of 0 means that there is no item yet, and is given as null so that it is not taken
    // for an id.
    j["itemId"] = step.ItemId == 0 ? Json(nullptr) : Json(step.ItemId);
    return j;
}

// A problem of the plan as a whole counts as much as a refused file. ShowPlan uses this for both
// the result in the JSON and the way it ends, so the two agree.
bool Refuses(const host::ImportPlan& plan) {
    return !plan.problems.empty() || plan.Count(TImportAction::Refuse) > 0;
}

}  // namespace

void ImportChoices::AddTo(CLI::App& command) {
    command.add_flag(
        "--dry-run", dryRun,
        "Say what the import would do with each file, and write nothing (no folder made, no "
        "write lock taken): the folders it would make, the reports it would add, replace (old "
        "size and modified date beside the new), leave unchanged or keep, and the files it would "
        "refuse and why; exit status 1 when it would refuse one. With --json, the plan as one "
        "JSON object: result (planned, or refused where any file would be), summary, the counts "
        "(added, replaced, unchanged, kept, refused, newFolders), problems, and files, each "
        "with path, action and, where refused, reason, line and column; else report, "
        "folderId (null for a folder still to be made), recycleBin, folder, newFolders, name, "
        "earlier (a file before it that writes the same report), new and old (size, type, "
        "modified, modifiedIso) and itemId");
    command.add_flag(
        "--no-validate", noValidate,
        "Store text templates as they come: without it each one is parsed first, and a file whose "
        "template does not parse is refused with its line and column before anything is written");
    command.add_flag("--no-replace", noReplace,
                     "Leave a report of the same name in the target folder as it is (counted as kept)");
    command.add_flag(
        "--skip-same", skipSame,
        "Leave a report whose template, type, size and dates are the file's as it is (counted as "
        "unchanged): a second import of a directory writes nothing");
    command
        .add_option("--backup", backup,
                    "Before a report is replaced, write its row into DIR/DATE/NAME.vav: DATE its modified "
                    "date as YYYY-MM-DDTHHMMSS ('undated' for none; .2, .3, ... after it where the name is "
                    "taken), NAME the name an export gives it, so that importing the file puts that version "
                    "back in its folder (vuzazuz import DIR/DATE/NAME.vav). A backup that cannot be written "
                    "stops that report's import and changes nothing")
        ->type_name("DIR");
}

host::Settings ImportChoices::Settings() const {
    host::Settings s;
    // The two "no" flags are turned round here: without options, templates are validated and
    // reports replaced, same reports are not skipped and the backup directory is as the field
    // holds it.
    s.validateTemplates = !noValidate;
    s.replaceReports = !noReplace;
    s.skipSame = skipSame;
    s.backupDirectory = backup;
    return s;
}

void ShowPlan(const host::ImportPlan& plan, bool json, const Shown& shown) {
    const std::string summary = "dry run, nothing written: " + plan.Summary();
    if (json) {
        Json j;
        j["result"] = Refuses(plan) ? "refused" : "planned";
        PutText(j, "summary", summary);
        j["added"] = plan.Count(TImportAction::Add);
        j["replaced"] = plan.Count(TImportAction::Replace);
        j["unchanged"] = plan.Count(TImportAction::Unchanged);
        j["kept"] = plan.Count(TImportAction::Keep);
        j["refused"] = plan.Count(TImportAction::Refuse);
        j["newFolders"] = plan.NewFolders();
        Json problems = Json::array();
        for (const std::string& problem : plan.problems) {
            problems.push_back(JsonText(shown(problem)));
        }
        j["problems"] = std::move(problems);
        Json files = Json::array();
        for (const host::PlannedFile& file : plan.files) {
            files.push_back(FileJson(file, shown));
        }
        j["files"] = std::move(files);
        // One object, written only when it is complete, and flushed before anything goes to
        // standard error.
        std::cout << JsonLine(j) << std::flush;
    } else {
        for (const host::PlannedFile& file : plan.files) {
            std::string action(ImportActionName(file.step.Action));
            // Pads to the column width but leaves at least one blank: "unchanged" has 9 letters
            // and gets one, a name of 4 letters gets six, and one of 12 would grow to 13 and still
            // stand apart from the path.
            action.resize(std::max(action.size() + 1, kActionWidth), ' ');
            std::cout << action
                      << TerminalLine(shown(file.step.FileName) + ": " + shown(host::PlanDetails(file)))
                      << '\n';
        }
    }
    // Printed with --json too, so the problems then appear both in the object and on standard
    // error.
    for (const std::string& problem : plan.problems) {
        std::cerr << "vuzazuz: " << TerminalLine(shown(problem)) << '\n';
    }
    if (Refuses(plan)) {
        Fail(summary);
    } else {
        Note(summary);
    }
}

// Uses the same "result" key as ShowPlan, so a reader of the JSON tells planned, refused and
// failed apart by one value. It only prints; ending with an error is left to the caller.
void ShowPlanFailure(const std::string& error) {
    Json j;
    j["result"] = "failed";
    PutText(j, "error", error);
    std::cout << JsonLine(j) << std::flush;
}

}  // namespace vuzazuz::cli
