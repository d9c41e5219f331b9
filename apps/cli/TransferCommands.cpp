// export and import: reports between the explorer database and exchange files, with progress.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/cli/Commands.h"
#include "apps/cli/ImportChoices.h"
#include "apps/cli/Json.h"
#include "apps/cli/Progress.h"
#include "apps/cli/Session.h"
#include "apps/cli/Streams.h"
#include "apps/cli/TerminalText.h"
#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "host/ImportPlan.h"
#include "host/Runs.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

namespace {

// What export and import have in common. It lives in a shared pointer from the adding of the
// options to the run, as the parser writes into its fields.
struct RunOptions {
    DatabaseOption db;
    SettingsOptions settings;
    bool verbose = false;
    bool json = false;
    // Not added by AddTo: each command adds --keep-going itself, since it depends on --folder in
    // one and on --dir in the other.
    bool keepGoing = false;
    void AddTo(CLI::App& command, SettingsFor what) {
        const bool exporting = what == SettingsFor::Export;
        db.AddTo(command);
        settings.AddTo(command, what);
        AddQuietFlag(command, "no progress bar and no closing line");
        // This local hides the member of the same name, hence this->json for the flag's target; it
        // is kept for the exclusion below.
        auto* json = command.add_flag(
            "--json", this->json,
            std::string(
                "Print one JSON object when done, also when the run cannot start: result (done, "
                "stopped, or failed where any report failed), summary, error, done, total, failed and "
                "items, each with path, id, folderId, name, result (ok or failed) and error; ") +
                (exporting ? "path is the file written"
                           : "id is the item the file became (or the one left as it was), action what the "
                             "import did (add, replace, unchanged or keep) and backups where it kept what it "
                             "replaced; unchanged and kept count those left as they were") +
                "; a path or name that is not UTF-8 also as base64 bytes (pathBytes, nameBytes)");
        // Both print on stdout, so --verbose is refused with --json: its lines would stand before
        // the one JSON object.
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
    // -q turns off the bar alone; the lines about failures are printed all the same.
    explicit RunReport(const RunOptions& o) : bar(!Quiet()), verbose(o.verbose) {}
    ProgressBar bar;
    bool verbose;
    // The callbacks keep this, so the RunReport must stay in place for as long as the run uses the
    // observer. Without -v no report callback is set at all.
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

// A text field, null where there is no text.
void PutOptionalText(Json& object, const std::string& key, const std::string& bytes) {
    if (bytes.empty()) {
        object[key] = nullptr;
    } else {
        PutText(object, key, bytes);
    }
}

// result is "failed" also for a run that went to its end past failures: not all of it was done.
Json RunJson(const host::RunOutcome& outcome, const char* verb) {
    Json j;
    // Stopped is tested first: a run that was interrupted after some failures is "stopped", and
    // its failures show in the count.
    j["result"] = outcome.state == host::RunOutcome::State::Stopped ? "stopped"
                  : outcome.AnyFailed()                             ? "failed"
                                                                    : "done";
    PutText(j, "summary", outcome.Summary(verb));
    // Only an error that ended the run goes here; failures the run went past have theirs in items.
    PutOptionalText(j, "error", outcome.Failed() ? outcome.reason : std::string());
    j["done"] = outcome.done;
    j["total"] = outcome.total;
    // The failure that ended the run is added to those it went past: 2 gone past and one that
    // ended it make 3.
    j["failed"] = outcome.failures + (outcome.Failed() ? 1 : 0);
    // The verb also decides which members the object has, so an import must pass exactly
    // "imported". The string_view makes this a comparison of text; two const char* would compare
    // addresses.
    const bool importing = std::string_view(verb) == "imported";
    if (importing) {
        j["unchanged"] = outcome.unchanged;
        j["kept"] = outcome.kept;
    }
    Json items = Json::array();
    for (const host::RunItem& item : outcome.items) {
        Json i;
        PutOptionalText(i, "path", item.path);
        // An id of 0 stands for no item and becomes null.
        i["id"] = item.id == 0 ? Json(nullptr) : Json(item.id);
        i["folderId"] = item.folderId;
        PutOptionalText(i, "name", item.name);
        i["result"] = item.ok ? "ok" : "failed";
        PutOptionalText(i, "error", item.ok ? std::string() : item.reason);
        if (importing) {
            i["action"] = item.action.empty() ? Json(nullptr) : Json(item.action);
            Json backups = Json::array();
            for (const std::string& backup : item.backups) {
                backups.push_back(JsonText(backup));
            }
            i["backups"] = std::move(backups);
        }
        items.push_back(std::move(i));
    }
    j["items"] = std::move(items);
    return j;
}

// The JSON (with --json) on stdout and the closing line on stderr; the exit status is that of the
// cause that ended the run.
void Close(const host::RunOutcome& outcome, const RunOptions& o, const char* verb, const std::string& where) {
    if (o.json) {
        std::cout << JsonLine(RunJson(outcome, verb)) << std::flush;
    }
    switch (outcome.state) {
        // Takes precedence over failures in the same run: the cause is Stopped, and Fail is not
        // called.
        case host::RunOutcome::State::Stopped:
            // Said also with -q: it is why the status is not 0.
            std::cerr << "vuzazuz: " << TerminalLine(outcome.Summary(verb)) << '\n';
            EndWith(Cause::Stopped);
            return;
        case host::RunOutcome::State::Failed:
            // raised says that an exception ended the run; the cause then depends on whether the
            // database or a report or file failed.
            if (outcome.raised) {
                Error(outcome.Summary(verb),
                      outcome.databaseFailed ? Cause::DatabaseOrProgram : Cause::ReportOrFile);
            } else {
                Fail(outcome.Summary(verb));
            }
            return;
        case host::RunOutcome::State::Done:
            break;
    }
    // A run that went to its end past failures still ends as a failure. Only runs that get this
    // far have where in their summary.
    if (outcome.failures > 0) {
        Fail(outcome.Summary(verb, where));
    } else {
        Note(outcome.Summary(verb, where));
    }
}

// What comes before a run (opening the database, making the output directory): an error there ends
// the command as any error does, and with --json the run still answers its object first, failed
// with that error.
template <typename Start>
void BeforeRun(const RunOptions& o, const char* verb, Start&& start) {
    try {
        start();
    } catch (const rtl::Exception& error) {
        if (o.json) {
            // Describes a run that never began, so that RunJson can give the result "failed" with
            // the error's text. The same exception is then thrown on, so the object does not
            // replace the usual end of the command.
            host::RunOutcome outcome;
            outcome.state = host::RunOutcome::State::Failed;
            outcome.raised = true;
            outcome.databaseFailed = host::FromDatabase(error);
            outcome.reason = error.Message();
            std::cout << JsonLine(RunJson(outcome, verb));
        }
        throw;
    }
}

host::OnFailure FailureMode(const RunOptions& o) {
    return o.keepGoing ? host::OnFailure::KeepGoing : host::OnFailure::Stop;
}

struct ExportOptions {
    RunOptions run;
    std::optional<std::int32_t> item;
    // Optional because 0 is the root folder and cannot stand for not given. item and folder
    // exclude each other, and the command's callback makes sure that one is set.
    std::optional<std::int32_t> folder;
    bool tree = false;
    std::string out;
};

// Settings and URL are settled before the database is touched. The directory is made only after
// the database has opened, so a wrong URL leaves no empty directory behind.
void RunExport(const ExportOptions& o) {
    Session session(o.run.settings);
    const std::string url = o.run.db.Resolve();
    BeforeRun(o.run, "exported", [&] {
        // Export only reads: the database is opened so, and no handler of ours writes on it.
        session.ConnectHinting(url, host::OpenMode::omReadOnly, Session::IndexUse::Export);
        host::MakeDirectory(o.out);
    });
    TVuzazuz& c = session.Component();
    c.ExportDirectory = o.out;
    RunReport report(o.run);
    host::RunOutcome outcome;
    if (o.item) {
        // The single report gets no interrupt handling and no failure mode: there is no next
        // report to stop before or to go on to.
        c.ShowProgress = false;
        outcome = host::ExportItem(c, *o.item, report.Observer());
    } else {
        // Has to exist before the export starts; the end of the block ends it with the run.
        const InterruptAsStop stop(c);
        outcome = host::ExportFolder(c, *o.folder, o.tree, report.Observer(), FailureMode(o.run));
    }
    report.bar.Finish();
    Close(outcome, o.run, "exported", " to " + o.out);
    // An unset optional does not equal 0, so a run with --item does not get here.
    if (o.folder == 0 && o.tree && outcome.state == host::RunOutcome::State::Done) {
        // The recycle bin hangs from no folder: a tree from the root leaves it out, which is said.
        if (const std::int32_t binned = c.GetNrReportsInFolder(-1); binned > 0) {
            Note(host::Reports(binned) + " in the recycle bin " + (binned == 1 ? "is" : "are") +
                 " not part of the tree: --folder -1 exports " + (binned == 1 ? "it" : "them"));
        }
    }
}

// RunImport checks that either dir or files is filled and not both, and that as comes only with
// the one file -.
struct ImportOptions {
    RunOptions run;
    std::optional<std::int32_t> into;
    std::string dir;
    std::vector<std::string> files;
    std::optional<std::string> as;  // with FILE -: the file name standard input stands for
    ImportChoices choices;
};

// Standard input as the one exchange file of an import: written into a directory of its own under
// the name the report is to have, so that the import reads it as any file; removed with it. What
// the run says of that file it says of standard input.
class StandardInputFile {
  public:
    StandardInputFile(const std::string& name, const std::string& bytes) {
        const std::string temporary = std::filesystem::temp_directory_path().string();
        std::string pattern = temporary + "/vuzazuz-XXXXXX";
        // mkdtemp replaces the six X in the buffer itself, so it needs pattern's own characters;
        // afterwards pattern is the path of a new directory, open to its owner only.
        if (::mkdtemp(pattern.data()) == nullptr) {
            // Kept at once, since building the message may change errno.
            const int error = errno;
            throw rtl::EFCreateError("Cannot make a directory for standard input in " + temporary + ": " +
                                     rtl::SysErrorMessage(error));
        }
        directory_ = pattern;
        path_ = directory_ + "/" + name + ".vav";
        WriteOutput(path_, bytes);
    }
    ~StandardInputFile() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing,
        // which a destructor must not do; what cannot be removed is left.
        std::filesystem::remove_all(directory_, ignored);
    }
    // A copy would remove the same directory a second time, or while the other object still uses
    // it.
    StandardInputFile(const StandardInputFile&) = delete;
    StandardInputFile& operator=(const StandardInputFile&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }
    // The text with the file's path said as what the user gave.
    [[nodiscard]] std::string Shown(std::string text) const {
        // The quoted form comes first, else its quotes would stay around the words: cannot read
        // "/tmp/vuzazuz-Ab12Cd/Sales.vav" becomes cannot read standard input.
        for (const std::string& written : {"\"" + path_ + "\"", path_}) {
            // The search goes on from the replaced place and comes to an end, as "standard input"
            // has no slash and so cannot hold the path.
            for (std::size_t at = text.find(written); at != std::string::npos; at = text.find(written, at)) {
                text.replace(at, written.size(), "standard input");
            }
        }
        return text;
    }
    [[nodiscard]] host::RunItem Shown(host::RunItem item) const {
        // The path itself becomes -, as the user typed it, while messages say standard input.
        item.path = item.path == path_ ? std::string(kStandardStream) : Shown(item.path);
        item.reason = Shown(std::move(item.reason));
        return item;
    }
    // Wraps the callbacks that carry text and leaves progress and stopRequested as they are. The
    // wrappers keep this, so the object must outlive the run. An unset callback stays unset, since
    // calling an empty std::function throws.
    [[nodiscard]] host::RunObserver Shown(host::RunObserver observer) const {
        if (observer.report) {
            // The old callback is copied into the lambda, as observer.report is itself overwritten
            // by it.
            observer.report = [this, report = observer.report](const std::string& line) {
                report(Shown(line));
            };
        }
        if (observer.item) {
            observer.item = [this, item = observer.item](const host::RunItem& i) { item(Shown(i)); };
        }
        return observer;
    }
    [[nodiscard]] host::RunOutcome Shown(host::RunOutcome outcome) const {
        outcome.failedAt = Shown(std::move(outcome.failedAt));
        outcome.reason = Shown(std::move(outcome.reason));
        for (host::RunItem& item : outcome.items) {
            item = Shown(std::move(item));
        }
        return outcome;
    }

  private:
    std::string directory_;
    std::string path_;
};

// The name standard input is imported under: --as, else the report name its record holds (the
// file's own name, which would carry the folder path, is not there to be had).
std::string StandardInputName(TVuzazuz& c, const ImportOptions& o, const std::string& bytes) {
    // A slash would lead out of the directory made for the file. The limit leaves room for the
    // extension: 250 bytes and the 4 of .vav make 254, under the 255 that common file systems
    // allow.
    const auto fileName = [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
               name.size() <= 250;
    };
    if (o.as) {
        // The file's name with or without its extension.
        std::string name = *o.as;
        // Case does not matter for the extension: Sales#Summary.VAV gives Sales#Summary. The 4 is
        // the length of .VAV, dot included.
        if (rtl::AnsiUpperCase(rtl::ExtractFileExt(name)) == ".VAV") {
            name.resize(name.size() - 4);
        }
        if (!fileName(name)) {
            throw CLI::ValidationError("--as", "\"" + *o.as + "\" cannot be a file's name");
        }
        return name;
    }
    auto memory = std::make_unique<rtl::TMemoryStream>();
    memory->WriteString(bytes);
    // Writing leaves the position at the end, so the stream is set back before file reads it.
    memory->SetPosition(0);
    TDataFile file("standard input", std::move(memory));
    TZavaItemInfo info;
    try {
        if (!c.ReadSmallExchangeData(&file, &info)) {
            // Thrown inside the try on purpose: the handler below gives it the same form as the
            // errors of reading, naming standard input.
            throw rtl::EReadError("it holds no report record with a name");
        }
    } catch (const rtl::Exception& error) {
        throw rtl::EReadError(host::FileError("standard input", error.Message()));
    }
    // A report's name may hold what a file's name cannot, such as the slash in Sales/North; the
    // user then has to name it with --as.
    if (!fileName(info.ItemName)) {
        throw rtl::EReadError("standard input: its report name \"" + info.ItemName +
                              "\" cannot be a file's name; give --as NAME");
    }
    return info.ItemName;
}

// import -: one exchange file from standard input.
host::RunOutcome ImportStandardInput(TVuzazuz& c, const ImportOptions& o, const host::RunObserver& observer,
                                     const InterruptAsStop& stop) {
    // A pointer, so that the file can be made inside BeforeRun, where an error in reading still
    // gives the JSON object, and live on for the run.
    std::unique_ptr<StandardInputFile> input;
    BeforeRun(o.run, "imported", [&] {
        const std::string bytes = ReadInput(std::string(kStandardStream));
        input = std::make_unique<StandardInputFile>(StandardInputName(c, o, bytes), bytes);
    });
    host::RunObserver shown = input->Shown(observer);
    shown.stopRequested = [&stop] { return stop.Interrupted(); };
    // Without --as no folder path is known: the root folder, unless --into names one.
    const std::optional<std::int32_t> into = o.into ? o.into
                                             : o.as ? std::nullopt
                                                    : std::optional<std::int32_t>(0);
    // With --into the names are not decoded; with --as alone into is none and the folders come
    // from the name, e.g. Sales#Summary goes into the folder Sales. The outcome is rewritten here,
    // while input still knows the path.
    return input->Shown(host::ImportFiles(c, {input->Path()}, into, shown));
}

// import --dry-run: the plan of the import, from a database opened only to read. With --json, what
// keeps it from being made still answers an object, failed with the error.
void PlanImport(Session& session, const std::string& url, const ImportOptions& o, bool standardInput) {
    TVuzazuz& c = session.Component();
    // Declared outside the try, as both the handler and the closing ShowPlan need it to replace
    // the file's path.
    std::unique_ptr<StandardInputFile> input;
    host::ImportPlan plan;
    try {
        session.ConnectHinting(url, host::OpenMode::omReadOnly, Session::IndexUse::Import);
        if (!o.dir.empty()) {
            plan = host::PlanDirectory(c, o.dir);
        } else if (standardInput) {
            const std::string bytes = ReadInput(std::string(kStandardStream));
            input = std::make_unique<StandardInputFile>(StandardInputName(c, o, bytes), bytes);
            // The same choice as in ImportStandardInput; the two must agree, or the plan would
            // show another folder than the import uses.
            const std::optional<std::int32_t> into = o.into ? o.into
                                                     : o.as ? std::nullopt
                                                            : std::optional<std::int32_t>(0);
            plan = host::PlanFiles(c, {input->Path()}, into);
        } else {
            plan = host::PlanFiles(c, o.files, o.into);
        }
    } catch (const rtl::Exception& error) {
        if (o.run.json) {
            // input is null when the error came before it was set, and the message then goes out
            // as it is.
            ShowPlanFailure(input != nullptr ? input->Shown(error.Message()) : error.Message());
        }
        throw;
    }
    ShowPlan(plan, o.run.json,
             [&input](const std::string& text) { return input != nullptr ? input->Shown(text) : text; });
}

void RunImport(const ImportOptions& o) {
    // The two sides are equal when neither or both are given, so one test refuses both mistakes.
    if (o.dir.empty() == o.files.empty()) {
        throw CLI::ValidationError("import", "give either FILE... or --dir DIR");
    }
    const bool standardInput = std::find(o.files.begin(), o.files.end(), kStandardStream) != o.files.end();
    if (standardInput && o.files.size() > 1) {
        throw CLI::ValidationError("import", "- (standard input) is the only FILE when it is given");
    }
    if (o.as && !standardInput) {
        throw CLI::ValidationError("--as", "--as names standard input: give it with FILE -");
    }
    Session session(o.run.settings);
    session.Apply(o.choices.Settings());
    const std::string url = o.run.db.Resolve();
    // A dry run leaves before the database would be opened for writing.
    if (o.choices.dryRun) {
        PlanImport(session, url, o, standardInput);
        return;
    }
    BeforeRun(o.run, "imported",
              [&] { session.ConnectHinting(url, host::OpenMode::omReadWrite, Session::IndexUse::Import); });
    TVuzazuz& c = session.Component();
    RunReport report(o.run);
    host::RunOutcome outcome;
    if (!o.dir.empty()) {
        const InterruptAsStop stop(c);
        outcome = host::ImportDirectory(c, o.dir, report.Observer(), FailureMode(o.run));
    } else if (standardInput) {
        const InterruptAsStop stop(c);
        outcome = ImportStandardInput(c, o, report.Observer(), stop);
    } else {
        const InterruptAsStop stop(c);
        host::RunObserver observer = report.Observer();
        // ImportFiles is told of an interrupt through the observer, whose callback refers to stop;
        // both last until the import returns.
        observer.stopRequested = [&stop] { return stop.Interrupted(); };
        outcome = host::ImportFiles(c, o.files, o.into, observer);
    }
    report.bar.Finish();
    // Only a directory is named in the closing line; for files and standard input no place is
    // added.
    Close(outcome, o.run, "imported", o.dir.empty() ? "" : " from " + o.dir);
}

}  // namespace

// Each callback holds the shared pointer to its options, so they outlive this function and are
// there when the parser fills them and the command runs.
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
            // excludes only rules out both options together; that one of them is given is checked
            // here.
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
        cmd->add_option("FILE", o->files,
                        "Import the exchange files FILE...; - alone reads one exchange file from standard "
                        "input, which has no file name: its report takes the name stored in it and goes "
                        "into the root folder (or --into), unless --as names it")
            ->type_name("");
        cmd->add_option("--as", o->as,
                        "With FILE -: import standard input as the exchange file NAME.vav would be, its "
                        "folder path decoded from NAME (e.g. --as 'Sales#Summary'; .vav may follow)")
            ->type_name("NAME");
        cmd->add_option("--into", o->into,
                        "Import FILE... into the folder ID under their own names (names are not decoded)")
            ->type_name("ID");
        auto* dir =
            cmd->add_option("--dir", o->dir, "Import every exchange file (*.vav) of DIR")->type_name("DIR");
        // Tied to --dir because ImportDirectory is given a failure mode and ImportFiles is not.
        cmd->add_flag(
               "--keep-going", o->run.keepGoing,
               "With --dir: report a file that cannot be imported and go on with the next (exit status 1 "
               "when any failed)")
            ->needs(dir);
        o->choices.AddTo(*cmd);
        o->run.AddTo(*cmd, SettingsFor::Import);
        cmd->footer(HelpFooter(
            {"VUZAZUZ_DB", "VUZAZUZ_KEY"},
            "vuzazuz import --db reports.db --dir exported\n"
            "  vuzazuz import --db reports.db --dir exported --skip-same --backup kept --dry-run"));
        // Which of --dir, FILE and --as go together is checked in RunImport, once the values are
        // parsed.
        cmd->callback([o] { RunImport(*o); });
    }
}

}  // namespace vuzazuz::cli
