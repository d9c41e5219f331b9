// Sync: a directory of exchange files and a folder of an explorer database brought in step, one way.
//
// Sync compares the directory (its files whose names place them in the folder, or with tree in a
// folder below it; the others are left alone) with the folder's reports (Diff.h) and writes only
// what differs. Towards the directory each report whose file is missing or differs is exported
// (the new file takes the old one's place in one step); towards the database each such file is
// imported (with its folder path, replacing the report of its name). With remove, what the other
// side no longer holds goes: files are deleted; reports are moved into the recycle bin (folder id
// -1, deleted as of now), all of them in one transaction. A report renamed is written under its new
// name, and with remove its old file or report goes. What is the same is not touched, so a second
// run in a row writes nothing, and git sees a report renamed in the database as one file renamed.
// With dryRun nothing is written, and the outcome says what would have been.
//
// The component is the caller's, with its query assigned (a read-only database does for a dry run
// and towards the directory); its settings (key, delimiters, template form) are the run's, except
// that file names always carry the folder path (AutoNames) and no progress window is shown, both as
// they were afterwards. A report or file that cannot be written or imported is an action that
// failed, and the run goes on. Errors of reading either side, of making the directory and of the
// recycle bin's transaction raise (ado::EDatabaseError, rtl::Exception). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

enum class SyncTarget { Directory, Database };

struct SyncRequest {
    std::string directory;
    std::int32_t folderId = 0;
    bool tree = false;
    SyncTarget to = SyncTarget::Directory;
    bool remove = false;  // what the other side no longer holds goes
    bool dryRun = false;
    // The database as messages name it (its URL without the password).
    std::string database;
};

// One thing a sync does (or with a dry run would do).
struct SyncAction {
    enum class Kind { Write, Delete, Import, Recycle };
    Kind kind = Kind::Write;
    std::string key;            // the report's exchange file name, without ".vav"
    std::string path;           // the file written, deleted or imported
    std::int32_t itemId = 0;    // the report exported or moved into the recycle bin
    std::int32_t folderId = 0;  // its folder
    std::string name;           // its name
    bool ok = true;
    std::string reason;  // why it failed
};

// "wrote PATH", "deleted PATH", "imported PATH", "moved report ID 'NAME' into the recycle bin", each
// with "would " in front for a dry run; "...: REASON" for one that failed.
[[nodiscard]] std::string ActionLine(const SyncAction& action, bool dryRun);

struct SyncOutcome {
    std::vector<SyncAction> actions;  // in the order done
    std::int64_t unchanged = 0;       // reports the two sides hold alike
    std::int64_t kept = 0;            // what the other side no longer holds, left there without remove
    std::int64_t leftOut = 0;         // files of the directory that lie outside the folder
    bool dryRun = false;
    bool stopped = false;  // stopRequested ended it before its last action
    [[nodiscard]] std::int64_t Failures() const;
    // One line: "wrote 2 files, deleted 1, 9,997 unchanged", "imported 3 files, 1 failed, 12 unchanged",
    // "nothing to do, 40 unchanged"; with "would have" for a dry run.
    [[nodiscard]] std::string Summary() const;
};

struct SyncObserver {
    // Each action as it is done (failed ones included).
    std::function<void(const SyncAction& action)> action;
    // Asked before each action whether the user has asked to stop.
    std::function<bool()> stopRequested;
};

[[nodiscard]] SyncOutcome Sync(TVuzazuz& component, const SyncRequest& request,
                               const SyncObserver& observer = {});

}  // namespace vuzazuz::host
