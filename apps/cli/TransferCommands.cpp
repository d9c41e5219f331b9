// export and import: reports between the explorer database and exchange files, with progress.
#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/cli/Commands.h"
#include "apps/cli/Progress.h"
#include "apps/cli/Session.h"
#include "component/Vuzazuz.h"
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

// What a run tells the user as it goes, and counts for its closing line.
struct RunReport {
    explicit RunReport(const RunOptions& o) : bar(!o.quiet), verbose(o.verbose) {}
    ProgressBar bar;
    bool verbose;
    int done = 0;
    void Line(const std::string& text) {
        bar.Finish();
        std::cout << text << std::endl;  // flushed: a watcher sees each file as it is done
    }
};

std::string Plural(int n) {
    return std::to_string(n) + (n == 1 ? " report" : " reports");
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
    session.Connect(o.run.db.Resolve(), ado::TOpenMode::omReadOnly);
    TVuzazuz& c = session.Component();
    std::filesystem::create_directories(o.out);
    c.ExportDirectory = o.out;
    RunReport report(o.run);
    std::int32_t lastItem = 0;
    std::string lastName;
    c.OnBeforeExportReport = [&](std::int32_t itemId, std::int32_t, const std::string& name) {
        lastItem = itemId;
        lastName = name;
    };
    c.OnAfterExportReport = [&](std::int32_t, const std::string& fileName) {
        ++report.done;
        if (report.verbose) {
            report.Line("wrote " + fileName + ".vav");
        }
    };
    c.OnProgress = [&](std::int32_t done, std::int32_t total) { report.bar.Update(done, total); };
    bool ok = false;
    bool stopped = false;
    if (o.item) {
        c.ShowProgress = false;
        ok = c.ExportReport(*o.item);
    } else {
        InterruptAsStop stop(c);
        ok = o.tree ? c.ExportFolderWithSubFolders(*o.folder) : c.ExportFolder(*o.folder);
        stopped = stop.Interrupted();
    }
    report.bar.Finish();
    if (!ok) {
        std::string why = o.item ? "report " + std::to_string(*o.item) + " was not exported"
                                 : "export failed at report " + std::to_string(c.ProgressPosition) + " of " +
                                       std::to_string(c.ProgressTotal);
        if (o.folder && c.ProgressTotal == 0 && c.ProgressPosition == 0) {
            why = "folder " + std::to_string(*o.folder) + " was not exported (no such folder?)";
        }
        if (!c.LastExportError.empty()) {
            why += ": " + c.LastExportError;
        } else if (lastItem != 0 && o.folder) {
            why += " (last started: item " + std::to_string(lastItem) + " '" + lastName + "')";
        } else if (o.item) {
            why += ": no such item, or its template is empty";
        }
        Fail(why);
    }
    std::cout << (stopped ? "stopped: " : "") << "exported " << Plural(report.done) << " to " << o.out
              << '\n';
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
    session.Connect(o.run.db.Resolve(), ado::TOpenMode::omReadWrite);
    TVuzazuz& c = session.Component();
    RunReport report(o.run);
    c.OnAfterImportReport = [&](std::int32_t itemId, const std::string& fileName) {
        ++report.done;
        if (report.verbose) {
            report.Line("read " + fileName + " as item " + std::to_string(itemId));
        }
    };
    if (!o.dir.empty()) {
        c.OnProgress = [&](std::int32_t current, std::int32_t total) {
            report.bar.Update(current - 1, total);
        };
        InterruptAsStop stop(c);
        bool ok = false;
        try {
            ok = c.ImportFolder(o.dir);
        } catch (const rtl::Exception& e) {
            throw rtl::Exception(o.dir + ": file " + std::to_string(c.ProgressPosition) + " of " +
                                 std::to_string(c.ProgressTotal) + ": " + e.Message());
        }
        report.bar.Finish();
        if (!ok) {
            if (!rtl::DirectoryExists(o.dir)) {
                Fail(o.dir + ": no such directory");
            } else if (c.ProgressPosition == 0) {
                Fail(o.dir + ": no exchange files (*.vav) to import");
            } else {
                const auto files = rtl::SearchDirectory(rtl::ExpandFileName(o.dir), ".vav").files;
                const auto at = static_cast<std::size_t>(c.ProgressPosition - 1);
                Fail("import failed at " +
                     (at < files.size() ? files[at]
                                        : std::string("file ") + std::to_string(c.ProgressPosition)) +
                     ": its folder path or item could not be stored");
            }
        }
        std::cout << (stop.Interrupted() ? "stopped: " : "") << "imported " << Plural(report.done) << " from "
                  << o.dir << '\n';
        return;
    }
    if (o.into) {
        c.AutoNames = false;
    }
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        report.bar.Update(static_cast<std::int32_t>(i), static_cast<std::int32_t>(o.files.size()));
        bool ok = false;
        try {
            ok = c.ImportReport(o.files[i], o.into.value_or(-1));
        } catch (const rtl::Exception& e) {
            throw rtl::Exception(o.files[i] + ": " + e.Message());
        }
        if (!ok) {
            report.bar.Finish();
            Fail(o.files[i] + " was not imported: its folder path or item could not be stored");
            break;
        }
    }
    report.bar.Finish();
    std::cout << "imported " << Plural(report.done) << '\n';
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
