// diff, status and sync: exchange files and database folders side by side, and a directory kept in
// step with a folder.
#include <charconv>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/Commands.h"
#include "apps/cli/Progress.h"
#include "apps/cli/Session.h"
#include "apps/cli/TerminalText.h"
#include "host/Diff.h"
#include "host/Runs.h"
#include "host/Sync.h"
#include "host/UnifiedDiff.h"
#include "host/Urls.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

namespace {

// How a side of diff names a folder of the database rather than a file or a directory.
constexpr std::string_view kFolderSide = "folder:";

// Parses the whole of text as a decimal id. from_chars skips no blanks and takes no plus sign, and
// the check on end refuses trailing characters: "12" gives 12, "12x" stops at the x and is
// refused, and so are an empty text and a number too large for 32 bits. A minus sign does parse,
// so a negative id gets past here. The option is only the name under which the error is reported.
std::int32_t FolderId(const std::string& option, const std::string& text) {
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw CLI::ValidationError(option, "\"" + text + "\" is no folder id");
    }
    return id;
}

// The options diff, status and sync share: the settings of the files and the database, and the
// folder (with --tree, and every folder below it).
struct CompareOptions {
    SettingsOptions settings;
    DatabaseOption db;
    // Empty only for diff without --folder. For status and sync the option is required, so
    // RunStatus and RunSync dereference it without a check.
    std::optional<std::int32_t> folder;
    bool tree = false;
    // Does not add --folder, because the commands differ on it: diff takes it as an optional
    // second side, status and sync require it. Each command adds it itself and fills folder
    // through FolderId.
    void AddTo(CLI::App& command, SettingsFor what) {
        db.AddTo(command);
        command.add_flag("--tree", tree, "With the folder, every folder below it too");
        settings.AddTo(command, what);
    }
};

// A side opened: the session it reads through, which it must not outlive.
struct OpenSide {
    // Members are destroyed in reverse order, so side goes before the session it reads through;
    // swapping the two declarations would break that. Because the session is on the heap, its
    // address stays the same when an OpenSide is moved.
    std::unique_ptr<Session> session;
    std::unique_ptr<host::ReportSide> side;
};

// Connects read-only, since diff and status only compare. The folder is built inside OnDatabase so
// that an error raised while building it is reported with the database it came from.
OpenSide OpenFolder(const CompareOptions& o, const std::string& url, std::int32_t folder) {
    OpenSide open;
    open.session = std::make_unique<Session>(o.settings);
    open.session->Connect(url, host::OpenMode::omReadOnly);
    OnDatabase(url, [&] {
        open.side = std::make_unique<host::DatabaseFolder>(open.session->Component(), folder, o.tree,
                                                           host::ShownUrl(url));
    });
    return open;
}

// Opens a file or directory through a session of its own, which is never connected to a database.
// Only a DatabaseFolder beside it yields a scope; when beside is null or is itself a set of files,
// the cast gives null and the files are read without one. The database side therefore has to be
// opened before this is called.
OpenSide OpenFiles(const CompareOptions& o, const std::string& path, const host::ReportSide* beside) {
    OpenSide open;
    open.session = std::make_unique<Session>(o.settings);
    const auto* folder = dynamic_cast<const host::DatabaseFolder*>(beside);
    open.side = std::make_unique<host::ExchangeFiles>(
        open.session->Component(), path,
        folder != nullptr ? std::optional<host::FolderScope>(folder->Scope()) : std::nullopt);
    return open;
}

// Says how many files of the directory were left out, being outside the folder.
void NoteLeftOut(const host::ReportSide& side, const host::ReportSide* beside) {
    // A database side fails this cast and gets no note, so callers can pass both of their sides
    // without asking which kind each is.
    const auto* files = dynamic_cast<const host::ExchangeFiles*>(&side);
    if (files == nullptr || beside == nullptr || files->LeftOut() == 0) {
        return;
    }
    Note(host::Counted(files->LeftOut(), "exchange file", "exchange files") + " of " + side.Name() +
         (files->LeftOut() == 1 ? " names" : " name") + " a folder outside " + beside->Name() + ": left out");
}

// Shows the stored number beside the readable date. to_chars without a precision writes the
// shortest digits that read back as the same double, so two dates that differ by less than the
// readable form shows still print differently. That form takes at most 24 characters, within the
// 32 of the buffer. Zero stands for no date.
std::string DateValue(double days) {
    if (days == 0) {
        return "0 (none)";
    }
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, days).ptr;
    return std::string(digits, end) + " (" + DateTimeText(days) + ")";
}

std::string FieldValue(host::ReportField field, const host::ReportVersion& v) {
    switch (field) {
        case host::ReportField::Type:
            return std::to_string(v.type);
        case host::ReportField::Modified:
            return DateValue(v.modified);
        case host::ReportField::Deleted:
            return DateValue(v.deleted);
        // PrintReportDiff handles the template apart and does not ask for its value here, so the
        // empty text is not printed.
        case host::ReportField::Template:
            break;
    }
    return {};
}

// One changed or renamed report as a unified diff: its changed fields, then its template's text.
void PrintReportDiff(std::ostream& out, host::ReportSide& a, host::ReportSide& b,
                     const host::ReportChange& change, std::size_t context) {
    // Both pointers must be set, which is why RunDiff calls this for changed and renamed reports
    // only. The contents are loaded here, one pair at a time, and dropped when the pair is
    // printed.
    const host::ReportContent first = a.Load(*change.a);
    const host::ReportContent second = b.Load(*change.b);
    out << TerminalLine("diff " + a.Name(first.version) + " " + b.Name(second.version)) << '\n';
    // The rename lines come from the keys of the two sides, and a renamed report may have changed
    // fields as well, so the function goes on after them.
    if (change.kind == host::ReportChange::Kind::Renamed) {
        out << TerminalLine("rename from " + change.a->key + ".vav") << '\n'
            << TerminalLine("rename to " + change.b->key + ".vav") << '\n';
    }
    // A report that was renamed and nothing else ends here, without "---" and "+++" lines that
    // would have nothing below them.
    if (change.fields.empty()) {
        return;
    }
    out << TerminalLine("--- " + a.Name(first.version)) << '\n'
        << TerminalLine("+++ " + b.Name(second.version)) << '\n';
    std::string fields;
    bool templateChanged = false;
    // The template is only marked in this loop, so its hunks follow the "@@ fields @@" block
    // wherever it stands in change.fields. Each other field adds a pair of lines: a type that goes
    // from 1 to 2 gives a "-" line ending in ": 1" and a "+" line ending in ": 2".
    for (const host::ReportField field : change.fields) {
        if (field == host::ReportField::Template) {
            templateChanged = true;
            continue;
        }
        const std::string name = host::FieldName(field);
        fields += "-" + name + ": " + FieldValue(field, first.version) + "\n";
        fields += "+" + name + ": " + FieldValue(field, second.version) + "\n";
    }
    if (!fields.empty()) {
        out << "@@ fields @@\n" << fields;
    }
    if (templateChanged) {
        const std::string hunks = host::UnifiedDiff(first.text, second.text, context);
        // Text forms that read the same, of binary forms that are not.
        out << (hunks.empty() ? "Binary templates differ\n" : TerminalLines(hunks));
    }
}

struct DiffOptions {
    CompareOptions compare;
    // As typed, in order: the first is side A, the second side B. May hold one entry when --folder
    // supplies the other.
    std::vector<std::string> sides;
    // Empty means that the side uses the database of --db; the same goes for dbB.
    std::string dbA;
    std::string dbB;
    // The help text of --unified states this default too, so the two have to change together.
    std::size_t context = 3;
};

void RunDiff(const DiffOptions& o) {
    // Comes before anything that can throw, because status 1 is kept for sides that differ and an
    // error must not be taken for a difference.
    ErrorsEndAsTrouble();
    std::vector<std::string> sides = o.sides;
    if (o.compare.folder) {
        // Counted before the folder is appended, so "diff DIR --folder 12" passes with one side
        // and "diff A B --folder 12" is refused.
        if (sides.size() != 1) {
            throw CLI::ValidationError("--folder",
                                       "--folder ID stands for the second side: give one FILE or DIR");
        }
        // Written back as text, so that the folder takes the same path below as one typed as a
        // side: DIR with --folder 12 becomes DIR and folder:12.
        sides.push_back(std::string(kFolderSide) + std::to_string(*o.compare.folder));
    }
    // The option itself sets no limit, so none, one or three sides are all turned away here.
    if (sides.size() != 2) {
        throw CLI::ValidationError("diff", "give two sides: A B (each FILE, DIR or folder:ID)");
    }
    // Goes by the prefix alone and does not look at the disk, so a file whose name begins that way
    // needs a path in front, such as ./folder:12.
    const auto isFolder = [](const std::string& side) { return side.starts_with(kFolderSide); };
    // The database sides first: a directory beside one holds the files of its folder.
    std::vector<OpenSide> open(2);
    for (std::size_t i = 0; i < 2; ++i) {
        if (isFolder(sides[i])) {
            const std::string& own = i == 0 ? o.dbA : o.dbB;
            // The default database is resolved only for a folder side without a URL of its own.
            // Comparing two files or directories therefore asks for no database at all.
            const std::string url = own.empty() ? o.compare.db.Resolve() : own;
            // The prefix is seven characters long, so "folder:12" leaves "12". A bare "folder:"
            // leaves an empty text, which FolderId refuses, naming the side as it was typed.
            open[i] = OpenFolder(o.compare, url, FolderId(sides[i], sides[i].substr(kFolderSide.size())));
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!isFolder(sides[i])) {
            // 1 - i is the other side. If that is a folder, the loop above has opened it and it
            // limits these files; if it is a file side, the pointer is still null for i = 0 and an
            // ExchangeFiles for i = 1, and neither sets a limit.
            open[i] = OpenFiles(o.compare, sides[i], open[1 - i].side.get());
        }
    }
    host::ReportSide& a = *open[0].side;
    host::ReportSide& b = *open[1].side;
    const host::Comparison comparison = host::Compare(a, b);
    // An added report is read through change.b and a removed one through change.a, being the side
    // that holds it.
    for (const host::ReportChange& change : comparison.changes) {
        switch (change.kind) {
            case host::ReportChange::Kind::Added:
                std::cout << TerminalLine("Only in " + b.Name() + ": " + change.b->key + ".vav") << '\n';
                break;
            case host::ReportChange::Kind::Removed:
                std::cout << TerminalLine("Only in " + a.Name() + ": " + change.a->key + ".vav") << '\n';
                break;
            case host::ReportChange::Kind::Changed:
            case host::ReportChange::Kind::Renamed:
                PrintReportDiff(std::cout, a, b, change, o.context);
                break;
        }
    }
    NoteLeftOut(a, open[1].side.get());
    NoteLeftOut(b, open[0].side.get());
    // Comes after the differences and the notes, so both are out before the status is settled.
    if (!comparison.Same()) {
        EndWith(Cause::Different);
    }
}

struct StatusOptions {
    CompareOptions compare;
    std::string dir;
};

void RunStatus(const StatusOptions& o) {
    ErrorsEndAsTrouble();
    // Checked before a database is resolved or connected. Unlike diff, status takes no single
    // exchange file: a path that is no directory ends here.
    if (!rtl::DirectoryExists(o.dir)) {
        throw rtl::EInOutError("no such directory: " + o.dir);
    }
    const std::string url = o.compare.db.Resolve();
    // The database is opened first because OpenFiles takes the folder's scope from it.
    OpenSide database = OpenFolder(o.compare, url, *o.compare.folder);
    OpenSide files = OpenFiles(o.compare, o.dir, database.side.get());
    // The directory is side a and the database side b, so Added means only in the database and
    // Removed only in the directory. Swapping the arguments would turn the A and D lines round
    // against what the footer says.
    const host::Comparison comparison = host::Compare(*files.side, *database.side);
    for (const host::ReportChange& change : comparison.changes) {
        std::cout << TerminalLine(host::StatusLine(change)) << '\n';
    }
    NoteLeftOut(*files.side, database.side.get());
    if (!comparison.Same()) {
        EndWith(Cause::Different);
    }
}

struct SyncOptions {
    CompareOptions compare;
    std::string dir;
    // "dir" or "db"; the check on --to lets nothing else through.
    std::string to;
    bool remove = false;
    bool dryRun = false;
    bool verbose = false;
};

// Turns the options into a request, runs it with an observer that prints actions as they happen,
// then reports the outcome. Unlike diff and status it has no status for sides that differ.
void RunSync(const SyncOptions& o) {
    host::SyncRequest request;
    request.directory = o.dir;
    request.folderId = *o.compare.folder;
    request.tree = o.compare.tree;
    // Anything but "db" counts as the directory, so a further value for --to would have to be
    // handled here as well as in the option's check.
    request.to = o.to == "db" ? host::SyncTarget::Database : host::SyncTarget::Directory;
    request.remove = o.remove;
    request.dryRun = o.dryRun;
    const std::string url = o.compare.db.Resolve();
    request.database = host::ShownUrl(url);
    Session session(o.compare.settings);
    // Only a real run towards the database needs write access. With --to dir, or with --dry-run in
    // either direction, the connection is read-only.
    const bool writes = request.to == host::SyncTarget::Database && !o.dryRun;
    session.Connect(url, writes ? host::OpenMode::omReadWrite : host::OpenMode::omReadOnly);
    TVuzazuz& c = session.Component();
    // Declared before the observer, whose stopRequested refers to it, and alive until the sync has
    // returned.
    const InterruptAsStop stop(c);
    host::SyncObserver observer;
    observer.stopRequested = [&stop] { return stop.Interrupted(); };
    observer.action = [&o](const host::SyncAction& action) {
        const std::string line = host::ActionLine(action, o.dryRun);
        // A failed action goes to standard error whatever the flags. One that went well is printed
        // only with --verbose or --dry-run, on standard output.
        if (!action.ok) {
            std::cerr << "vuzazuz: " << TerminalLine(line) << std::endl;
        } else if (o.verbose || o.dryRun) {
            std::cout << TerminalLine(line) << std::endl;  // flushed: a watcher sees each as it is done
        }
    };
    host::SyncOutcome outcome;
    try {
        // Only a DatabaseError is caught; it is thrown again inside OnDatabase so that the message
        // gets the database's name. Other errors pass through unchanged.
        outcome = host::Sync(c, request, observer);
    } catch (const host::DatabaseError& error) {
        // The database's errors name it; those of the files are the files' own.
        OnDatabase(url, [&] { throw error; });
    }
    // Being stopped is looked at before failures, so a run that was interrupted after some actions
    // failed still ends as stopped.
    if (outcome.stopped) {
        std::cerr << "vuzazuz: " << TerminalLine(outcome.Summary()) << '\n';
        EndWith(Cause::Stopped);
    } else if (outcome.Failures() > 0) {
        Fail(outcome.Summary());
    } else {
        Note(outcome.Summary());
    }
    if (outcome.leftOut > 0) {
        Note(host::Counted(outcome.leftOut, "exchange file", "exchange files") + " of " + o.dir +
             (outcome.leftOut == 1 ? " names" : " name") + " a folder outside the one synced: left alone");
    }
    // What was kept lies on the side written to: reports with --to db, files with --to dir. The
    // wording follows that.
    if (outcome.kept > 0) {
        Note(std::string(request.to == host::SyncTarget::Database ? "reports that the directory"
                                                                  : "files whose reports the database") +
             " no longer holds were kept: --delete removes them");
    }
}

// A footer's text, one line each.
std::string Lines(std::initializer_list<const char*> lines) {
    // Every line gets a newline, the last included, so text appended after it starts on a line of
    // its own. The empty first entry in the footers becomes a blank line: "" and "x" give "\nx\n".
    std::string text;
    for (const char* line : lines) {
        text += std::string(line) + "\n";
    }
    return text;
}

// The exit statuses of diff and status, as a footer's paragraph; same says what 0 means.
std::string ExitStatuses(const char* same) {
    // Starts with a newline, which sets the paragraph off by a blank line from text that ends in
    // one, as that of Lines does.
    return "\nExit status:\n  0    " + std::string(same) +
           "\n  1    They differ\n  2    Usage error\n  3    Any other error, a file's that cannot be read "
           "too\n";
}

}  // namespace

// Registers the three commands. The parser writes into the fields of each options object by
// reference, so the object must outlive this function; the callbacks hold it by shared pointer and
// keep it alive as long as the command has them.
void AddDiffCommands(CLI::App& app) {
    {
        auto o = std::make_shared<DiffOptions>();
        CLI::App* cmd = app.add_subcommand(
            "diff",
            "Show how two sides differ, report by report: each an exchange file, a directory of them, or a "
            "folder of the database (folder:ID)");
        // Not marked as required and given no count, since --folder can stand for one of the two
        // sides; RunDiff checks the number.
        cmd->add_option("SIDE", o->sides,
                        "The two sides, A as it was and B as it is: each FILE.vav, DIR, or folder:ID for the "
                        "folder ID of the database (0: the root; a file of that name goes as ./folder:ID)")
            ->type_name("");
        // The id is converted while the command line is parsed, so a bad one is a usage error
        // under the name --folder before RunDiff starts.
        cmd->add_option_function<std::string>(
               "--folder", [o](const std::string& id) { o->compare.folder = FolderId("--folder", id); },
               "The folder ID of the database as the second side: diff DIR --folder ID is diff DIR folder:ID")
            ->type_name("ID");
        cmd->add_option("--db-a", o->dbA, "The database of side A when it is a folder (default: --db)")
            ->type_name("URL");
        cmd->add_option("--db-b", o->dbB, "The database of side B when it is a folder (default: --db)")
            ->type_name("URL");
        cmd->add_option("-U,--unified", o->context,
                        "Show N lines of the template around each change (default 3)")
            ->type_name("N");
        o->compare.AddTo(*cmd, SettingsFor::Compare);
        AddQuietFlag(*cmd, "no note of the files a folder's directory leaves out");
        cmd->footer(
            Lines({
                "",
                "Per report: \"Only in SIDE: NAME.vav\" for one that only one side holds; for one that",
                "both hold differently (its type, modified or deleted date, or template), \"diff\", \"---\"",
                "and \"+++\" lines, the fields that differ under \"@@ fields @@\" and the template's text",
                "form as a unified diff. Reports are paired by the names of their exchange files (folder",
                "path and name); one that only has another name is renamed. A directory beside a folder",
                "holds the files that name that folder (with --tree, one below it).",
            }) +
            ExitStatuses("The sides hold the same reports alike") +
            HelpFooter({"VUZAZUZ_DB", "VUZAZUZ_KEY"},
                       "vuzazuz diff --db reports.db exported folder:0 --tree"));
        cmd->callback([o] { RunDiff(*o); });
    }
    {
        auto o = std::make_shared<StatusOptions>();
        CLI::App* cmd = app.add_subcommand(
            "status",
            "List the reports in which a directory and a folder of the database differ, as git status "
            "--short lists files");
        cmd->add_option("--dir", o->dir, "The directory of exchange files")->required()->type_name("DIR");
        // Required, and that is what lets RunStatus dereference the folder; the same holds for
        // sync.
        cmd->add_option_function<std::string>(
               "--folder", [o](const std::string& id) { o->compare.folder = FolderId("--folder", id); },
               "The folder ID of the database (0: the root)")
            ->required()
            ->type_name("ID");
        o->compare.AddTo(*cmd, SettingsFor::Compare);
        AddQuietFlag(*cmd, "no note of the files that name other folders");
        cmd->footer(
            Lines({
                "",
                "One line per report, as the database holds it against the directory: \"M  NAME.vav\"",
                "changed, \"A  NAME.vav\" only in the database, \"D  NAME.vav\" only in the directory,",
                "\"R  OLD.vav -> NEW.vav\" renamed (\"RM\" renamed and changed).",
            }) +
            ExitStatuses("The directory and the folder hold the same reports alike") +
            HelpFooter({"VUZAZUZ_DB", "VUZAZUZ_KEY"},
                       "vuzazuz status --db reports.db --dir reports --folder 0 --tree"));
        cmd->callback([o] { RunStatus(*o); });
    }
    {
        auto o = std::make_shared<SyncOptions>();
        CLI::App* cmd = app.add_subcommand(
            "sync",
            "Bring a directory and a folder of the database in step, one way, writing only what differs");
        cmd->add_option("--dir", o->dir, "The directory of exchange files (made when missing, with --to dir)")
            ->required()
            ->type_name("DIR");
        cmd->add_option_function<std::string>(
               "--folder", [o](const std::string& id) { o->compare.folder = FolderId("--folder", id); },
               "The folder ID of the database (0: the root)")
            ->required()
            ->type_name("ID");
        // The accepted words are those RunSync compares against, so the check and that comparison
        // belong together.
        cmd->add_option("--to", o->to,
                        "Which side is written: dir (the reports' files) or db (the files' reports)")
            ->required()
            ->check(CLI::IsMember({"dir", "db"}))
            ->type_name("dir|db");
        cmd->add_flag("--delete", o->remove,
                      "Remove what the other side no longer holds: files are deleted, reports moved into the "
                      "recycle bin");
        cmd->add_flag("--dry-run", o->dryRun, "Write nothing: print what would be done");
        cmd->add_flag("-v,--verbose", o->verbose,
                      "Print each file written, deleted or imported as it is done");
        o->compare.AddTo(*cmd, SettingsFor::Sync);
        AddQuietFlag(*cmd, "no closing line");
        cmd->footer(
            Lines({
                "",
                "A report or file that is the same on both sides (type, dates and template) is not",
                "touched, so a second sync in a row writes nothing, and a directory kept so under git",
                "shows a report renamed in the database as one file renamed (with --delete, which removes",
                "the old file). For git to show the changes of exchange files as text: a line",
                "*.vav diff=vuzazuz in .gitattributes, and git config diff.vuzazuz.textconv \"vuzazuz show",
                "--textconv\".",
            }) +
            HelpFooter({"VUZAZUZ_DB", "VUZAZUZ_KEY"},
                       "vuzazuz sync --db reports.db --dir reports --folder 0 --tree --to dir --delete"));
        cmd->callback([o] { RunSync(*o); });
    }
}

}  // namespace vuzazuz::cli
