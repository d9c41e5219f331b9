#include "host/Runs.h"

#include <exception>
#include <utility>

#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::host {

namespace {

// Puts the observer between the component and the host's own handlers for one run, and counts
// what the run did; the host's handlers are back when it goes.
class Watch {
  public:
    Watch(TVuzazuz& c, const RunObserver& observer)
        : c_(c),
          progress_(c.OnProgress),
          beforeExport_(c.OnBeforeExportReport),
          afterExport_(c.OnAfterExportReport),
          beforeImport_(c.OnBeforeImportReport),
          afterImport_(c.OnAfterImportReport),
          notice_(c.OnNotice) {
        c.OnProgress = [this, observer](std::int32_t position, std::int32_t total) {
            if (progress_) {
                progress_(position, total);
            }
            if (observer.progress) {
                observer.progress(done_, total);
            }
        };
        c.OnBeforeExportReport = [this](std::int32_t itemId, std::int32_t folderId, const std::string& name) {
            current_ = "report " + std::to_string(itemId) + " '" + name + "'";
            if (beforeExport_) {
                beforeExport_(itemId, folderId, name);
            }
        };
        c.OnAfterExportReport = [this, observer](std::int32_t itemId, const std::string& fileName) {
            ++done_;
            if (afterExport_) {
                afterExport_(itemId, fileName);
            }
            if (observer.report) {
                observer.report("wrote " + fileName + ".vav");
            }
        };
        c.OnBeforeImportReport = [this](std::int32_t folderId, const std::string& fileName) {
            current_ = fileName;
            if (beforeImport_) {
                beforeImport_(folderId, fileName);
            }
        };
        c.OnAfterImportReport = [this, observer](std::int32_t itemId, const std::string& fileName) {
            ++done_;
            if (afterImport_) {
                afterImport_(itemId, fileName);
            }
            if (observer.report) {
                observer.report("read " + fileName + " as item " + std::to_string(itemId));
            }
        };
        c.OnNotice = [this, observer](const std::string& text) {
            if (notice_) {
                notice_(text);
            }
            if (observer.report) {
                observer.report(text);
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

    // A run ended by itself, or by Stop before its last report (a tree export then answers false
    // as a failed one does: the progress window tells them apart, since only Stop clears Running).
    [[nodiscard]] RunOutcome Ended(std::int32_t total) const {
        RunOutcome o;
        o.done = done_;
        o.total = total;
        o.state = done_ < total ? RunOutcome::State::Stopped : RunOutcome::State::Done;
        return o;
    }
    [[nodiscard]] bool StoppedByUser(std::int32_t total) const {
        return c_.ShowProgress && c_.ProgressForm != nullptr && !c_.ProgressForm->Running && done_ < total;
    }
    // raised: an error ended the run, which no Stop explains.
    [[nodiscard]] RunOutcome Failed(std::int32_t total, std::string reason, bool raised = false) const {
        RunOutcome o = Ended(total);
        if (!raised && StoppedByUser(total)) {
            return o;
        }
        o.state = RunOutcome::State::Failed;
        o.raised = raised;
        o.failedAt = current_;
        o.reason = std::move(reason);
        return o;
    }

  private:
    TVuzazuz& c_;
    TOnProgress progress_;
    TOnBeforeExportReport beforeExport_;
    TOnAfterExportReport afterExport_;
    TOnBeforeImportReport beforeImport_;
    TOnAfterImportReport afterImport_;
    TOnNotice notice_;
    std::int32_t done_ = 0;
    std::string current_;
};

// Runs body; an error it raises is the run's failure at the report or file in progress.
template <typename Body>
RunOutcome Guarded(Watch& watch, const std::function<std::int32_t()>& total, Body&& body) {
    try {
        return body();
    } catch (const rtl::Exception& error) {
        return watch.Failed(total(), error.Message(), true);
    } catch (const std::exception& error) {
        return watch.Failed(total(), error.what(), true);
    }
}

}  // namespace

std::string Grouped(std::int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return number < 0 ? "-" + digits : digits;
}

std::string Reports(std::int64_t count) {
    return Grouped(count) + (count == 1 ? " report" : " reports");
}

std::string RunOutcome::Summary(std::string_view verb) const {
    switch (state) {
        case State::Done:
            return std::string(verb) + " " + Reports(done);
        case State::Stopped:
            return "stopped after " + Grouped(done) + " of " + Reports(total);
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
    return Guarded(
        watch, [] { return 1; },
        [&] {
            if (c.ExportReport(itemId)) {
                return watch.Ended(1);
            }
            return watch.Failed(1, c.LastExportError.empty() ? "no such report, or its template is empty"
                                                             : c.LastExportError);
        });
}

RunOutcome ExportFolder(TVuzazuz& c, std::int32_t folderId, bool tree, const RunObserver& observer) {
    Watch watch(c, observer);
    return Guarded(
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
        });
}

RunOutcome ImportDirectory(TVuzazuz& c, const std::string& directory, const RunObserver& observer) {
    Watch watch(c, observer);
    watch.SetCurrent(directory);
    if (!rtl::DirectoryExists(directory)) {
        return watch.Failed(0, "no such directory");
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
    return Guarded(watch, fileInProgress, [&] {
        if (c.ImportFolder(directory)) {
            return watch.Ended(c.ProgressTotal);
        }
        if (c.ProgressTotal == 0) {
            return watch.Failed(0, "no exchange files (*.vav) to import");
        }
        return watch.Failed(fileInProgress(), "its folder path or item could not be stored");
    });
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
    return Guarded(
        watch, [total] { return total; },
        [&] {
            for (std::int32_t i = 0; i < total; ++i) {
                if (observer.progress) {
                    observer.progress(watch.Done(), total);
                }
                const std::string& file = files[static_cast<std::size_t>(i)];
                watch.SetCurrent(file);
                if (!c.ImportReport(file, into.value_or(-1))) {
                    return watch.Failed(total, "its folder path or item could not be stored");
                }
            }
            return watch.Ended(total);
        });
}

}  // namespace vuzazuz::host
