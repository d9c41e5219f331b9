// ExplorerModel: what the explorer's own actions do to the database (rename, move, delete to and
// restore from the recycle bin, new and deleted folders, the recycle bin emptied, cut and paste),
// their undo and redo, and the counts a status bar shows; without a display.
//
// The model works on the component given (its query and column names; the component outlives the
// model) and on the listing the front end read last, which it does not keep: an action names its
// reports and folders by id, takes them as that listing shows them, and changes each with one
// management statement (database/ExplorerStatements.h) that leaves a row alone when it is no longer
// so. A name the exports could not write under (TNameDelimiters, the component's AutoNames) is
// refused before anything runs. Each action that changed something goes onto the undo stack as one
// entry of steps; undo runs the steps back, redo again, and a step whose row another user changed
// meanwhile is told and left out. A new action empties the redo stack. The model remembers, for
// the session, which folder a report it deleted came from, so that a restore puts it back there.
// An import the front end ran goes onto the stack too (Imported): its undo takes out the reports it
// stored and imports back, from the backups the import kept (TImportOptions::BackupDirectory), the
// reports it replaced, in one transaction per report; its redo imports the files again.
//
// Refusals and what was done come back as an ActionOutcome in words for the user; the database's
// errors (ado::EDatabaseError) and the names' (rtl::EArgumentError) reach the caller, the undo stack
// then as it was. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/ExplorerStatements.h"
#include "host/Listing.h"
#include "host/Runs.h"

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

struct ActionOutcome {
    bool ok = true;    // all that was asked was done
    std::string text;  // what was done, or why (not all of) it was not
    // Where the front end shows the result: the folder to select and the reports in it.
    std::optional<std::int32_t> folder;
    std::vector<std::int32_t> items;
};

// One undoable change: a management statement and the one that takes it back. Each answers
// TManageResult::Done when it changed its row.
struct UndoStep {
    std::string what;     // "\"Sales\"": named in the outcome where the step cannot be taken
    bool folder = false;  // a folder's step (else a report's)
    std::function<TManageResult(TExplorerStatements&)> undo;
    std::function<TManageResult(TExplorerStatements&)> redo;
};

// One action as the undo stack holds it: "rename of \"Sales\"", with its steps in the order done.
struct UndoEntry {
    std::string name;
    std::vector<UndoStep> steps;
};

class ExplorerModel {
  public:
    // How many actions undo goes back at most.
    static constexpr std::size_t kUndoDepth = 100;
    // The name a new folder gets, numbered where a folder of the parent has it already.
    static constexpr std::string_view kNewFolderName = "New folder";

    explicit ExplorerModel(TVuzazuz& component);

    // ---- reports ----
    [[nodiscard]] ActionOutcome RenameReport(const Listing& listing, std::int32_t itemId,
                                             std::string_view name);
    // Into a folder (0: the top level); reports from the recycle bin are restored there.
    [[nodiscard]] ActionOutcome MoveReports(const Listing& listing, const std::vector<std::int32_t>& itemIds,
                                            std::int32_t folderId);
    // Into the recycle bin, dated now.
    [[nodiscard]] ActionOutcome DeleteReports(const Listing& listing,
                                              const std::vector<std::int32_t>& itemIds);
    // Out of the recycle bin, each into the folder the model saw it deleted from where that is still
    // there, else into the top level.
    [[nodiscard]] ActionOutcome RestoreReports(const Listing& listing,
                                               const std::vector<std::int32_t>& itemIds);
    // Every report of the recycle bin removed for good; it cannot be undone.
    [[nodiscard]] ActionOutcome EmptyRecycleBin(const Listing& listing);

    // ---- folders ----
    [[nodiscard]] ActionOutcome RenameFolder(const Listing& listing, std::int32_t folderId,
                                             std::string_view name);
    [[nodiscard]] ActionOutcome MoveFolder(const Listing& listing, std::int32_t folderId,
                                           std::int32_t parentId);
    // A folder named kNewFolderName (numbered: "New folder 2") under the parent (0: the top level).
    [[nodiscard]] ActionOutcome NewFolder(const Listing& listing, std::int32_t parentId);
    // An empty folder removed.
    [[nodiscard]] ActionOutcome DeleteFolder(const Listing& listing, std::int32_t folderId);

    // ---- cut and paste ----
    // Reports, or one folder, to be moved by the next Paste; Cut replaces what was cut before.
    void CutReports(const std::vector<std::int32_t>& itemIds);
    void CutFolder(std::int32_t folderId);
    [[nodiscard]] bool HasCut() const { return !cutItems_.empty() || cutFolder_.has_value(); }
    [[nodiscard]] const std::vector<std::int32_t>& CutItems() const { return cutItems_; }
    // Moves what was cut into the folder (0: the top level), which empties the clipboard.
    [[nodiscard]] ActionOutcome Paste(const Listing& listing, std::int32_t folderId);

    // ---- undo and redo ----
    [[nodiscard]] bool CanUndo() const { return !undo_.empty(); }
    [[nodiscard]] bool CanRedo() const { return !redo_.empty(); }
    // "rename of \"Sales\"": what Undo (Redo) would take back (do again); empty when nothing.
    [[nodiscard]] std::string UndoName() const;
    [[nodiscard]] std::string RedoName() const;
    [[nodiscard]] ActionOutcome Undo();
    [[nodiscard]] ActionOutcome Redo();
    // An action of the front end's own making onto the undo stack.
    void PushUndo(UndoEntry entry);
    // An import the front end ran, with backups of what it replaced, onto the undo stack: the
    // reports it added or replaced (those it left as they were have nothing to undo). into: the
    // folder the files went into under their own names; none where their names said where.
    void Imported(const RunOutcome& outcome, std::optional<std::int32_t> into);
    // Where the imports of undo and redo keep the reports they replace when the component's import
    // options name no directory for it: the front end's own place, so that every import can be
    // undone again.
    void KeepReplacedIn(std::string directory) { replacedIn_ = std::move(directory); }
    // Another database is opened (or none): what could be undone, what was cut and where deleted
    // reports came from belong to the one before, and go.
    void Forget();

    // ---- counts ----
    // "12 reports" for the folder shown, with ", 3 selected" when more than one is.
    [[nodiscard]] static std::string Counts(std::size_t shown, std::size_t selected);

  private:
    // What a report or folder action runs on: the component's statements with its names in force.
    [[nodiscard]] TExplorerStatements Statements();
    // Why the exports could not write a report of that name in the folder, or a folder of that
    // name under parent; empty when they could.
    [[nodiscard]] std::string ReportNameProblem(const Listing& listing, std::int32_t folderId,
                                                std::string_view name) const;
    [[nodiscard]] std::string FolderNameProblem(const Listing& listing, std::int32_t parentId,
                                                std::string_view name) const;
    // Moves the reports (each where `to` says) as one entry, the noun's ("move of 3 reports"); verb
    // says it in the outcome ("Moved 3 reports").
    [[nodiscard]] ActionOutcome Move(const Listing& listing, const std::vector<std::int32_t>& itemIds,
                                     const std::function<std::int32_t(const ListedItem&)>& to,
                                     const std::string& verb, const std::string& noun);
    // One report of an import, as its undo and redo find it: from which file, how it was imported,
    // where it is now and where what it replaced was kept.
    struct ImportedReport {
        std::string file;
        std::optional<std::int32_t> into;
        bool autoNames = true;
        TItemPlace place;
        std::vector<std::string> backups;
    };
    [[nodiscard]] TManageResult TakeBack(TExplorerStatements& statements, ImportedReport& report);
    [[nodiscard]] TManageResult ImportAgain(ImportedReport& report);
    // Imports the files as an undo or redo does: with backups (replacedIn_ where the options name no
    // directory), replacing, nothing skipped; where into is none, as their names say.
    [[nodiscard]] RunOutcome ImportForUndo(const std::vector<std::string>& files,
                                           std::optional<std::int32_t> into, bool autoNames);
    // Runs the steps of an entry one way; those done make the entry that goes the other way.
    [[nodiscard]] ActionOutcome Replay(UndoEntry entry, bool back);
    void Done(UndoEntry entry);

    TVuzazuz& c_;
    std::deque<UndoEntry> undo_;
    std::vector<UndoEntry> redo_;
    std::vector<std::int32_t> cutItems_;
    std::optional<std::int32_t> cutFolder_;
    // Where the reports this model put into the recycle bin came from, and their Deleted dates then.
    struct Origin {
        std::int32_t folderId = 0;
        rtl::Variant deleted;
    };
    std::map<std::int32_t, Origin> origins_;
    std::string replacedIn_;
};

// A folder's path as the user reads it: "Sales / Monthly", "the top level", "the recycle bin".
[[nodiscard]] std::string FolderTitle(const Listing& listing, std::int32_t folderId);

}  // namespace vuzazuz::host
