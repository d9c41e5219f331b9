// export and import: reports between the explorer database and exchange files, with progress.
#include <iostream>
#include <memory>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Progress.h"
#include "apps/cli/Session.h"
#include "apps/cli/TerminalText.h"
#include "component/Vuzazuz.h"
#include "host/Runs.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

namespace {

struct RunOptions {
    DatabaseOption db;
    SettingsOptions settings;
    bool verbose = false;
    bool json = false;
    bool keepGoing = false;
    void AddTo(CLI::App& command, SettingsFor what) {
        const bool exporting = what == SettingsFor::Export;
        db.AddTo(command);
        settings.AddTo(command, what);
        AddQuietFlag(command, "no progress bar and no closing line");
        auto* json = command.add_flag(
            "--json", this->json,
            std::string(
                "Print one JSON object when done: result, summary, done, total, failed and items, each "
                "with path, id, folderId, name, result (ok or failed) and error; ") +
                (exporting ? "path is the file written" : "id is the item the file became"));
        command
            .add_flag("-v,--verbose", verbose,
                      exporting ? "Print each file written as it is written"
                                : "Print each file read and the item it became")
            ->excludes(json);
    }
};

// What a run tells the user as it goes: the bar, with -v a line per report, and the failures a
// run keeps going past.
struct RunReport {
    explicit RunReport(const RunOptions& o) : bar(!Quiet()), verbose(o.verbose) {}
    ProgressBar bar;
    bool verbose;
    [[nodiscard]] host::RunObserver Observer() {
        host::RunObserver observer;
        observer.progress = [this](std::int32_t done, std::int32_t total) { bar.Update(done, total); };
        if (verbose) {
            observer.report = [this](const std::string& line) {
                bar.Finish();
                std::cout << TerminalLine(line)
                          << std::endl;  // flushed: a watcher sees each file as it is done
            };
        }
        observer.item = [this](const host::RunItem& item) {
            if (!item.ok) {
                bar.Finish();
                const std::string what = !item.path.empty()
                                             ? item.path
                                             : "report " + std::to_string(item.id) + " '" + item.name + "'";
                std::cerr << "vuzazuz: " << TerminalLine(what + ": " + item.reason) << std::endl;
            }
        };
        return observer;
    }
};

Json RunJson(const host::RunOutcome& outcome, const char* verb) {
    static constexpr const char* kStates[] = {"done", "stopped", "failed"};
    Json j;
    j["result"] = kStates[static_cast<int>(outcome.state)];
    j["summary"] = JsonText(outcome.Summary(verb));
    j["done"] = outcome.done;
    j["total"] = outcome.total;
    j["failed"] = outcome.failures + (outcome.Failed() ? 1 : 0);
    Json items = Json::array();
    for (const host::RunItem& item : outcome.items) {
        Json i;
        i["path"] = item.path.empty() ? Json(nullptr) : JsonText(item.path);
        i["id"] = item.id == 0 ? Json(nullptr) : Json(item.id);
        i["folderId"] = item.folderId;
        i["name"] = item.name.empty() ? Json(nullptr) : JsonText(item.name);
        i["result"] = item.ok ? "ok" : "failed";
        i["error"] = item.ok ? Json(nullptr) : JsonText(item.reason);
        items.push_back(std::move(i));
    }
    j["items"] = std::move(items);
    return j;
}

// The JSON (with --json) on stdout and the closing line on stderr; the exit status says how it
// ended: 130 stopped, 3 an error was raised, 1 a report failed.
void Close(const host::RunOutcome& outcome, const RunOptions& o, const char* verb, const std::string& where) {
    if (o.json) {
        std::cout << JsonLine(RunJson(outcome, verb)) << std::flush;
    }
    switch (outcome.state) {
        case host::RunOutcome::State::Stopped:
            // Said also with -q: it is why the status is not 0.
            std::cerr << "vuzazuz: " << TerminalLine(outcome.Summary(verb)) << '\n';
            SetExitStatus(ExitStopped);
            return;
        case host::RunOutcome::State::Failed:
            if (outcome.raised) {
                throw rtl::Exception(outcome.Summary(verb));
            }
            Fail(outcome.Summary(verb));
            return;
        case host::RunOutcome::State::Done:
            break;
    }
    if (outcome.failures > 0) {
        Fail(outcome.Summary(verb, where));
    } else {
        Note(outcome.Summary(verb, where));
    }
}

host::OnFailure FailureMode(const RunOptions& o) {
    return o.keepGoing ? host::OnFailure::KeepGoing : host::OnFailure::Stop;
}

struct ExportOptions {
    RunOptions run;
    std::optional<std::int32_t> item;
    std::optional<std::int32_t> folder;
    bool tree = false;
    std::string out;
};

void RunExport(const ExportOptions& o) {
    Session session(o.run.settings);
    // Export only reads: the database is opened so, and no handler of ours writes on it.
    session.ConnectHinting(o.run.db.Resolve(), ado::TOpenMode::omReadOnly, Session::IndexUse::Export);
    TVuzazuz& c = session.Component();
    host::MakeDirectory(o.out);
    c.ExportDirectory = o.out;
    RunReport report(o.run);
    host::RunOutcome outcome;
    if (o.item) {
        c.ShowProgress = false;
        outcome = host::ExportItem(c, *o.item, report.Observer());
    } else {
        const InterruptAsStop stop(c);
        outcome = host::ExportFolder(c, *o.folder, o.tree, report.Observer(), FailureMode(o.run));
    }
    report.bar.Finish();
    Close(outcome, o.run, "exported", " to " + o.out);
    if (o.folder == 0 && o.tree && outcome.state == host::RunOutcome::State::Done) {
        // The recycle bin hangs from no folder: a tree from the root leaves it out, which is said.
        if (const std::int32_t binned = c.GetNrReportsInFolder(-1); binned > 0) {
            Note(host::Reports(binned) + " in the recycle bin " + (binned == 1 ? "is" : "are") +
                 " not part of the tree: --folder -1 exports " + (binned == 1 ? "it" : "them"));
        }
    }
}

struct ImportOptions {
    RunOptions run;
    std::optional<std::int32_t> into;
    std::string dir;
    std::vector<std::string> files;
};

void RunImport(const ImportOptions& o) {
    if (o.dir.empty() == o.files.empty()) {
        throw CLI::ValidationError("import", "give either FILE... or --dir DIR");
    }
    Session session(o.run.settings);
    session.ConnectHinting(o.run.db.Resolve(), ado::TOpenMode::omReadWrite, Session::IndexUse::Import);
    TVuzazuz& c = session.Component();
    RunReport report(o.run);
    host::RunOutcome outcome;
    if (!o.dir.empty()) {
        const InterruptAsStop stop(c);
        outcome = host::ImportDirectory(c, o.dir, report.Observer(), FailureMode(o.run));
    } else {
        const InterruptAsStop stop(c);
        host::RunObserver observer = report.Observer();
        observer.stopRequested = [&stop] { return stop.Interrupted(); };
        outcome = host::ImportFiles(c, o.files, o.into, observer);
    }
    report.bar.Finish();
    Close(outcome, o.run, "imported", o.dir.empty() ? "" : " from " + o.dir);
}

}  // namespace

void AddTransferCommands(CLI::App& app) {
    {
        auto o = std::make_shared<ExportOptions>();
        CLI::App* cmd =
            app.add_subcommand("export", "Write reports of the explorer database into exchange files");
        auto* item =
            cmd->add_option("--item", o->item, "Export the one report whose item id is ID")->type_name("ID");
        auto* folder =
            cmd->add_option("--folder", o->folder,
                            "Export the reports of the folder ID (0: the root, negative: the recycle bin)")
                ->type_name("ID");
        item->excludes(folder);
        cmd->add_flag("--tree", o->tree,
                      "With --folder: export every folder below it too (the recycle bin is below none: "
                      "--folder -1 exports it)")
            ->needs(folder);
        cmd->add_option("--out", o->out, "Write the exchange files into DIR (created when missing)")
            ->required()
            ->type_name("DIR");
        cmd->add_flag("--keep-going", o->run.keepGoing,
                      "With --folder: report a report that cannot be exported and go on with the next (exit "
                      "status 1 when any failed)")
            ->needs(folder);
        o->run.AddTo(*cmd, SettingsFor::Export);
        cmd->footer(HelpFooter({"VUZAZUZ_DB", "VUZAZUZ_KEY"},
                               "vuzazuz export --db reports.db --folder 0 --tree --out exported"));
        cmd->callback([o] {
            if (!o->item && !o->folder) {
                throw CLI::RequiredError("--item or --folder");
            }
            RunExport(*o);
        });
    }
    {
        auto o = std::make_shared<ImportOptions>();
        CLI::App* cmd =
            app.add_subcommand("import",
                               "Read exchange files into the explorer database, rebuilding folders from "
                               "their names and replacing reports of the same name");
        cmd->add_option("FILE", o->files, "Import the exchange files FILE...")->type_name("");
        cmd->add_option("--into", o->into,
                        "Import FILE... into the folder ID under their own names (names are not decoded)")
            ->type_name("ID");
        auto* dir =
            cmd->add_option("--dir", o->dir, "Import every exchange file (*.vav) of DIR")->type_name("DIR");
        cmd->add_flag(
               "--keep-going", o->run.keepGoing,
               "With --dir: report a file that cannot be imported and go on with the next (exit status 1 "
               "when any failed)")
            ->needs(dir);
        o->run.AddTo(*cmd, SettingsFor::Import);
        cmd->footer(
            HelpFooter({"VUZAZUZ_DB", "VUZAZUZ_KEY"}, "vuzazuz import --db reports.db --dir exported"));
        cmd->callback([o] { RunImport(*o); });
    }
}

}  // namespace vuzazuz::cli
