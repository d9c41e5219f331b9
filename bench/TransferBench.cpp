// Folder export and folder import of 10,000 reports with 20 KB text templates in a three-level tree
// on SQLite, next to a baseline that reads and writes the same rows with direct sqlite3 calls and
// the same files with plain file I/O. Each phase runs in a child process so that its peak resident
// set is its own. Run in Release: bench_TransferBench [REPORTS]. Work files go to $VUZAZUZ_BENCH_DIR
// (default /tmp) and are removed afterwards.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTemplateBytes = 20 * 1024;

// A directory of its own below the chosen one, because main deletes it with all its contents
// before and after the run.
std::string WorkDir() {
    const char* dir = std::getenv("VUZAZUZ_BENCH_DIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/vuzazuz-transfer-bench";
}

// Also takes the results of sqlite3_step, where both a row and the end of the rows are success.
// Inside a phase the exit ends only the child, and Measure sees its status.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(2);
    }
}

std::string Template(int i) {
    std::string t = "object ppReport" + std::to_string(i) + ": TppReport\r\n";
    // Blocks of 90 bytes are added until 20480 is reached. Report 0 starts with 29 bytes, takes
    // 228 blocks to 20549 and ends at 20554, so a template is always longer than kTemplateBytes,
    // which the check at the end of main relies on.
    while (t.size() < kTemplateBytes) {
        t += "  object ppLabel: TppLabel\r\n    Caption = 'benchmark label text'\r\n    Left = 1200\r\n  "
             "end\r\n";
    }
    t += "end\r\n";
    return t;
}

// The source database: 5 top folders, 5 below each, 4 below each of those (150 folders), with the
// reports spread over all of them.
void BuildSource(const std::string& url, int reports) {
    ado::TADOConnection connection(url);
    (void)rb::CreateExplorerTables(connection);
    // A second, direct handle on the file whose tables were just created. The rows go in without
    // the component, so building the source does not depend on the code being measured.
    sqlite3* db = nullptr;
    Check(sqlite3_open(url.substr(7).c_str(), &db), db, "open");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    std::vector<int> folders;
    sqlite3_stmt* folder = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO RBFOLDER (Name, ParentId) VALUES (?, ?)", -1, &folder, nullptr),
          db, "prepare");
    // Answers the new row's id as a copy, so later growth of the vector cannot disturb it. The
    // callers pass that id on as the parent of the next level, which is why a folder is inserted
    // before its children.
    auto addFolder = [&](const std::string& name, int parent) {
        sqlite3_bind_text(folder, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(folder, 2, parent);
        Check(sqlite3_step(folder), db, "folder");
        sqlite3_reset(folder);
        folders.push_back(static_cast<int>(sqlite3_last_insert_rowid(db)));
        return folders.back();
    };
    for (int a = 0; a < 5; ++a) {
        const int top = addFolder("Top " + std::to_string(a), 0);
        for (int b = 0; b < 5; ++b) {
            const int mid = addFolder("Mid " + std::to_string(b), top);
            for (int c = 0; c < 4; ++c) {
                addFolder("Leaf " + std::to_string(c), mid);
            }
        }
    }
    sqlite3_finalize(folder);
    sqlite3_stmt* item = nullptr;
    Check(
        sqlite3_prepare_v2(db,
                           "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) "
                           "VALUES (?, ?, ?, 1, 46000.5, 0, ?)",
                           -1, &item, nullptr),
        db, "prepare");
    for (int i = 0; i < reports; ++i) {
        const std::string t = Template(i);
        const std::string name = "Report " + std::to_string(i);
        // Reports go round the folders in turn. The loops above make 5 + 25 + 100 = 130 of them,
        // so reports 0 and 130 share the first one.
        sqlite3_bind_int(item, 1, folders[static_cast<std::size_t>(i) % folders.size()]);
        sqlite3_bind_text(item, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(item, 3, static_cast<int>(t.size()));
        sqlite3_bind_blob(item, 4, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        Check(sqlite3_step(item), db, "item");
        sqlite3_reset(item);
    }
    sqlite3_finalize(item);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // An SQLite connection must not be carried across a fork, so it is closed here, before main
    // starts the first phase.
    sqlite3_close(db);
}

struct Phase {
    double seconds = 0;
    double peakMb = 0;
};

// Runs work in a child; answers its wall time and peak resident set.
Phase Measure(const std::function<void()>& work) {
    // Text still buffered at the fork would be copied into the child and printed a second time by
    // the child's own flush.
    std::fflush(stdout);
    // The clock starts before the fork and is read after the wait, so starting and ending the
    // process count as part of the phase.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        // _exit skips the exit handlers and static destructors inherited from the parent, and also
        // the flushing of stdio, so that is done by hand.
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest of all
    // children so far, and a small phase after a big one would show the wrong peak.
    wait4(pid, &status, 0, &usage);
    // Catches a child killed by a signal as well as one that left through std::exit(2), so no time
    // is printed for a phase that did not finish.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a phase failed\n");
        std::exit(2);
    }
    // Linux gives the peak in kilobytes, so 51200 becomes 50.0 MB.
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The order of the members matters. The query is built with the address of the connection, and the
// component, which is given the explorer and the query, comes last so that it is destroyed first.
struct Component {
    explicit Component(const std::string& url) : connection(url), query(&connection) {
        component.SetReportExplorer(&explorer);
        component.SetAdoQuery(&query);
        component.ShowProgress = false;
        explorer.TemplateFormat = rb::TppFormatType::ftASCII;
    }
    ado::TADOConnection connection;
    rb::TppReportExplorer explorer{nullptr};
    ado::TADOQuery query;
    vuzazuz::TVuzazuz component{nullptr};
};

void ComponentExport(const std::string& url, const std::string& out) {
    Component c(url);
    c.component.ExportDirectory = out;
    // Folder 0 is the parent of the top folders, so starting there takes in the whole tree.
    if (!c.component.ExportFolderWithSubFolders(0)) {
        std::fprintf(stderr, "export failed: %s\n", c.component.LastExportError.c_str());
        std::exit(2);
    }
}

void ComponentImport(const std::string& url, const std::string& in) {
    Component c(url);
    (void)rb::CreateExplorerTables(c.connection);
    if (!c.component.ImportFolder(in)) {
        std::fprintf(stderr, "import failed\n");
        std::exit(2);
    }
}

// The baseline export: every row read by id with its template, written as a file of about the same
// size (header and name records included) with open/write/close.
void BaselineExport(const std::string& path, const std::string& out) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db, "open");
    // The ids are collected first and each row is then fetched by its key, so the baseline pays
    // for one lookup per report instead of a single scan.
    std::vector<int> ids;
    sqlite3_stmt* list = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT ItemId FROM RBITEM ORDER BY FolderId, ItemId", -1, &list, nullptr),
          db, "list");
    while (sqlite3_step(list) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int(list, 0));
    }
    sqlite3_finalize(list);
    sqlite3_stmt* row = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM RBITEM WHERE ItemId = ?", -1, &row, nullptr), db, "row");
    // Filler of 8 * 80 + 64 = 704 bytes in front of each template. The baseline import later
    // stores it along with the template.
    std::string header(8 * 80 + 64, 'h');
    for (const int id : ids) {
        sqlite3_bind_int(row, 1, id);
        Check(sqlite3_step(row), db, "step");
        // With SELECT * the positions follow the table: the name is the third column and the
        // template the last. Both pointers hold only until the reset at the end of the loop, so
        // the file is written before it.
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
        const int templateColumn = sqlite3_column_count(row) - 1;
        const void* blob = sqlite3_column_blob(row, templateColumn);
        const int size = sqlite3_column_bytes(row, templateColumn);
        // The id in front keeps reports of the same name apart: id 7 with the name "Report 6"
        // becomes "7Report 6.vav".
        const std::string file = out + "/" + std::to_string(id) + (name != nullptr ? name : "") + ".vav";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        (void)!::write(fd, header.data(), header.size());
        (void)!::write(fd, blob, static_cast<std::size_t>(size));
        ::close(fd);
        sqlite3_reset(row);
    }
    sqlite3_finalize(row);
    sqlite3_close(db);
}

// The baseline import: every file read whole and its row inserted with its template, one
// transaction per file, into a fresh database.
void BaselineImport(const std::string& url, const std::string& in) {
    {
        // The block closes this connection once the tables exist, before the direct handle opens
        // the same file.
        ado::TADOConnection connection(url);
        (void)rb::CreateExplorerTables(connection);
    }
    sqlite3* db = nullptr;
    Check(sqlite3_open(url.substr(7).c_str(), &db), db, "open");
    // With a write-ahead log and NORMAL, a commit does not wait for a disk sync, which matters
    // with one transaction per file. The journal mode cannot be changed inside a transaction, so
    // this comes first.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    Check(
        sqlite3_prepare_v2(db,
                           "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) "
                           "VALUES (0, ?, ?, 1, 46000.5, 0, ?)",
                           -1, &insert, nullptr),
        db, "prepare");
    std::string bytes;
    for (const auto& entry : fs::directory_iterator(in)) {
        const std::string name = entry.path().filename().string();
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        // The string is declared outside the loop to keep its memory from file to file. It is
        // bound without a copy, so it may change again only after the insert has been stepped and
        // reset.
        bytes.resize(static_cast<std::size_t>(entry.file_size()));
        (void)!::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, static_cast<int>(bytes.size()));
        sqlite3_bind_blob(insert, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    const int reports = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string dir = WorkDir();
    // Leftovers of an interrupted run would add to the rows and files counted at the end, so each
    // run starts from an empty directory.
    fs::remove_all(dir);
    fs::create_directories(dir + "/out");
    // The baseline creates files but no directories, so its target must exist before the phase
    // starts.
    fs::create_directories(dir + "/base-out");
    const std::string source = "sqlite:" + dir + "/source.db";
    std::printf("building %d reports of %zu KB in 150 folders...\n", reports, kTemplateBytes / 1024);
    BuildSource(source, reports);

    // Each import reads what the export of its own side wrote, so both exports have to come first.
    // The phases run one after another and do not compete for the disk.
    const Phase baseExport = Measure([&] { BaselineExport(dir + "/source.db", dir + "/base-out"); });
    const Phase ourExport = Measure([&] { ComponentExport(source, dir + "/out"); });
    const Phase baseImport =
        Measure([&] { BaselineImport("sqlite:" + dir + "/base-target.db", dir + "/base-out"); });
    const Phase ourImport = Measure([&] { ComponentImport("sqlite:" + dir + "/target.db", dir + "/out"); });

    // The ratio divides the component's time by the baseline's: 3 s against 2 s prints 1.50, and a
    // value below 1 means the component was faster.
    auto line = [&](const char* what, const Phase& ours, const Phase& base) {
        std::printf(
            "%-7s ours %7.2f s (%6.0f reports/s, peak %5.1f MB)  baseline %7.2f s (peak %5.1f MB)  ratio "
            "%.2f\n",
            what, ours.seconds, reports / ours.seconds, ours.peakMb, base.seconds, base.peakMb,
            ours.seconds / base.seconds);
    };
    line("export", ourExport, baseExport);
    line("import", ourImport, baseImport);
    const auto files =
        static_cast<int>(std::distance(fs::directory_iterator(dir + "/out"), fs::directory_iterator()));
    // What the import stored must be whole: every report, with its template.
    sqlite3* db = nullptr;
    Check(sqlite3_open((dir + "/target.db").c_str(), &db), db, "open");
    sqlite3_stmt* count = nullptr;
    // An aggregate without GROUP BY yields one row even for an empty table. The sum is then NULL,
    // which reads as 0.
    Check(sqlite3_prepare_v2(db, "SELECT COUNT(*), SUM(LENGTH(Template)) FROM RBITEM", -1, &count, nullptr),
          db, "count");
    Check(sqlite3_step(count), db, "count");
    const int imported = sqlite3_column_int(count, 0);
    // Read as 64 bits because the sum passes the 32-bit range at about 105,000 reports of 20 KB.
    const sqlite3_int64 bytes = sqlite3_column_int64(count, 1);
    sqlite3_finalize(count);
    sqlite3_close(db);
    std::printf("files exported: %d, reports imported: %d (%lld template bytes)\n", files, imported,
                static_cast<long long>(bytes));
    fs::remove_all(dir);
    // The byte count is a lower bound: 10,000 reports need at least 10,000 * 20480 = 204,800,000
    // bytes. The exit code lets a script notice an incomplete transfer, whatever the timings were.
    const bool whole =
        files == reports && imported == reports &&
        bytes >= static_cast<sqlite3_int64>(reports) * static_cast<sqlite3_int64>(kTemplateBytes);
    return whole ? 0 : 1;
}
