/*
 * Works out an import's steps in memory and puts them into words. InOneRead opens the reading
 * transaction and a fresh Planner, and PlanFilesInto and PlanDirectoryInto feed that Planner one
 * path at a time. The component judges each file against the database alone; the Planner then
 * corrects the step by what it remembers of the files before it, so the order of the calls decides
 * the result. Summary and PlanDetails read only the finished plan and need no database.
 */
#include "host/ImportPlan.h"

#include <map>
#include <set>
#include <utility>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::host {

namespace {

// A folder of a plan: the last one of its path that is there, and the names below it that are not.
using FolderKey = std::pair<std::int32_t, std::vector<std::string>>;

// The separator goes in only once there is text before it, so one part comes out bare and no parts
// give an empty string.
std::string Joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : std::string(between)) + part;
    }
    return text;
}

// Only these two actions leave a report behind that a later file of the plan can meet, so only
// they are remembered in written_.
bool Writes(TImportAction action) {
    return action == TImportAction::Add || action == TImportAction::Replace;
}

// Plans the files one after another, each knowing what the earlier ones make.
class Planner {
  public:
    explicit Planner(TVuzazuz& c) : c_(c) {}

    // Asks the component for the file's step as if it came alone, then adjusts madeEarlier,
    // earlier and the action from made_ and written_. Every path adds exactly one entry to
    // plan.files, so the entries stay in the order of the calls.
    void Add(ImportPlan& plan, const std::string& path, std::int32_t folderId) {
        PlannedFile planned;
        planned.step = c_.PlanImportReport(path, folderId);
        TImportStep& step = planned.step;
        if (step.Action == TImportAction::Refuse) {
            // The plan names the file already.
            const std::string named = "Cannot import \"" + path + "\": ";
            // Only this exact opening is cut off; a reason that begins otherwise is kept whole.
            if (step.Reason.starts_with(named)) {
                step.Reason.erase(0, named.size());
            }
            step.Reason = ReadingError(step.Reason);
            plan.files.push_back(std::move(planned));
            // Leaving here keeps a refused file out of made_ and written_: it makes no folder and
            // no report that later files could count on.
            return;
        }
        std::vector<std::string> below;
        // The last NewFolders names of FolderPath are the ones to be made, so NewFolders must not
        // exceed the path's length. For Sales/Quarterly/Year with 2 new folders, i runs over 1 and
        // 2, and below becomes {Quarterly}, then {Quarterly, Year}.
        for (std::size_t i = step.FolderPath.size() - step.NewFolders; i < step.FolderPath.size(); ++i) {
            below.push_back(step.FolderPath[i]);
            // Each longer run of names is a key of its own, and insert fails where an earlier file
            // has put it there. A folder is entered only after those above it, so the ones found
            // already are the first of the step's new folders, which FoldersMade relies on. If an
            // earlier file makes Quarterly, a file for Quarterly/Year gets madeEarlier 1.
            if (!made_.insert({step.FolderId, below}).second) {
                ++planned.madeEarlier;
            }
        }
        // With no new folders below is empty, and the key is the existing folder itself with the
        // report's name.
        const auto report = std::make_pair(FolderKey{step.FolderId, below}, step.ItemName);
        if (const auto earlier = written_.find(report); earlier != written_.end()) {
            planned.earlier = earlier->second;
            // The step was judged against the database, which does not hold the earlier file's
            // report yet, so its action is overruled here. Even an Unchanged step becomes Replace
            // or Keep, since the earlier file will have written over what it was compared with.
            step.Action = c_.ImportOptions.Replace ? TImportAction::Replace : TImportAction::Keep;
        }
        if (Writes(step.Action)) {
            // The latest writer takes the place of the one before. For files a, b and c of one
            // report, c names b when reports are replaced, but a when they are kept, because a
            // kept file writes nothing.
            written_.insert_or_assign(report, path);
        }
        plan.files.push_back(std::move(planned));
    }

  private:
    TVuzazuz& c_;
    std::set<FolderKey> made_;
    std::map<std::pair<FolderKey, std::string>, std::string> written_;
};

// Runs plan over one run of reads of the component's connection, which writes nothing.
template <typename Body>
ImportPlan InOneRead(TVuzazuz& c, Body&& body) {
    // Checked before the query is used for its connection just below.
    if (c.GetAdoQuery() == nullptr) {
        throw rtl::EInvalidOperation("no database is open");
    }
    ado::TOwnTransaction reads(c.GetAdoQuery()->Connection(), ado::TTransactionKind::tkLongRead);
    ImportPlan plan;
    Planner planner(c);
    body(plan, planner);
    // Reached only when body returns. An exception passes to the caller and the plan goes with it,
    // including the files already planned.
    reads.Commit();
    return plan;
}

void PlanFilesInto(TVuzazuz& c, ImportPlan& plan, Planner& planner, const std::vector<std::string>& files,
                   std::optional<std::int32_t> into) {
    const bool autoNames = c.AutoNames;
    // Tests whether a folder was given, not whether its id is nonzero: folder 0 counts as given.
    if (into) {
        c.AutoNames = false;  // the files keep their own names in the one folder, as the run has it
    }
    // Puts the setting back on every way out, including an exception from Add, as the component
    // outlives the plan. Without a chosen folder it writes back the same value.
    const rtl::Finally restore([&]() noexcept { c.AutoNames = autoNames; });
    for (const std::string& file : files) {
        planner.Add(plan, file, into.value_or(-1));
    }
}

// A directory that cannot be used becomes an entry in problems rather than an exception, so
// PlanPaths goes on to the next one.
void PlanDirectoryInto(ImportPlan& plan, Planner& planner, const std::string& directory) {
    if (!rtl::DirectoryExists(directory)) {
        plan.problems.push_back(directory + ": no such directory");
        return;
    }
    // Only the search uses the expanded path. The problems and the planned paths keep the
    // directory as the caller wrote it.
    const std::vector<std::string> names = rtl::SearchDirectory(rtl::ExpandFileName(directory), ".vav").files;
    if (names.empty()) {
        plan.problems.push_back(directory + ": no exchange files (*.vav) to import");
    }
    for (const std::string& name : names) {
        planner.Add(plan, rtl::IncludeTrailingPathDelimiter(directory) + name, -1);
    }
}

}  // namespace

std::vector<std::string> PlannedFile::FoldersMade() const {
    std::vector<std::string> folders;
    // Comes before the arithmetic on the path, which is meant only for steps that import
    // something.
    if (step.Action == TImportAction::Refuse) {
        return folders;
    }
    // Skips the folders that are there and those an earlier file makes. For Sales/Quarterly/Year
    // with 2 new folders, 1 of them made earlier, first is 3 - 2 + 1 = 2, and only the full path
    // is listed.
    const std::size_t first = step.FolderPath.size() - step.NewFolders + madeEarlier;
    for (std::size_t i = first; i < step.FolderPath.size(); ++i) {
        folders.push_back(
            Joined(std::vector<std::string>(step.FolderPath.begin(),
                                            step.FolderPath.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                   "/"));
    }
    return folders;
}

std::int32_t ImportPlan::Count(TImportAction action) const {
    std::int32_t count = 0;
    for (const PlannedFile& file : files) {
        count += file.step.Action == action ? 1 : 0;
    }
    return count;
}

std::int32_t ImportPlan::NewFolders() const {
    std::int32_t count = 0;
    for (const PlannedFile& file : files) {
        // Adding up counts no folder twice, because FoldersMade leaves out what earlier files
        // make.
        count += static_cast<std::int32_t>(file.FoldersMade().size());
    }
    return count;
}

std::string ImportPlan::Summary() const {
    // The order here is the order in the text, and each phrase begins with a space because the
    // number is put right before it.
    const struct {
        TImportAction action;
        const char* words;
    } kinds[] = {
        {TImportAction::Add, " to add"},          {TImportAction::Replace, " to replace"},
        {TImportAction::Unchanged, " unchanged"}, {TImportAction::Keep, " kept"},
        {TImportAction::Refuse, " refused"},
    };
    std::vector<std::string> parts;
    for (const auto& kind : kinds) {
        // Actions that no file has are left out; with no files at all the text has no colon
        // either. The plan's problems are not part of the summary, so a caller has to show them
        // itself.
        if (const std::int32_t count = Count(kind.action); count > 0) {
            parts.push_back(Grouped(count) + kind.words);
        }
    }
    std::string text = Counted(static_cast<std::int64_t>(files.size()), "file", "files");
    if (!parts.empty()) {
        text += ": " + Joined(parts, ", ");
    }
    if (const std::int32_t folders = NewFolders(); folders > 0) {
        text += "; " + Counted(folders, "new folder", "new folders");
    }
    return text;
}

ImportPlan PlanFiles(TVuzazuz& c, const std::vector<std::string>& files, std::optional<std::int32_t> into) {
    return InOneRead(
        c, [&](ImportPlan& plan, Planner& planner) { PlanFilesInto(c, plan, planner, files, into); });
}

ImportPlan PlanDirectory(TVuzazuz& c, const std::string& directory) {
    return InOneRead(
        c, [&](ImportPlan& plan, Planner& planner) { PlanDirectoryInto(plan, planner, directory); });
}

// One planner and one transaction serve both kinds of path, so a file found in a directory can
// meet a folder or report of a file listed singly. The folder in into applies to the single files
// only, and AutoNames is back at its own value before the directories are planned.
ImportPlan PlanPaths(TVuzazuz& c, const ImportablePaths& paths, std::optional<std::int32_t> into) {
    return InOneRead(c, [&](ImportPlan& plan, Planner& planner) {
        PlanFilesInto(c, plan, planner, paths.files, into);
        for (const std::string& directory : paths.directories) {
            PlanDirectoryInto(plan, planner, directory);
        }
    });
}

std::string ReportPath(const TImportStep& step) {
    // A step for the recycle bin shows no folders, whatever its FolderPath holds.
    if (step.RecycleBin) {
        return "recycle bin/" + step.ItemName;
    }
    std::vector<std::string> path = step.FolderPath;
    path.push_back(step.ItemName);
    return Joined(path, "/");
}

std::string PlanDate(double days) {
    // Zero is taken as no date before the range check, so it is never formatted as a day.
    if (days == 0) {
        return "no date";
    }
    if (!rtl::IsDateTimeInRange(days)) {
        return "a date out of range";
    }
    return rtl::FormatDateTime("%Y-%m-%d %H:%M:%S", days);
}

std::string PlanDetails(const PlannedFile& file) {
    const TImportStep& step = file.step;
    const std::string report = ReportPath(step);
    const std::string after = file.earlier.empty() ? "" : ", after " + file.earlier;
    switch (step.Action) {
        case TImportAction::Refuse:
            return step.Reason;
        case TImportAction::Add: {
            const std::vector<std::string> folders = file.FoldersMade();
            if (folders.empty()) {
                return report;
            }
            return report + " (making the " + (folders.size() == 1 ? "folder " : "folders ") +
                   Joined(folders, ", ") + ")";
        }
        case TImportAction::Replace: {
            // Happens when the Planner turned an Add into a Replace: the database has no such
            // report, so there are no old size and date to compare with.
            if (step.Existing.empty()) {
                return report + " (the report of the file before it" + after + ")";
            }
            const TStoredReport& old = step.Existing.front();
            // Where several reports have the name, the sizes and dates shown are those of the
            // first, and the text says so.
            const std::string which = step.Existing.size() > 1
                                          ? Grouped(static_cast<std::int64_t>(step.Existing.size())) +
                                                " reports of the name, the first"
                                          : "item " + std::to_string(old.ItemId);
            return report + " (" + which + ": size " + std::to_string(old.Size) + " -> " +
                   std::to_string(step.Size) + ", modified " + PlanDate(old.Modified) + " -> " +
                   PlanDate(step.Modified) + after + ")";
        }
        case TImportAction::Unchanged:
            return report + " (item " + std::to_string(step.ItemId) + " is the same as the file)";
        // Leaves the switch for the two texts below: one names the earlier file that puts the
        // report there, the other the database's item.
        case TImportAction::Keep:
            break;
    }
    if (!file.earlier.empty()) {
        return report + " (" + file.earlier + " puts it there first, and it stays)";
    }
    return report + " (item " + std::to_string(step.ItemId) + " is there and stays)";
}

}  // namespace vuzazuz::host
