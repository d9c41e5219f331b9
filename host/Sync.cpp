/*
 * Brings a directory of report files and a database folder in step, one way, and records what was
 * done. Compare sets the files against the reports, MakePlan turns the differences into writes and
 * removals for the chosen direction, and Runner carries them out and adds them to the outcome. The
 * planned removals start once the writes are through, so a stop during the writes removes none of
 * them. A single write or file deletion that fails is noted in its action, while errors of the
 * comparison or of the recycling transaction leave Sync as exceptions.
 */
#include "host/Sync.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "component/Vuzazuz.h"
#include "host/Diff.h"
#include "host/Runs.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::host {

namespace {

using Kind = SyncAction::Kind;

// A directory that is not there yet, as a dry run towards it sees it: no files.
class NoFiles : public ReportSide {
  public:
    explicit NoFiles(std::string path) : path_(std::move(path)) {}
    [[nodiscard]] std::string Name() const override { return path_; }
    [[nodiscard]] std::string Name(const ReportVersion& report) const override { return report.path; }
    // With no files listed, Compare finds the folder's reports in the database only, so the dry
    // run plans to write them all.
    [[nodiscard]] std::vector<ReportVersion> List() override { return {}; }
    void Read(const std::function<void(ReportContent)>&) override {}
    [[nodiscard]] ReportContent Load(const ReportVersion& report) override { return {report, {}, {}}; }

  private:
    std::string path_;
};

SyncAction FileAction(Kind kind, const ReportVersion& file) {
    SyncAction action;
    action.kind = kind;
    action.key = file.key;
    action.path = file.path;
    return action;
}

SyncAction ReportAction(Kind kind, const ReportVersion& report, const std::string& directory) {
    SyncAction action;
    action.kind = kind;
    action.key = report.key;
    action.itemId = report.itemId;
    action.folderId = report.folderId;
    action.name = report.name;
    // The path stays empty for Recycle, which ActionLine describes by id and name. Directory "out"
    // and key "Sales" give "out", the delimiter and "Sales.vav"; an empty directory gives plain
    // "Sales.vav", without a leading delimiter.
    if (kind == Kind::Write) {
        // Where the export writes it.
        action.path = (directory.empty() ? std::string() : directory + rtl::PathDelim) + report.key + ".vav";
    }
    return action;
}

// What the run does, in the order it does it: what is written (or imported) first, then what goes.
struct Plan {
    std::vector<SyncAction> writes;
    std::vector<SyncAction> removals;
    // For each write, the file that holds the report now under another name of the same key (a
    // file named "Cover.vav" for the report whose export writes "#Cover.vav"): it goes once the
    // new one is there.
    std::vector<std::optional<std::string>> replaced;
    std::int64_t kept = 0;
};

// In a change, a is the file and b the report, following the order in which Sync calls Compare.
// Towards the directory, write needs b and gone needs a; towards the database it is the other way
// round. The switch must keep to this, because both lambdas dereference that side without testing
// it.
Plan MakePlan(const Comparison& comparison, const SyncRequest& r) {
    Plan plan;
    const bool toDirectory = r.to == SyncTarget::Directory;
    const auto write = [&](const ReportChange& change) {
        if (toDirectory) {
            plan.writes.push_back(ReportAction(Kind::Write, *change.b, r.directory));
            const bool sameName = change.a && change.kind == ReportChange::Kind::Changed &&
                                  rtl::ExtractFileName(change.a->path) == change.b->key + ".vav";
            // Set for a Changed report alone. A Renamed one goes through gone instead, so its old
            // file is deleted or kept as r.remove says, while a file replaced here goes even
            // without remove.
            plan.replaced.push_back(change.a && change.kind == ReportChange::Kind::Changed && !sameName
                                        ? std::optional<std::string>(change.a->path)
                                        : std::nullopt);
        } else {
            plan.writes.push_back(FileAction(Kind::Import, *change.a));
            // An import replaces no file, but the empty entry keeps replaced in step with writes,
            // since Sync uses one index for both.
            plan.replaced.emplace_back();
        }
    };
    // What the side written to holds and the other no longer does.
    const auto gone = [&](const ReportChange& change) {
        if (!r.remove) {
            ++plan.kept;
        } else if (toDirectory) {
            plan.removals.push_back(FileAction(Kind::Delete, *change.a));
        } else {
            plan.removals.push_back(ReportAction(Kind::Recycle, *change.b, r.directory));
        }
    };
    for (const ReportChange& change : comparison.changes) {
        switch (change.kind) {
            case ReportChange::Kind::Added:  // in the database only
                toDirectory ? write(change) : gone(change);
                break;
            case ReportChange::Kind::Removed:  // in the directory only
                toDirectory ? gone(change) : write(change);
                break;
            case ReportChange::Kind::Changed:
                write(change);
                break;
            case ReportChange::Kind::Renamed:
                write(change);
                gone(change);
                break;
        }
    }
    return plan;
}

// Carries out planned actions and records them in the caller's outcome. It holds references, so
// component, request, observer and outcome must outlive it. Writes and file deletions pass through
// Do one by one; recycling is done as a group and then told.
class Runner {
  public:
    Runner(TVuzazuz& c, const SyncRequest& r, const SyncObserver& observer, SyncOutcome& outcome)
        : c_(c), r_(r), observer_(observer), outcome_(outcome) {}

    // Does the action (unless the run is a dry one) and tells of it; false when the user asked to stop
    // first.
    template <typename Work>
    bool Do(SyncAction action, Work&& work) {
        if (observer_.stopRequested && observer_.stopRequested()) {
            outcome_.stopped = true;
            return false;
        }
        // In a dry run the work is skipped and ok keeps its default of true, so the action counts
        // as one that would succeed.
        if (!r_.dryRun) {
            try {
                work(action);
            } catch (const std::exception& error) {
                action.ok = false;
                action.reason = ReadingError(error.what());
            }
        }
        Tell(std::move(action));
        return true;
    }

    void Tell(SyncAction action) {
        // Stored first, then shown from the list. The observer's reference is good during the
        // call; a later push_back may move the elements.
        outcome_.actions.push_back(std::move(action));
        if (observer_.action) {
            observer_.action(outcome_.actions.back());
        }
    }

    void Export(SyncAction& a, const std::optional<std::string>& replaced) const {
        if (!c_.ExportReport(a.itemId, a.folderId, a.name)) {
            Failed(a, c_.LastExportError.empty() ? "the report was not exported" : c_.LastExportError);
            return;
        }
        // Reached after the export succeeded, so a failed export leaves the old file in place. If
        // the delete fails, the action counts as failed although the new file is written.
        if (replaced && !rtl::DeleteFile(*replaced)) {
            Failed(a, "the file it replaces, " + *replaced +
                          ", could not be deleted: " + rtl::SysErrorMessage(errno));
        }
    }
    void Import(SyncAction& a) const {
        if (!c_.ImportReport(a.path, -1)) {
            Failed(a, c_.LastImportError.empty() ? "its folder path or item could not be stored"
                                                 : c_.LastImportError);
        }
    }
    static void Delete(SyncAction& a) {
        if (!rtl::DeleteFile(a.path)) {
            Failed(a, rtl::SysErrorMessage(errno));
        }
    }
    // Every report into the recycle bin, in one transaction: all of them or, on an error, none.
    void Recycle(std::vector<SyncAction>& reports) const {
        // Recycling does not pass through Do, so dryRun is tested here; the actions then keep ok
        // and are told as what would be done.
        if (reports.empty() || r_.dryRun) {
            return;
        }
        const rtl::TDateTime now = rtl::Now();
        ado::RunOwnTransaction(c_.GetAdoQuery()->Connection(), [&](ado::TOwnTransaction& transaction) {
            for (SyncAction& a : reports) {
                // A report that has gone meanwhile fails by itself and the others are still
                // committed; an exception skips the Commit.
                a.ok = c_.RunSQLRecycleReport(a.itemId, now);
                a.reason = a.ok ? std::string() : "it is no longer there";
            }
            transaction.Commit();
        });
    }

  private:
    static void Failed(SyncAction& a, std::string reason) {
        a.ok = false;
        a.reason = std::move(reason);
    }

    TVuzazuz& c_;
    const SyncRequest& r_;
    const SyncObserver& observer_;
    SyncOutcome& outcome_;
};

}  // namespace

std::string ActionLine(const SyncAction& a, bool dryRun) {
    const std::string report =
        "report " + std::to_string(a.itemId) + " '" + a.name + "' into the recycle bin";
    struct Words {
        const char* done;
        const char* would;
        const char* failed;
    };
    Words words{};
    switch (a.kind) {
        case Kind::Write:
            words = {"wrote ", "would write ", "could not write "};
            break;
        case Kind::Delete:
            words = {"deleted ", "would delete ", "could not delete "};
            break;
        case Kind::Import:
            words = {"imported ", "would import ", "could not import "};
            break;
        case Kind::Recycle:
            words = {"moved ", "would move ", "could not move "};
            break;
    }
    const std::string what = a.kind == Kind::Recycle ? report : a.path;
    // Item 7 named Sales gives "would move report 7 'Sales' into the recycle bin" in a dry run,
    // and after a failure "could not move report 7 'Sales' into the recycle bin: " with the
    // reason.
    if (!a.ok) {
        return words.failed + what + ": " + a.reason;
    }
    return (dryRun ? words.would : words.done) + what;
}

std::int64_t SyncOutcome::Failures() const {
    std::int64_t failures = 0;
    for (const SyncAction& a : actions) {
        failures += a.ok ? 0 : 1;
    }
    return failures;
}

std::string SyncOutcome::Summary() const {
    // Indexed by the number of the Kind: Write 0, Delete 1, Import 2, Recycle 3. Both word lists
    // below follow that order, so a Kind that is added or moved needs them, this size and the
    // loop's bound changed too.
    std::int64_t counts[4] = {};
    for (const SyncAction& a : actions) {
        counts[static_cast<int>(a.kind)] += a.ok ? 1 : 0;
    }
    const char* const done[] = {"wrote ", "deleted ", "imported ", "moved "};
    const char* const would[] = {"would write ", "would delete ", "would import ", "would move "};
    std::string text;
    for (int kind = 0; kind < 4; ++kind) {
        if (counts[kind] == 0) {
            continue;
        }
        text += text.empty() ? "" : ", ";
        text += (dryRun ? would : done)[kind];
        text += kind == static_cast<int>(Kind::Recycle) ? Reports(counts[kind]) + " into the recycle bin"
                                                        : Counted(counts[kind], "file", "files");
    }
    if (text.empty()) {
        // Nothing succeeded, which has two causes: with one failure and 5 unchanged the line reads
        // "nothing done, 1 failed, 5 unchanged", and with no actions at all "nothing to do, 5
        // unchanged".
        text = Failures() > 0 ? "nothing done" : "nothing to do";
    }
    if (Failures() > 0) {
        text += ", " + Grouped(Failures()) + " failed";
    }
    if (kept > 0) {
        text += ", " + Grouped(kept) + " kept";
    }
    text += ", " + Grouped(unchanged) + " unchanged";
    return stopped ? "stopped: " + text : text;
}

SyncOutcome Sync(TVuzazuz& c, const SyncRequest& r, const SyncObserver& observer) {
    const bool toDirectory = r.to == SyncTarget::Directory;
    const bool directoryThere = rtl::DirectoryExists(r.directory);
    std::error_code error;
    if (!directoryThere && std::filesystem::exists(r.directory, error)) {
        throw rtl::EInOutError(r.directory + " is no directory");
    }
    // A missing directory is an error towards the database, since there is nothing to read.
    // Towards the directory it is made, except in a dry run, which goes on with NoFiles.
    if (!directoryThere && !(toDirectory && r.dryRun)) {
        if (!toDirectory) {
            throw rtl::EInOutError("no such directory: " + r.directory);
        }
        MakeDirectory(r.directory);
    }
    const bool autoNames = c.AutoNames;
    const bool showProgress = c.ShowProgress;
    const std::string exportDirectory = c.ExportDirectory;
    // Runs on every way out from here, stops and exceptions included, so the caller gets its
    // settings back.
    const rtl::Finally restore([&]() noexcept {
        c.AutoNames = autoNames;
        c.ShowProgress = showProgress;
        c.ExportDirectory = exportDirectory;
    });
    // File names carry the folder path both ways.
    c.AutoNames = true;
    c.ShowProgress = false;
    // Must be the directory that ReportAction builds its paths from, or the actions would name
    // other files than those written.
    c.ExportDirectory = r.directory;

    DatabaseFolder database(c, r.folderId, r.tree, r.database);
    SyncOutcome outcome;
    outcome.dryRun = r.dryRun;
    Comparison comparison;
    // Asked again because MakeDirectory may have made it since directoryThere was set.
    if (rtl::DirectoryExists(r.directory)) {
        ExchangeFiles files(c, r.directory, database.Scope());
        comparison = Compare(files, database);
        outcome.leftOut = files.LeftOut();
    } else {
        NoFiles files(r.directory);
        comparison = Compare(files, database);
    }
    outcome.unchanged = comparison.same;
    Plan plan = MakePlan(comparison, r);
    outcome.kept = plan.kept;

    Runner run(c, r, observer, outcome);
    // The exports read the reports as one long run of reads, as a folder export does.
    std::optional<ado::TOwnTransaction> reads;
    if (toDirectory && !r.dryRun) {
        reads.emplace(c.GetAdoQuery()->Connection(), ado::TTransactionKind::tkLongRead);
    }
    for (std::size_t i = 0; i < plan.writes.size(); ++i) {
        const bool going = run.Do(std::move(plan.writes[i]), [&](SyncAction& a) {
            if (a.kind == Kind::Write) {
                run.Export(a, plan.replaced[i]);
            } else {
                run.Import(a);
            }
        });
        if (!going) {
            return outcome;
        }
    }
    if (toDirectory) {
        if (reads) {
            reads->Commit();
        }
        for (SyncAction& a : plan.removals) {
            if (!run.Do(std::move(a), [](SyncAction& action) { Runner::Delete(action); })) {
                return outcome;
            }
        }
        return outcome;
    }
    if (!plan.removals.empty()) {
        // Asked once for the whole group, because the reports are recycled in one transaction and
        // not one by one.
        if (observer.stopRequested && observer.stopRequested()) {
            outcome.stopped = true;
            return outcome;
        }
        run.Recycle(plan.removals);
        // Told after Recycle has returned, so in a real run the observer hears of a move once it
        // is committed.
        for (SyncAction& a : plan.removals) {
            run.Tell(std::move(a));
        }
    }
    return outcome;
}

}  // namespace vuzazuz::host
