/*
 * Carries out an explorer's changes to reports and folders (rename, move, delete, restore, make,
 * paste) and keeps them undoable. A method takes the listing last read, checks the request against
 * it, runs the change through the component's statements and turns the result into an outcome with
 * a message. A change that succeeded goes to Done as an entry of steps, each with an undo and a
 * redo function that carry their own copies of ids, folders and names. Undo and Redo take the
 * newest entry off their stack and hand it to Replay, which puts what it replayed on the other
 * one. Emptying the recycle bin leaves no entry.
 */
#include "host/ExplorerModel.h"

#include <algorithm>
#include <set>
#include <utility>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"
#include "transfer/FileNames.h"
#include "transfer/ImportOptions.h"

namespace vuzazuz::host {

namespace {

// The folder a deleted report is moved to. Tests for the recycle bin elsewhere in the model are
// for an id below 0, not for this one value.
constexpr std::int32_t kRecycleBin = -1;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Why a step changed nothing, after the report's or folder's name.
std::string Why(TManageResult result, bool folder, const std::string& where) {
    // No default case: Done, and a value outside the list, end in the empty text below. The place
    // name matters for two results alone, a name already taken and a folder that is gone.
    switch (result) {
        case TManageResult::Done:
            break;
        case TManageResult::Changed:
            return "it was changed since the list was read (Refresh shows it as it is now)";
        case TManageResult::NameTaken:
            return std::string(folder ? "a folder" : "a report") + " of that name is already in " + where;
        case TManageResult::NoSuchFolder:
            return where + " is no longer there";
        case TManageResult::IntoItself:
            return "a folder cannot go into itself or into a folder below it";
        case TManageResult::NotEmpty:
            return "it still holds reports or folders";
        case TManageResult::BadName:
            return "a name must not be empty, nor longer than " +
                   std::to_string(TExplorerStatements::kMaxItemName) + " characters";
    }
    return {};
}

// "\"Sales\"" for one report, "3 reports" for more.
std::string Named(const std::vector<const ListedItem*>& items) {
    return items.size() == 1 ? Quoted(items.front()->name) : Reports(static_cast<std::int64_t>(items.size()));
}

// The folders from the top level down to folderId's own, as the listing has them.
std::vector<std::string> FolderNames(const Listing& listing, std::int32_t folderId) {
    // Climbs by parent id and puts each name in front, so the outermost comes first: folder 7 "Q1"
    // in folder 3 "Sales" at the top level gives {"Sales", "Q1"}. The climb ends at an id of 0 or
    // less, at a folder the listing lacks, or at one already seen, without which parent links in a
    // loop would keep it going for ever.
    std::vector<std::string> names;
    std::set<std::int32_t> seen;
    for (const ListedFolder* f = listing.Folder(folderId);
         f != nullptr && f->id > 0 && seen.insert(f->id).second; f = listing.Folder(f->parent)) {
        names.insert(names.begin(), f->name);
    }
    return names;
}

bool Contains(const std::vector<std::int32_t>& ids, std::int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Words the place for messages, and so must cope with a folder that has gone from the listing: it
// is then named by its number, as in "folder 12".
std::string FolderTitle(const Listing& listing, std::int32_t folderId) {
    if (folderId == Listing::kRoot) {
        return "the top level";
    }
    if (folderId < 0) {
        return "the recycle bin";
    }
    const ListedFolder* folder = listing.Folder(folderId);
    return folder != nullptr ? Quoted(folder->name) : "folder " + std::to_string(folderId);
}

ExplorerModel::ExplorerModel(TVuzazuz& component) : c_(component) {}

// The model gets its statements through here, so that Initialize has run on the component before a
// change is tried.
TExplorerStatements ExplorerModel::Statements() {
    c_.Initialize();
    return c_.Statements();
}

// With 12 shown and 3 selected the text is "12 reports, 3 selected"; with nothing selected the
// second half is left out.
std::string ExplorerModel::Counts(std::size_t shown, std::size_t selected) {
    std::string text = Reports(static_cast<std::int64_t>(shown));
    if (selected > 0) {
        text += ", " + Grouped(static_cast<std::int64_t>(selected)) + " selected";
    }
    return text;
}

// Tells why the name could not be carried by an exchange file, or gives an empty text when it
// could. The forbidden characters are looked for first, for a plainer message; the rest is judged
// on the base name an export would use.
std::string ExplorerModel::ReportNameProblem(const Listing& listing, std::int32_t folderId,
                                             std::string_view name) const {
    if (ContainsAnyChar(name, kForbiddenFileNameChars)) {
        return "a report name may not hold any of < > \" [ ] |, which no exchange file name can carry";
    }
    // The delimiters are read from the component at each check, since they decide what a name may
    // hold next to the folder path.
    const TNameDelimiters delimiters{c_.FolderDelimiter, c_.RecycleBinDelimiter};
    const bool recycled = folderId < 0;
    const std::vector<std::string> folders =
        recycled ? std::vector<std::string>{} : FolderNames(listing, folderId);
    // With automatic names the folder path is part of the base name, so one report name can pass
    // in one folder and fail in another. Without them the name stands alone. A report in the
    // recycle bin has no folder path, just the recycled mark.
    const std::string base =
        c_.AutoNames ? EncodeBaseName(folders, name, recycled, delimiters) : std::string(name);
    return BaseNameProblem(base, folders, name, recycled, c_.AutoNames, delimiters);
}

// Checks a folder's name as the last part of a path, below the names of its parent's folders. Like
// the check for reports it gives an empty text when there is no problem.
std::string ExplorerModel::FolderNameProblem(const Listing& listing, std::int32_t parentId,
                                             std::string_view name) const {
    if (ContainsAnyChar(name, kForbiddenFileNameChars)) {
        return "a folder name may not hold any of < > \" [ ] |, which no exchange file name can carry";
    }
    // A folder's name reaches a file name only in its reports' folder paths.
    const TNameDelimiters delimiters{c_.FolderDelimiter, c_.RecycleBinDelimiter};
    // The new name is appended to the parent's path and a made-up report is encoded below it, as
    // the check needs a full base name. Automatic names are assumed here whatever the component is
    // set to.
    std::vector<std::string> folders = FolderNames(listing, parentId);
    folders.emplace_back(name);
    constexpr std::string_view sample = "report";
    return BaseNameProblem(EncodeBaseName(folders, sample, false, delimiters), folders, sample, false, true,
                           delimiters);
}

// Records a change that has been made. An entry without steps changed nothing, so it is dropped
// before the redo stack is touched: a move refused in full leaves Redo available.
void ExplorerModel::Done(UndoEntry entry) {
    if (entry.steps.empty()) {
        return;
    }
    // A new change ends the line of undone ones, whose redo steps expect the places as they were
    // before it.
    redo_.clear();
    undo_.push_back(std::move(entry));
    // Beyond kUndoDepth the oldest entries are dropped from the front; Undo and Redo work at the
    // back.
    while (undo_.size() > kUndoDepth) {
        undo_.pop_front();
    }
}

void ExplorerModel::PushUndo(UndoEntry entry) {
    Done(std::move(entry));
}

// Clears everything that refers to reports or folders by id, in one go. Keeping a part would leave
// undo steps, cut marks or origins that speak of rows from before the call.
void ExplorerModel::Forget() {
    undo_.clear();
    redo_.clear();
    cutItems_.clear();
    cutFolder_.reset();
    origins_.clear();
}

std::string ExplorerModel::UndoName() const {
    return undo_.empty() ? std::string() : undo_.back().name;
}

std::string ExplorerModel::RedoName() const {
    return redo_.empty() ? std::string() : redo_.back().name;
}

// Renames one report within its folder. The listing supplies the old name and folder; the
// statement has the last word and can still refuse, for instance when the report has changed since
// the list was read.
ActionOutcome ExplorerModel::RenameReport(const Listing& listing, std::int32_t itemId,
                                          std::string_view name) {
    const auto found = std::find_if(listing.Items().begin(), listing.Items().end(),
                                    [itemId](const ListedItem& i) { return i.id == itemId; });
    if (found == listing.Items().end()) {
        return {false, "Report " + std::to_string(itemId) + " is no longer in the list", {}, {}};
    }
    const ListedItem& item = *found;
    const std::string newName(name);
    // An unchanged name counts as success, but runs no statement and records nothing to undo.
    if (newName == item.name) {
        return {true, "Name unchanged", {}, {itemId}};
    }
    if (const std::string problem = ReportNameProblem(listing, item.folder, newName); !problem.empty()) {
        return {
            false, "Cannot rename " + Quoted(item.name) + " to " + Quoted(newName) + ": " + problem, {}, {}};
    }
    // The place before and the place after differ in the name alone. Undo has to start from the
    // one after and redo from the one before, since that is where the report is when the step is
    // replayed.
    const TItemPlace before{item.id, item.folder, item.name};
    const TItemPlace after{item.id, item.folder, newName};
    TExplorerStatements statements = Statements();
    const TManageResult result = statements.RenameReport(before, newName);
    if (result != TManageResult::Done) {
        return {false,
                "Cannot rename " + Quoted(item.name) + " to " + Quoted(newName) + ": " +
                    Why(result, false, FolderTitle(listing, item.folder)),
                {},
                {}};
    }
    // The functions capture places and names by value, because the entry outlives the listing that
    // item refers to.
    Done({"rename of " + Quoted(item.name),
          {{Quoted(newName), false,
            [after, old = item.name](TExplorerStatements& s) { return s.RenameReport(after, old); },
            [before, newName](TExplorerStatements& s) { return s.RenameReport(before, newName); }}}});
    return {true, "Renamed " + Quoted(item.name) + " to " + Quoted(newName), {}, {itemId}};
}

// The common path of move, delete and restore: the function passed in picks a target folder for
// each report. Reports are moved one by one, so a refusal stops that report and not the others,
// and those that did move become the steps of a single undo entry.
ActionOutcome ExplorerModel::Move(const Listing& listing, const std::vector<std::int32_t>& itemIds,
                                  const std::function<std::int32_t(const ListedItem&)>& to,
                                  const std::string& verb, const std::string& noun) {
    std::vector<const ListedItem*> items;
    // Walking the listing rather than the ids puts the reports in listing order, counts an id
    // given twice once and drops ids that are no longer listed.
    for (const ListedItem& item : listing.Items()) {
        if (Contains(itemIds, item.id)) {
            items.push_back(&item);
        }
    }
    if (items.empty()) {
        return {false, "No report to move: the list has changed (Refresh shows it as it is now)", {}, {}};
    }
    TExplorerStatements statements = Statements();
    UndoEntry entry{noun + " of " + Named(items), {}};
    ActionOutcome outcome;
    std::vector<std::string> refused;
    std::set<std::int32_t> targets;
    for (const ListedItem* item : items) {
        const std::int32_t target = to(*item);
        // Noted before the skip below, so that reports already in place count when the message
        // decides whether there was one target. A skipped report is neither moved nor refused, but
        // still counts among those asked for.
        targets.insert(target);
        if (target == item->folder) {
            continue;
        }
        // Into the recycle bin a report is dated; out of it, it gets back the date it had (none,
        // where the model did not see it go in).
        std::optional<rtl::Variant> deletedAfter;
        // The date stays unset when a move does not cross the recycle bin's border. That differs
        // from rtl::Null(), which is a value handed to the statement to leave the report without a
        // deleted date.
        if (item->folder >= 0 && target < 0) {
            deletedAfter = rtl::Variant(rtl::Now());
        } else if (item->folder < 0 && target >= 0) {
            const auto origin = origins_.find(item->id);
            deletedAfter = origin != origins_.end() ? origin->second.deleted : rtl::Null();
        }
        // Holds the old date just when the move sets a new one, so that undo gives the date back
        // in the same cases and passes none in the others.
        const std::optional<rtl::Variant> deletedBefore =
            deletedAfter ? std::optional<rtl::Variant>(item->deleted) : std::nullopt;
        const TItemPlace before{item->id, item->folder, item->name};
        const TItemPlace after{item->id, target, item->name};
        const TManageResult result = statements.MoveReport(before, target, deletedAfter);
        if (result != TManageResult::Done) {
            refused.push_back(Quoted(item->name) + ": " + Why(result, false, FolderTitle(listing, target)));
            continue;
        }
        // Remembered after the move has succeeded, with the folder and date from before it, for
        // RestoreReports to use. The record stays after a restore and is overwritten the next time
        // the report is deleted.
        if (target < 0) {
            origins_[item->id] = {item->folder, item->deleted};
        }
        outcome.items.push_back(item->id);
        entry.steps.push_back({Quoted(item->name), false,
                               [after, from = item->folder, deletedBefore](TExplorerStatements& s) {
                                   return s.MoveReport(after, from, deletedBefore);
                               },
                               [before, target, deletedAfter](TExplorerStatements& s) {
                                   return s.MoveReport(before, target, deletedAfter);
                               }});
    }
    // One common target is named, as in "Deleted "Sales" to the recycle bin" or "Moved 3 reports
    // into "Archive"". Reports restored to several folders get no place in the message.
    const std::string where = targets.size() == 1 ? (*targets.begin() < 0 ? " to " : " into ") +
                                                        FolderTitle(listing, *targets.begin())
                                                  : std::string();
    const auto moved = static_cast<std::int64_t>(outcome.items.size());
    const auto asked = static_cast<std::int64_t>(items.size());
    // If 3 reports were chosen and one of them was refused or already there, moved is 2 and asked
    // is 3, which gives "Moved 2 of 3 reports" and the target.
    outcome.text = verb + " " +
                   (moved == asked ? (moved == 1 ? Quoted(items.front()->name) : Reports(moved))
                                   : Grouped(moved) + " of " + Reports(asked)) +
                   where;
    if (!refused.empty()) {
        // One refusal is enough to make the outcome not ok, although other reports may have moved;
        // their ids are in the outcome's items and their steps can be undone.
        outcome.ok = false;
        outcome.text += "; left as they were: ";
        for (std::size_t i = 0; i < refused.size(); ++i) {
            outcome.text += (i == 0 ? "" : "; ") + refused[i];
        }
    }
    Done(std::move(entry));
    return outcome;
}

ActionOutcome ExplorerModel::MoveReports(const Listing& listing, const std::vector<std::int32_t>& itemIds,
                                         std::int32_t folderId) {
    ActionOutcome outcome = Move(
        listing, itemIds, [folderId](const ListedItem&) { return folderId; }, "Moved", "move");
    // Move sets no folder, as its targets can differ. Here there is one, and it is given even when
    // reports were refused.
    outcome.folder = folderId;
    return outcome;
}

// Deleting is a move into the recycle bin, which dates the report and remembers where it was. It
// can be undone like other moves until the bin is emptied.
ActionOutcome ExplorerModel::DeleteReports(const Listing& listing, const std::vector<std::int32_t>& itemIds) {
    return Move(
        listing, itemIds, [](const ListedItem&) { return kRecycleBin; }, "Deleted", "delete");
}

// Sends each report back to the folder it was deleted from, as far as the model saw that happen.
// Name clashes in that folder are refused by the statement, report by report.
ActionOutcome ExplorerModel::RestoreReports(const Listing& listing,
                                            const std::vector<std::int32_t>& itemIds) {
    return Move(
        listing, itemIds,
        [this, &listing](const ListedItem& item) {
            if (item.folder >= 0) {
                return item.folder;  // not in the recycle bin: stays where it is
            }
            const auto origin = origins_.find(item.id);
            // The origin counts if it was the top level or a folder the listing still has. A
            // report deleted from folder 7 goes to the top level when folder 7 is gone, and so
            // does one with no recorded origin.
            const bool back =
                origin != origins_.end() && (origin->second.folderId == Listing::kRoot ||
                                             listing.Folder(origin->second.folderId) != nullptr);
            return back ? origin->second.folderId : Listing::kRoot;
        },
        "Restored", "restore");
}

ActionOutcome ExplorerModel::EmptyRecycleBin(const Listing& listing) {
    // Taken before the statement runs, to know whose origins to forget. The number in the message
    // comes from the statement instead, so it can differ from this list if the bin has changed
    // since it was read.
    const std::vector<const ListedItem*> recycled = listing.ItemsIn(Listing::kRecycleBin);
    const int removed = Statements().EmptyRecycleBin();
    for (const ListedItem* item : recycled) {
        origins_.erase(item->id);
    }
    return {true, "Emptied the recycle bin: " + Reports(removed) + " removed for good", {}, {}};
}

ActionOutcome ExplorerModel::RenameFolder(const Listing& listing, std::int32_t folderId,
                                          std::string_view name) {
    const ListedFolder* folder = listing.Folder(folderId);
    // The id must be above 0 as well as listed: the top level and the recycle bin are places, not
    // folders that can be renamed. Moving and deleting a folder begin with the same test.
    if (folder == nullptr || folderId <= 0) {
        return {false, "Folder " + std::to_string(folderId) + " is no longer in the list", {}, {}};
    }
    const std::string newName(name);
    if (newName == folder->name) {
        return {true, "Name unchanged", folderId, {}};
    }
    const std::string cannot =
        "Cannot rename the folder " + Quoted(folder->name) + " to " + Quoted(newName) + ": ";
    // The name is checked below the folder's parent, since the folder's own old name is the part
    // being replaced.
    if (const std::string problem = FolderNameProblem(listing, folder->parent, newName); !problem.empty()) {
        return {false, cannot + problem, {}, {}};
    }
    const TFolderPlace before{folder->id, folder->parent, folder->name};
    const TFolderPlace after{folder->id, folder->parent, newName};
    const TManageResult result = Statements().RenameFolder(before, newName);
    if (result != TManageResult::Done) {
        return {false, cannot + Why(result, true, FolderTitle(listing, folder->parent)), {}, {}};
    }
    Done({"rename of the folder " + Quoted(folder->name),
          {{Quoted(newName), true,
            [after, old = folder->name](TExplorerStatements& s) { return s.RenameFolder(after, old); },
            [before, newName](TExplorerStatements& s) { return s.RenameFolder(before, newName); }}}});
    return {true, "Renamed the folder " + Quoted(folder->name) + " to " + Quoted(newName), folderId, {}};
}

// Puts a folder under another parent. Whether the new parent lies inside the folder is not looked
// for in the listing; the statement reports it as IntoItself, and Why words it.
ActionOutcome ExplorerModel::MoveFolder(const Listing& listing, std::int32_t folderId,
                                        std::int32_t parentId) {
    const ListedFolder* folder = listing.Folder(folderId);
    if (folder == nullptr || folderId <= 0) {
        return {false, "Folder " + std::to_string(folderId) + " is no longer in the list", {}, {}};
    }
    // Already there is a success without a statement or an undo entry.
    if (folder->parent == parentId) {
        return {
            true,
            "The folder " + Quoted(folder->name) + " is in " + FolderTitle(listing, parentId) + " already",
            folderId,
            {}};
    }
    const TFolderPlace before{folder->id, folder->parent, folder->name};
    const TFolderPlace after{folder->id, parentId, folder->name};
    const TManageResult result = Statements().MoveFolder(before, parentId);
    if (result != TManageResult::Done) {
        return {false,
                "Cannot move the folder " + Quoted(folder->name) + " into " + FolderTitle(listing, parentId) +
                    ": " + Why(result, true, FolderTitle(listing, parentId)),
                {},
                {}};
    }
    Done({"move of the folder " + Quoted(folder->name),
          {{Quoted(folder->name), true,
            [after, from = folder->parent](TExplorerStatements& s) { return s.MoveFolder(after, from); },
            [before, parentId](TExplorerStatements& s) { return s.MoveFolder(before, parentId); }}}});
    return {true,
            "Moved the folder " + Quoted(folder->name) + " into " + FolderTitle(listing, parentId),
            folderId,
            {}};
}

// Makes a folder under a default name that is free among the parent's listed folders. If the
// listing is behind the database, the statement can still find the name taken and refuse.
ActionOutcome ExplorerModel::NewFolder(const Listing& listing, std::int32_t parentId) {
    std::set<std::string> taken;
    for (const ListedFolder& f : listing.Folders()) {
        if (f.parent == parentId) {
            taken.insert(f.name);
        }
    }
    std::string name(kNewFolderName);
    // Counting starts at 2, as the bare name stands for the first: with the bare name and the one
    // ending in " 2" taken, the new folder gets " 3".
    for (int n = 2; taken.contains(name); ++n) {
        name = std::string(kNewFolderName) + " " + std::to_string(n);
    }
    std::int32_t id = 0;
    const TManageResult result = Statements().NewFolder(name, parentId, id);
    if (result != TManageResult::Done) {
        return {false,
                "Cannot make a folder in " + FolderTitle(listing, parentId) + ": " +
                    Why(result, true, FolderTitle(listing, parentId)),
                {},
                {}};
    }
    const TFolderPlace made{id, parentId, name};
    Done({"new folder " + Quoted(name),
          {{Quoted(name), true, [made](TExplorerStatements& s) { return s.DeleteFolder(made); },
            [made](TExplorerStatements& s) {
                std::int32_t again = 0;
                // Redo passes the first id along, because this entry's undo and other steps on the
                // stacks refer to the folder by that id. The id written to again is not needed.
                return s.NewFolder(made.name, made.parentId, again, made.id);
            }}}});
    return {true, "Made the folder " + Quoted(name) + " in " + FolderTitle(listing, parentId), id, {}};
}

// Deletes a folder, which the statement refuses while it still holds reports or folders. Folders
// do not go to the recycle bin: undo makes the folder anew from its name, parent and id, the
// reverse of NewFolder's two steps.
ActionOutcome ExplorerModel::DeleteFolder(const Listing& listing, std::int32_t folderId) {
    const ListedFolder* folder = listing.Folder(folderId);
    if (folder == nullptr || folderId <= 0) {
        return {false, "Folder " + std::to_string(folderId) + " is no longer in the list", {}, {}};
    }
    const TFolderPlace place{folder->id, folder->parent, folder->name};
    const TManageResult result = Statements().DeleteFolder(place);
    if (result != TManageResult::Done) {
        return {false,
                "Cannot delete the folder " + Quoted(folder->name) + ": " +
                    Why(result, true, FolderTitle(listing, folder->parent)),
                {},
                {}};
    }
    Done({"delete of the folder " + Quoted(folder->name),
          {{Quoted(folder->name), true,
            [place](TExplorerStatements& s) {
                std::int32_t again = 0;
                return s.NewFolder(place.name, place.parentId, again, place.id);
            },
            [place](TExplorerStatements& s) { return s.DeleteFolder(place); }}}});
    // The outcome points to the parent, as the folder itself no longer exists.
    return {true, "Deleted the folder " + Quoted(folder->name), folder->parent, {}};
}

// Cutting only notes the ids; nothing moves until Paste. Reports and a folder exclude each other,
// so each of the two cut methods clears the other's mark, and the last cut wins.
void ExplorerModel::CutReports(const std::vector<std::int32_t>& itemIds) {
    cutItems_ = itemIds;
    cutFolder_.reset();
}

void ExplorerModel::CutFolder(std::int32_t folderId) {
    cutItems_.clear();
    cutFolder_ = folderId;
}

ActionOutcome ExplorerModel::Paste(const Listing& listing, std::int32_t folderId) {
    // Both marks are emptied before the move is tried, so a cut can be pasted once, even when the
    // move is refused.
    const std::vector<std::int32_t> items = std::exchange(cutItems_, {});
    const std::optional<std::int32_t> folder = std::exchange(cutFolder_, std::nullopt);
    if (folder) {
        return MoveFolder(listing, *folder, folderId);
    }
    if (items.empty()) {
        return {false, "Nothing to paste: cut reports or a folder first", {}, {}};
    }
    return MoveReports(listing, items, folderId);
}

// Turns a finished import into one undo entry with a step for each report it added or replaced.
// Items that failed, have no id or ended in another action changed nothing that could be taken
// back, and an entry left without steps is dropped by Done.
void ExplorerModel::Imported(const RunOutcome& outcome, std::optional<std::int32_t> into) {
    const std::string added(ImportActionName(TImportAction::Add));
    const std::string replaced(ImportActionName(TImportAction::Replace));
    UndoEntry entry;
    std::vector<std::string> names;
    for (const RunItem& item : outcome.items) {
        if (!item.ok || item.id == 0 || (item.action != added && item.action != replaced)) {
            continue;
        }
        // Shared by the step's undo and redo, since importing again changes the record: it stores
        // the new place and backups, which the next undo has to see. The naming mode is kept as it
        // was at the import, because the component's setting may have changed by the time of a
        // redo.
        auto report = std::make_shared<ImportedReport>(
            ImportedReport{item.path, into, c_.AutoNames, {item.id, item.folderId, item.name}, item.backups});
        names.push_back(item.name);
        entry.steps.push_back({Quoted(item.name) + " (from " + item.path + ")", false,
                               [this, report](TExplorerStatements& s) { return TakeBack(s, *report); },
                               [this, report](TExplorerStatements&) { return ImportAgain(*report); }});
    }
    entry.name = "import of " + (names.size() == 1 ? Quoted(names.front())
                                                   : Reports(static_cast<std::int64_t>(names.size())));
    Done(std::move(entry));
}

// Runs an import for an undo or redo step with fixed options, so that the replay does not depend
// on what is set at that moment. The caller's options come back when the function is left, also by
// an exception.
RunOutcome ExplorerModel::ImportForUndo(const std::vector<std::string>& files,
                                        std::optional<std::int32_t> into, bool autoNames) {
    const TImportOptions saved = c_.ImportOptions;
    const bool savedNames = c_.AutoNames;
    const rtl::Finally restore([&]() noexcept {
        c_.ImportOptions = saved;
        c_.AutoNames = savedNames;
    });
    c_.ImportOptions.Replace = true;
    c_.ImportOptions.SkipSame = false;
    // A redo can replace a report again, and the next undo needs that report's backup. Where the
    // options name no directory for backups, the model's own is used.
    if (c_.ImportOptions.BackupDirectory.empty()) {
        c_.ImportOptions.BackupDirectory = replacedIn_;
    }
    c_.AutoNames = autoNames;
    return ImportFiles(c_, files, into);
}

// Undoes the import of one report: removes it and, if it had replaced others, imports their
// backups. No backups means that the report was merely added.
TManageResult ExplorerModel::TakeBack(TExplorerStatements& statements, ImportedReport& report) {
    // The report goes, and what it replaced comes back, or neither.
    return ado::RunOwnTransaction(statements.Query().Connection(), [&](ado::TOwnTransaction& transaction) {
        // Removal comes first, to free the name that a backup is about to take. Both early returns
        // leave before Commit, which is what keeps a half-done step from staying.
        if (const TManageResult removed = statements.RemoveReport(report.place);
            removed != TManageResult::Done) {
            return removed;
        }
        // A backup's name says its folder and name, as the report's own exchange file would.
        if (!report.backups.empty() && ImportForUndo(report.backups, std::nullopt, true).Failed()) {
            return TManageResult::Changed;
        }
        transaction.Commit();
        return TManageResult::Done;
    });
}

// Redoes the import of one report by reading its file again, so the file must still be there. Any
// failure is reported as Changed, the result Replay then puts into words.
TManageResult ExplorerModel::ImportAgain(ImportedReport& report) {
    const RunOutcome outcome = ImportForUndo({report.file}, report.into, report.autoNames);
    if (outcome.Failed() || outcome.items.empty() || !outcome.items.front().ok) {
        return TManageResult::Changed;
    }
    const RunItem& again = outcome.items.front();
    // The new import may have given the report another id or folder. Without this update the next
    // TakeBack would look for the report at its old place and restore outdated backups.
    report.place = {again.id, again.folderId, again.name};
    report.backups = again.backups;
    return TManageResult::Done;
}

// Runs an entry's steps in one direction. Refused steps are told in the message and go onto
// neither stack, while the others go on and become an entry for the opposite direction.
ActionOutcome ExplorerModel::Replay(UndoEntry entry, bool back) {
    TExplorerStatements statements = Statements();
    UndoEntry other{entry.name, {}};
    std::vector<std::string> refused;
    // Undo takes the steps back last first; either way the entry that results keeps them in the
    // order they were done.
    const std::size_t count = entry.steps.size();
    std::size_t next = 0;
    // The entry of what was done goes onto the stack the other way.
    const auto keep = [this, back](UndoEntry done) {
        // Pushes directly instead of through Done, which would clear the redo stack and with it
        // the entries still to be redone.
        if (done.steps.empty()) {
            return;
        }
        if (back) {
            redo_.push_back(std::move(done));
        } else {
            undo_.push_back(std::move(done));
        }
    };
    try {
        for (; next < count; ++next) {
            // With three steps, undo takes indexes 2, 1, 0 and redo 0, 1, 2.
            UndoStep& step = entry.steps[back ? count - 1 - next : next];
            const TManageResult result = (back ? step.undo : step.redo)(statements);
            if (result == TManageResult::Done) {
                other.steps.push_back(std::move(step));
            } else {
                refused.push_back(step.what + ": " + Why(result, step.folder, "the folder it would go into"));
            }
        }
    } catch (...) {
        // What was replayed goes to the other stack, what was not stays, so that both stay true.
        UndoEntry rest{entry.name, {}};
        // Starts at the step that threw, which counts as not replayed. If undoing steps 1, 2, 3
        // fails at 2, the rest is collected as 2, 1 and turned round to 1, 2 for the undo stack,
        // while 3 goes to the redo stack.
        for (std::size_t i = next; i < count; ++i) {
            rest.steps.push_back(std::move(entry.steps[back ? count - 1 - i : i]));
        }
        if (back) {
            std::reverse(rest.steps.begin(), rest.steps.end());
            std::reverse(other.steps.begin(), other.steps.end());
        }
        if (back) {
            undo_.push_back(std::move(rest));
        } else {
            redo_.push_back(std::move(rest));
        }
        keep(std::move(other));
        throw;
    }
    if (back) {
        std::reverse(other.steps.begin(), other.steps.end());
    }
    const std::string verb = back ? "Undid " : "Redid ";
    ActionOutcome outcome{refused.empty(), verb + entry.name, {}, {}};
    if (!refused.empty()) {
        // Two steps done out of three give "Undid 2 of 3 steps of move of 3 reports; left as they
        // are: " and the reasons; none done gives "Cannot undo" instead.
        outcome.text = (other.steps.empty() ? std::string(back ? "Cannot undo " : "Cannot redo ")
                                            : verb + std::to_string(other.steps.size()) + " of " +
                                                  std::to_string(count) + " steps of ") +
                       entry.name + "; left as they are: ";
        for (std::size_t i = 0; i < refused.size(); ++i) {
            outcome.text += (i == 0 ? "" : "; ") + refused[i];
        }
    }
    // Comes after the message, which still needs the number of steps that this hands over.
    keep(std::move(other));
    return outcome;
}

ActionOutcome ExplorerModel::Undo() {
    if (undo_.empty()) {
        return {false, "Nothing to undo", {}, {}};
    }
    // Taken off the stack before the replay, so that when a step throws, Replay can push the
    // remaining steps back without leaving the entry there twice. Redo does the same with its own
    // stack.
    UndoEntry entry = std::move(undo_.back());
    undo_.pop_back();
    return Replay(std::move(entry), true);
}

ActionOutcome ExplorerModel::Redo() {
    if (redo_.empty()) {
        return {false, "Nothing to redo", {}, {}};
    }
    UndoEntry entry = std::move(redo_.back());
    redo_.pop_back();
    return Replay(std::move(entry), false);
}

}  // namespace vuzazuz::host
