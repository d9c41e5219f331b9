#include "host/Runs.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/DataSet.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/ImportOptions.h"

namespace vuzazuz::host {

namespace {

RunItem ReportItem(std::int32_t id, std::int32_t folderId, const std::string& name) {
    RunItem item;
    item.id = id;
    item.folderId = folderId;
    item.name = name;
    return item;
}

// What the report observer hears of a file imported, or left as it was.
std::string ImportLine(const std::string& fileName, std::int32_t itemId, const TImportStep& step) {
    const std::string item = "item " + std::to_string(itemId);
    switch (step.Action) {
        case TImportAction::Unchanged:
            return "left " + item + " as it is: " + fileName + " is the same";
        case TImportAction::Keep:
            return "kept " + item + ": " + fileName + " does not replace it";
        default:
            break;
    }
    std::string line = "read " + fileName + " as " + item;
    for (const std::string& backup : step.Backups) {
        line += ", the report it replaced kept in " + backup;
    }
    return line;
}

RunItem FileItem(const std::string& path, std::int32_t folderId = 0) {
    RunItem item;
    item.path = path;
    item.folderId = folderId;
    return item;
}

// Puts the observer between the component and the host's own handlers for one run, and counts
// and lists what the run did; the host's handlers are back when it goes.
class Watch {
  public:
    Watch(TVuzazuz& c, const RunObserver& observer)
        : c_(c),
          observer_(observer),
          progress_(c.OnProgress),
          beforeExport_(c.OnBeforeExportReport),
          afterExport_(c.OnAfterExportReport),
          beforeImport_(c.OnBeforeImportReport),
          afterImport_(c.OnAfterImportReport),
          notice_(c.OnNotice) {
        c.OnProgress = [this](std::int32_t position, std::int32_t total) {
            if (progress_) {
                progress_(position, total);
            }
            if (observer_.progress) {
                observer_.progress(done_ + failures_, total);
            }
        };
        c.OnBeforeExportReport = [this](std::int32_t itemId, std::int32_t folderId, const std::string& name) {
            current_ = "report " + std::to_string(itemId) + " '" + name + "'";
            Begin(ReportItem(itemId, folderId, name));
            if (beforeExport_) {
                beforeExport_(itemId, folderId, name);
            }
        };
        c.OnAfterExportReport = [this](std::int32_t itemId, const std::string& fileName) {
            if (afterExport_) {
                afterExport_(itemId, fileName);
            }
            pending_.path = fileName + ".vav";
            Succeeded("wrote " + pending_.path);
        };
        c.OnBeforeImportReport = [this](std::int32_t folderId, const std::string& fileName) {
            current_ = fileName;
            Begin(FileItem(fileName, folderId));
            if (beforeImport_) {
                beforeImport_(folderId, fileName);
            }
        };
        c.OnAfterImportReport = [this](std::int32_t itemId, const std::string& fileName) {
            if (afterImport_) {
                afterImport_(itemId, fileName);
            }
            pending_.id = itemId;
            const TImportStep& step = c_.LastImport;
            // A report the import wrote has the name it was written under; one it left alone, the
            // name it has (an engine may compare names without regard to case).
            const bool wrote = step.Action == TImportAction::Add || step.Action == TImportAction::Replace;
            pending_.name = wrote && step.ItemId == itemId ? step.ItemName : StoredName(itemId);
            pending_.action = std::string(ImportActionName(step.Action));
            pending_.backups = step.Backups;
            Succeeded(ImportLine(fileName, itemId, step));
        };
        c.OnNotice = [this](const std::string& text) {
            if (notice_) {
                notice_(text);
            }
            if (observer_.report) {
                observer_.report(text);
            }
        };
    }

    ~Watch() {
        c_.OnProgress = std::move(progress_);
        c_.OnBeforeExportReport = std::move(beforeExport_);
        c_.OnAfterExportReport = std::move(afterExport_);
        c_.OnBeforeImportReport = std::move(beforeImport_);
        c_.OnAfterImportReport = std::move(afterImport_);
        c_.OnNotice = std::move(notice_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    [[nodiscard]] std::int32_t Done() const { return done_; }
    // The report or file in progress, as the events named it.
    [[nodiscard]] const std::string& Current() const { return current_; }
    void SetCurrent(std::string what) { current_ = std::move(what); }

    // A report or file of a run that keeps going failed: listed, counted and told at once. What
    // its events said of it fills in what item leaves empty. False when the user says to stop.
    [[nodiscard]] bool ItemFailed(RunItem item, const std::string& reason) {
        ++failures_;
        items_.push_back(Completed(std::move(item), reason));
        if (observer_.item) {
            observer_.item(items_.back());
        }
        if (!observer_.failure || skipAll_) {
            return true;
        }
        switch (observer_.failure(items_.back())) {
            case FailureAnswer::Skip:
                return true;
            case FailureAnswer::SkipAll:
                skipAll_ = true;
                return true;
            case FailureAnswer::Stop:
                break;
        }
        return false;
    }

    // A run ended by itself, or by Stop before its last report (a tree export then answers false
    // as a failed one does: the progress window tells them apart, since only Stop clears Running).
    [[nodiscard]] RunOutcome Ended(std::int32_t total) {
        RunOutcome o;
        o.done = done_;
        o.total = total;
        o.failures = failures_;
        for (const RunItem& item : items_) {
            o.unchanged += item.ok && item.action == ImportActionName(TImportAction::Unchanged) ? 1 : 0;
            o.kept += item.ok && item.action == ImportActionName(TImportAction::Keep) ? 1 : 0;
        }
        o.state = done_ + failures_ < total ? RunOutcome::State::Stopped : RunOutcome::State::Done;
        o.items = std::move(items_);
        return o;
    }
    [[nodiscard]] bool StoppedByUser(std::int32_t total) const {
        return c_.ShowProgress && c_.ProgressForm != nullptr && !c_.ProgressForm->Running && done_ < total;
    }
    // raised: an error ended the run, which no Stop explains. The report or file in progress is
    // the run's last item.
    [[nodiscard]] RunOutcome Failed(std::int32_t total, std::string reason, bool raised = false,
                                    bool databaseFailed = false) {
        if (!raised && StoppedByUser(total)) {
            return Ended(total);
        }
        RunItem item;
        if (!open_ && !current_.starts_with("report ") && !current_.starts_with("folder ")) {
            item.path = current_;
        }
        // The run's own failure: listed, but not one it went past, and the outcome tells it.
        items_.push_back(Completed(std::move(item), reason));
        RunOutcome o = Ended(total);
        o.state = RunOutcome::State::Failed;
        o.raised = raised;
        o.databaseFailed = databaseFailed;
        o.failedAt = current_;
        o.reason = std::move(reason);
        return o;
    }

    // The report or file about to be handled, as far as it is known before its events.
    void Begin(RunItem item) {
        pending_ = std::move(item);
        open_ = true;
    }

  private:
    // A failed item, with what the events said of the report in progress where item says nothing.
    RunItem Completed(RunItem item, const std::string& reason) {
        if (open_) {
            item.path = item.path.empty() ? pending_.path : item.path;
            item.id = item.id == 0 ? pending_.id : item.id;
            item.folderId = item.folderId == 0 ? pending_.folderId : item.folderId;
            item.name = item.name.empty() ? pending_.name : item.name;
            open_ = false;
        }
        item.ok = false;
        item.reason = reason;
        return item;
    }
    void Succeeded(const std::string& line) {
        ++done_;
        open_ = false;
        items_.push_back(pending_);
        if (observer_.item) {
            observer_.item(items_.back());
        }
        if (observer_.report) {
            observer_.report(line);
        }
    }
    // The name an import stored the report under (the file's name less its folder path).
    [[nodiscard]] std::string StoredName(std::int32_t itemId) const {
        try {
            return c_.RunSQLSelectReportName(itemId);
        } catch (const std::exception&) {
            // The report is in; only its name is not known to the list.
        }
        return {};
    }

    TVuzazuz& c_;
    RunObserver observer_;
    TOnProgress progress_;
    TOnBeforeExportReport beforeExport_;
    TOnAfterExportReport afterExport_;
    TOnBeforeImportReport beforeImport_;
    TOnAfterImportReport afterImport_;
    TOnNotice notice_;
    std::int32_t done_ = 0;
    std::int32_t failures_ = 0;
    bool skipAll_ = false;  // the user said to go past every failure without asking
    std::string current_;
    RunItem pending_;    // the report in progress, as its events describe it
    bool open_ = false;  // pending_ has begun and not yet ended
    std::vector<RunItem> items_;
};

// Why the component's last import answered false.
std::string ImportError(const TVuzazuz& c) {
    return c.LastImportError.empty() ? "its folder path or item could not be stored" : c.LastImportError;
}

// A run that went to its end (or to Stop) reports success only while the database's name still
// names the file it opened: a file removed or replaced during the run took the run's work with it,
// and the run fails saying where that went.
RunOutcome InTheOpenedFile(TVuzazuz& c, RunOutcome outcome) {
    ado::TADOConnection* connection = c.GetAdoQuery() != nullptr ? c.GetAdoQuery()->Connection() : nullptr;
    if (outcome.Failed() || connection == nullptr) {
        return outcome;
    }
    try {
        connection->CheckStillThere();
    } catch (const ado::EDatabaseError& error) {
        outcome.state = RunOutcome::State::Failed;
        outcome.raised = true;
        outcome.failedAt.clear();
        outcome.reason = error.Message();
    }
    return outcome;
}

// Runs body; an error it raises is the run's failure at the report or file in progress.
template <typename Body>
RunOutcome Guarded(Watch& watch, const std::function<std::int32_t()>& total, Body&& body) {
    try {
        return body();
    } catch (const rtl::Exception& error) {
        return watch.Failed(total(), ReadingError(error.Message()), true, FromDatabase(error));
    } catch (const std::exception& error) {
        return watch.Failed(total(), error.what(), true);
    }
}

// One progress run of the component over count steps, as its own folder runs go: the progress
// window (with ShowProgress) and OnProgress follow the steps, and Stop ends the run after the step
// in progress, as does a step that answers false. The window closes on every path.
void ProgressRun(TVuzazuz& c, std::int32_t count, const std::function<bool(std::int32_t)>& step) {
    const bool shown = c.ShowProgress;  // as the run settles it when it opens
    rtl::TryFinally(
        [&] {
            c.InitializeProgressForm();
            c.InitializeProgressData(count);
            TfrmRuzoruzIvovizev* const window = shown ? c.ProgressForm : nullptr;
            for (std::int32_t i = 0; i < count; ++i) {
                if (c.OnProgress) {
                    c.OnProgress(c.ProgressPosition, count);
                }
                ++c.ProgressPosition;
                if (window != nullptr) {
                    window->UpdateLabel();
                }
                const bool goOn = step(i);
                if (window != nullptr) {
                    window->UpdateProgress();
                    if (!window->Running) {
                        break;
                    }
                }
                if (!goOn) {
                    break;
                }
            }
        },
        [&c] { c.FinishProgressForm(); });
}

struct Report {
    std::int32_t id = 0;
    std::int32_t folderId = 0;
    std::string name;
};

// The reports of the folder, or of the folder and every folder below it, in the order a folder
// export takes them.
std::vector<Report> ReportsToExport(TVuzazuz& c, std::int32_t folderId, bool tree) {
    std::vector<std::int32_t> folders{folderId};
    if (tree) {
        c.FolderList->Clear();
        const rtl::Finally empty([&c]() noexcept { c.FolderList->Clear(); });
        c.GetChildFolders(folderId);
        for (const std::string& id : *c.FolderList) {
            folders.push_back(rtl::StrToInt(id));
        }
    }
    std::vector<Report> reports;
    ado::TADOQuery& q = *c.GetAdoQuery();
    for (const std::int32_t folder : folders) {
        if (c.RunSQLSelectReports(folder)) {
            while (!q.Eof()) {
                reports.push_back({c.VarToInt(q.FieldByName(c.ItemIdColumn).Value()), folder,
                                   q.FieldByName(c.ItemNameColumn).AsString()});
                q.Next();
            }
            q.Close();
        }
    }
    return reports;
}

// A folder export that goes on past the reports that fail, reading the reports as of one moment.
RunOutcome ExportFolderKeepingOn(TVuzazuz& c, Watch& watch, std::int32_t folderId, bool tree) {
    std::int32_t total = 0;
    return Guarded(
        watch, [&] { return total; },
        [&] {
            ado::TOwnTransaction snapshot(c.GetAdoQuery()->Connection(), ado::TTransactionKind::tkLongRead);
            if (folderId >= 1 && !c.RunSQLSelectFolder(folderId)) {
                watch.SetCurrent("folder " + std::to_string(folderId));
                return watch.Failed(0, "no such folder");
            }
            const std::vector<Report> reports = ReportsToExport(c, folderId, tree);
            total = static_cast<std::int32_t>(reports.size());
            ProgressRun(c, total, [&](std::int32_t i) {
                const Report& r = reports[static_cast<std::size_t>(i)];
                return c.ExportReport(r.id, r.folderId, r.name) ||
                       watch.ItemFailed(ReportItem(r.id, r.folderId, r.name), c.LastExportError.empty()
                                                                                  ? "its template is empty"
                                                                                  : c.LastExportError);
            });
            snapshot.Commit();
            return watch.Ended(total);
        });
}

// A directory import that goes on past the files that fail.
RunOutcome ImportDirectoryKeepingOn(TVuzazuz& c, Watch& watch, const std::string& directory) {
    const std::vector<std::string> files = rtl::SearchDirectory(rtl::ExpandFileName(directory), ".vav").files;
    const auto total = static_cast<std::int32_t>(files.size());
    if (total == 0) {
        return watch.Failed(0, "no exchange files (*.vav) to import");
    }
    return Guarded(
        watch, [total] { return total; },
        [&] {
            ProgressRun(c, total, [&](std::int32_t i) {
                const std::string path =
                    rtl::IncludeTrailingPathDelimiter(directory) + files[static_cast<std::size_t>(i)];
                watch.SetCurrent(path);
                try {
                    return c.ImportReport(path, -1) || watch.ItemFailed(FileItem(path), ImportError(c));
                } catch (const rtl::Exception& error) {
                    return watch.ItemFailed(FileItem(path), ReadingError(error.Message()));
                } catch (const std::exception& error) {
                    return watch.ItemFailed(FileItem(path), error.what());
                }
            });
            return watch.Ended(total);
        });
}

}  // namespace

std::string Grouped(std::int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return number < 0 ? "-" + digits : digits;
}

std::string Counted(std::int64_t count, std::string_view one, std::string_view many) {
    return Grouped(count) + " " + std::string(count == 1 ? one : many);
}

std::string Reports(std::int64_t count) {
    return Counted(count, "report", "reports");
}

bool FromDatabase(const std::exception& error) {
    return dynamic_cast<const ado::EDatabaseError*>(&error) != nullptr;
}

std::string ReadingError(const std::string& message) {
    // What the data file says of a record header that does not descramble.
    if (message == "Invalid file format.") {
        return message + " (wrong key, or not an exchange file)";
    }
    return message;
}

std::string FileError(const std::string& path, const std::string& message) {
    return path + ": " + ReadingError(message);
}

std::string RunOutcome::Summary(std::string_view verb, std::string_view where) const {
    std::string failed = unchanged > 0 ? ", " + Grouped(unchanged) + " unchanged" : "";
    failed += kept > 0 ? ", " + Grouped(kept) + " kept" : "";
    failed += failures > 0 ? ", " + Grouped(failures) + " failed" : "";
    switch (state) {
        case State::Done:
            if (!failed.empty()) {
                return std::string(verb) + " " + Grouped(done - unchanged - kept) + " of " + Reports(total) +
                       std::string(where) + failed;
            }
            return std::string(verb) + " " + Reports(done) + std::string(where);
        case State::Stopped:
            return "stopped after " + Grouped(done) + " of " + Reports(total) + failed;
        case State::Failed:
            break;
    }
    const std::string noun = verb == "exported" ? "export" : "import";
    std::string text = noun + " failed";
    if (!failedAt.empty()) {
        text += " at " + failedAt;
    }
    if (total > 0) {
        text += " (" + Grouped(done) + " of " + Reports(total) + " done)";
    }
    return reason.empty() ? text : text + ": " + reason;
}

RunOutcome ExportItem(TVuzazuz& c, std::int32_t itemId, const RunObserver& observer) {
    Watch watch(c, observer);
    watch.SetCurrent("report " + std::to_string(itemId));
    watch.Begin(ReportItem(itemId, 0, {}));
    return InTheOpenedFile(c, Guarded(
                                  watch, [] { return 1; },
                                  [&] {
                                      if (c.ExportReport(itemId)) {
                                          return watch.Ended(1);
                                      }
                                      return watch.Failed(1, c.LastExportError.empty()
                                                                 ? "no such report, or its template is empty"
                                                                 : c.LastExportError);
                                  }));
}

RunOutcome ExportItems(TVuzazuz& c, const std::vector<std::int32_t>& itemIds, const RunObserver& observer,
                       OnFailure onFailure) {
    Watch watch(c, observer);
    const auto total = static_cast<std::int32_t>(itemIds.size());
    return InTheOpenedFile(
        c, Guarded(
               watch, [total] { return total; },
               [&] {
                   ado::TOwnTransaction snapshot(c.GetAdoQuery()->Connection(),
                                                 ado::TTransactionKind::tkLongRead);
                   bool failed = false;
                   ProgressRun(c, total, [&](std::int32_t i) {
                       const std::int32_t id = itemIds[static_cast<std::size_t>(i)];
                       watch.SetCurrent("report " + std::to_string(id));
                       // The row's folder and name, so that a report refused before its events
                       // is still named where the run lists it.
                       RunItem report = ReportItem(id, 0, {});
                       if (c.RunSQLSelectReport(id)) {
                           ado::TADOQuery& q = *c.GetAdoQuery();
                           report.folderId = c.VarToInt(q.FieldByName(c.ItemFolderIdColumn).Value());
                           report.name = q.FieldByName(c.ItemNameColumn).AsString();
                       }
                       watch.Begin(report);
                       if (c.ExportReport(id, report.folderId, report.name)) {
                           return true;
                       }
                       if (onFailure == OnFailure::Stop) {
                           failed = true;
                           return false;
                       }
                       return watch.ItemFailed(report, c.LastExportError.empty()
                                                           ? "no such report, or its template is empty"
                                                           : c.LastExportError);
                   });
                   snapshot.Commit();
                   if (failed) {
                       return watch.Failed(total, c.LastExportError.empty()
                                                      ? "no such report, or its template is empty"
                                                      : c.LastExportError);
                   }
                   return watch.Ended(total);
               }));
}

std::vector<std::string> SkippedReports(const RunOutcome& outcome) {
    std::vector<std::string> lines;
    for (const RunItem& item : outcome.items) {
        if (item.ok) {
            continue;
        }
        const std::string report = "report " + std::to_string(item.id);
        const std::string what = item.id == 0        ? item.path
                                 : item.name.empty() ? report
                                                     : "\"" + item.name + "\" (" + report + ")";
        lines.push_back(what + ": " + item.reason);
    }
    return lines;
}

RunOutcome ExportFolder(TVuzazuz& c, std::int32_t folderId, bool tree, const RunObserver& observer,
                        OnFailure onFailure) {
    Watch watch(c, observer);
    if (onFailure == OnFailure::KeepGoing) {
        return InTheOpenedFile(c, ExportFolderKeepingOn(c, watch, folderId, tree));
    }
    return InTheOpenedFile(
        c,
        Guarded(
            watch, [&] { return c.ProgressTotal; },
            [&] {
                c.ProgressTotal = 0;
                c.ProgressPosition = 0;
                const bool ok = tree ? c.ExportFolderWithSubFolders(folderId) : c.ExportFolder(folderId);
                if (ok) {
                    return watch.Ended(c.ProgressTotal);
                }
                if (c.ProgressTotal == 0 && watch.Current().empty()) {
                    watch.SetCurrent("folder " + std::to_string(folderId));
                    return watch.Failed(0, c.LastExportError.empty() ? "no such folder" : c.LastExportError);
                }
                return watch.Failed(c.ProgressTotal, c.LastExportError.empty() ? "the report was not exported"
                                                                               : c.LastExportError);
            }));
}

RunOutcome ImportDirectory(TVuzazuz& c, const std::string& directory, const RunObserver& observer,
                           OnFailure onFailure) {
    Watch watch(c, observer);
    watch.SetCurrent(directory);
    if (!rtl::DirectoryExists(directory)) {
        return watch.Failed(0, "no such directory");
    }
    if (onFailure == OnFailure::KeepGoing) {
        return InTheOpenedFile(c, ImportDirectoryKeepingOn(c, watch, directory));
    }
    // The file in progress, by its place in the run (the events name it only once it is read).
    c.ProgressTotal = 0;
    c.ProgressPosition = 0;
    const auto fileInProgress = [&] {
        const auto files = rtl::SearchDirectory(rtl::ExpandFileName(directory), ".vav").files;
        const auto at = static_cast<std::size_t>(c.ProgressPosition - 1);
        if (c.ProgressPosition > 0 && at < files.size()) {
            watch.SetCurrent(rtl::IncludeTrailingPathDelimiter(directory) + files[at]);
        }
        return c.ProgressTotal;
    };
    return InTheOpenedFile(c, Guarded(watch, fileInProgress, [&] {
                               if (c.ImportFolder(directory)) {
                                   return watch.Ended(c.ProgressTotal);
                               }
                               if (c.ProgressTotal == 0) {
                                   return watch.Failed(0, "no exchange files (*.vav) to import");
                               }
                               return watch.Failed(fileInProgress(), ImportError(c));
                           }));
}

RunOutcome ImportFiles(TVuzazuz& c, const std::vector<std::string>& files, std::optional<std::int32_t> into,
                       const RunObserver& observer) {
    Watch watch(c, observer);
    const auto total = static_cast<std::int32_t>(files.size());
    const bool autoNames = c.AutoNames;
    if (into) {
        c.AutoNames = false;  // the files keep their own names in the one folder
    }
    rtl::Finally restore([&]() noexcept { c.AutoNames = autoNames; });
    return InTheOpenedFile(c, Guarded(
                                  watch, [total] { return total; },
                                  [&] {
                                      for (std::int32_t i = 0; i < total; ++i) {
                                          if (observer.stopRequested && observer.stopRequested()) {
                                              break;  // the file in progress was the last
                                          }
                                          if (observer.progress) {
                                              observer.progress(watch.Done(), total);
                                          }
                                          const std::string& file = files[static_cast<std::size_t>(i)];
                                          watch.SetCurrent(file);
                                          if (!c.ImportReport(file, into.value_or(-1))) {
                                              return watch.Failed(total, ImportError(c));
                                          }
                                      }
                                      return watch.Ended(total);
                                  }));
}

void MakeDirectory(const std::string& directory) {
    if (directory.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error && !std::filesystem::is_directory(directory, error)) {
        error = error ? error : std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        throw rtl::EInOutError("cannot make the directory " + directory + ": " + error.message());
    }
}

ImportablePaths SortPaths(const std::vector<std::string>& paths) {
    ImportablePaths sorted;
    for (const std::string& path : paths) {
        if (rtl::DirectoryExists(path)) {
            sorted.directories.push_back(path);
        } else if (rtl::AnsiUpperCase(rtl::ExtractFileExt(path)) == ".VAV") {
            sorted.files.push_back(path);
        } else {
            sorted.others.push_back(path);
        }
    }
    return sorted;
}

RunOutcome ImportPaths(TVuzazuz& c, const ImportablePaths& paths, std::optional<std::int32_t> into,
                       const RunObserver& observer) {
    RunOutcome all;
    // Adds one run's counts; true when the next run may follow.
    const auto add = [&all](RunOutcome part) {
        all.done += part.done;
        all.total += part.total;
        all.failures += part.failures;
        all.items.insert(all.items.end(), std::make_move_iterator(part.items.begin()),
                         std::make_move_iterator(part.items.end()));
        all.unchanged += part.unchanged;
        all.kept += part.kept;
        all.state = part.state;
        all.failedAt = std::move(part.failedAt);
        all.reason = std::move(part.reason);
        all.raised = part.raised;
        all.databaseFailed = part.databaseFailed;
        return all.state == RunOutcome::State::Done;
    };
    if (!paths.files.empty() && !add(ImportFiles(c, paths.files, into, observer))) {
        return all;
    }
    for (const std::string& directory : paths.directories) {
        if (!add(ImportDirectory(c, directory, observer))) {
            break;
        }
    }
    return all;
}

}  // namespace vuzazuz::host
