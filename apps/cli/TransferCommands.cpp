// export and import: reports between the explorer database and exchange files, with progress.
#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/cli/Commands.h"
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
    bool quiet = false;
    bool verbose = false;
    void AddTo(CLI::App& command) {
        db.AddTo(command);
        settings.AddTo(command);
        command.add_flag("-q,--quiet", quiet, "No progress bar");
        command.add_flag("-v,--verbose", verbose, "List each file written or read");
    }
};

// What a run tells the user as it goes: the bar, and with -v a line per report.
struct RunReport {
    explicit RunReport(const RunOptions& o) : bar(!o.quiet), verbose(o.verbose) {}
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
        return observer;
    }
};

// The closing line on stdout; a failed run says why on stderr, as an error when one was raised.
void Close(const host::RunOutcome& outcome, const char* verb, const std::string& where) {
    if (!outcome.Failed()) {
        std::cout << TerminalLine(outcome.Summary(verb) + where) << '\n';
    } else if (outcome.raised) {
        throw rtl::Exception(outcome.Summary(verb));
    } else {
        Fail(outcome.Summary(verb));
    }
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
    session.ConnectHinting(o.run.db.Resolve(), ado::TOpenMode::omReadOnly);
    TVuzazuz& c = session.Component();
    std::filesystem::create_directories(o.out);
    c.ExportDirectory = o.out;
    RunReport report(o.run);
    host::RunOutcome outcome;
    if (o.item) {
        c.ShowProgress = false;
        outcome = host::ExportItem(c, *o.item, report.Observer());
    } else {
        const InterruptAsStop stop(c);
        outcome = host::ExportFolder(c, *o.folder, o.tree, report.Observer());
    }
    report.bar.Finish();
    Close(outcome, "exported", " to " + o.out);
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
    session.ConnectHinting(o.run.db.Resolve(), ado::TOpenMode::omReadWrite);
    TVuzazuz& c = session.Component();
    RunReport report(o.run);
    host::RunOutcome outcome;
    if (!o.dir.empty()) {
        const InterruptAsStop stop(c);
        outcome = host::ImportDirectory(c, o.dir, report.Observer());
    } else {
        const InterruptAsStop stop(c);
        host::RunObserver observer = report.Observer();
        observer.stopRequested = [&stop] { return stop.Interrupted(); };
        outcome = host::ImportFiles(c, o.files, o.into, observer);
    }
    report.bar.Finish();
    Close(outcome, "imported", o.dir.empty() ? "" : " from " + o.dir);
}

}  // namespace

void AddTransferCommands(CLI::App& app) {
    {
        auto o = std::make_shared<ExportOptions>();
        CLI::App* cmd =
            app.add_subcommand("export", "Write reports of the explorer database into exchange files");
        auto* item = cmd->add_option("--item", o->item, "Export the one report with this item id");
        auto* folder =
            cmd->add_option("--folder", o->folder,
                            "Export the reports of this folder (0: the root, negative: the recycle bin)");
        item->excludes(folder);
        cmd->add_flag("--tree", o->tree, "With --folder: also every folder below it")->needs(folder);
        cmd->add_option("--out", o->out, "Directory to write the exchange files into (created when missing)")
            ->required();
        o->run.AddTo(*cmd);
        cmd->callback([o] {
            if (!o->item && !o->folder) {
                throw CLI::RequiredError("--item or --folder");
            }
            RunExport(*o);
        });
    }
    {
        auto o = std::make_shared<ImportOptions>();
        CLI::App* cmd = app.add_subcommand("import",
                                           "Read exchange files into the explorer database, rebuilding "
                                           "folders from their names and replacing "
                                           "reports of the same name");
        cmd->add_option("FILE", o->files, "Exchange files to import");
        cmd->add_option("--into", o->into,
                        "Import FILE... into this folder under their own names (names are not decoded)");
        cmd->add_option("--dir", o->dir, "Import every exchange file (*.vav) of this directory");
        o->run.AddTo(*cmd);
        cmd->callback([o] { RunImport(*o); });
    }
}

}  // namespace vuzazuz::cli
