#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "component/RuzoruzIvovizev.h"
#include "database/ExplorerFixture.h"
#include "datafile/DataFile.h"
#include "platform/ado/mariadb/MariaDbDriver.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/Files.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::Engine;
using testing::ExplorerTest;

// The name of MariaDB's lock of a key, as the README gives it: "vuzazuz-" and the 16 hex digits of
// the 64-bit FNV-1a hash of the database's name, a NUL and the key.
std::string MariaDbLockName(const std::string& database, const std::string& key) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : database + std::string(1, '\0') + key) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("vuzazuz-") + hex;
}

// Compared byte for byte with what comes back, in the binary test even after a conversion to
// binary and back, so the indent and the CRLF line ends must stay as the converter writes them.
const std::string kTemplate = "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n";

class ImportTest : public ExplorerTest {
  protected:
    // Takes the README's lock of "Sales" in the root in peer's transaction, as another program
    // would: PostgreSQL's advisory lock of its number; MariaDB's named lock of the database's name
    // and the key (answered, for its release); Firebird's row of that number, taken unsigned,
    // modulo 4096 (the rows are there once an import took a key lock).
    std::string LockSalesAsAPeer(ado::TADOConnection& peer) {
        if (GetParam() == Engine::Firebird) {
            ado::TADOQuery lock(&peer);
            lock.SQL().Add("SELECT SLOT FROM VUZAZUZ_KEY_LOCKS WHERE SLOT = 2621 WITH LOCK");
            lock.Open();
            EXPECT_FALSE(lock.Eof());
            lock.Close();
            return {};
        }
        if (Pg()) {
            peer.Execute("SELECT pg_advisory_xact_lock(-6221696607223170499)");
            return {};
        }
        const std::string name = MariaDbLockName(ado::mariadb::ParseServerUrl(db_->SystemUrl()).Database,
                                                 std::string("folder\x1F") + "0\x1FSales");
        peer.Execute("SELECT GET_LOCK('" + name + "', 30)");
        return name;
    }
    // Commits peer's transaction and lets go of the lock LockSalesAsAPeer took.
    static void EndPeer(ado::TADOConnection& peer, const std::string& lockName) {
        peer.CommitTrans();
        if (!lockName.empty()) {
            peer.Execute("DO RELEASE_LOCK('" + lockName + "')");
        }
    }

    // A skip raised in the base SetUp returns from that function alone, so IsSkipped has to be
    // asked before component_ or explorer_ is touched. The ASCII format stores the template as
    // text, which lets TemplateOf be compared with what was written.
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        component_->ShowProgress = false;
        explorer_->TemplateFormat = rb::TppFormatType::ftASCII;
    }
    // Writes an exchange file named base + ".vav" into the input directory.
    std::string Write(const std::string& base, const std::string& templ = kTemplate, std::int32_t size = 33) {
        // Writing the same base again gives the same path, so a later import of that path sees the
        // new template.
        const std::string path = in.File(base + ".vav");
        TDataFile file(path);
        TZavaItemInfo info;
        // Differs from the base names the tests use: an import that took the stored name would
        // fail their lookups by name.
        info.ItemName = "name inside the file";
        info.ItemSize = size;
        info.ItemType = 1;
        // 46000.5 is exact in a double, so it can be compared with EXPECT_EQ after its way through
        // file and database.
        info.Modified = 46000.5;
        info.Template = templ;
        // EXPECT and not ASSERT, because ASSERT macros need a function that returns void.
        EXPECT_TRUE(component_->SaveExchangeData(&file, &info));
        return path;
    }
    std::string TemplateOf(std::int32_t folder, const std::string& name) {
        auto& q = Select("SELECT Template FROM RBITEM WHERE FolderId = :F AND Name = :N", {folder, name});
        return q.Eof() ? std::string("<none>") : q.FieldByName("Template").AsString();
    }
    // A missing folder gives -1, and looking below it gives -1 again: if "Sales" were missing,
    // "Monthly" would be sought under parent -1, and a check for an id above 0 would still catch
    // it.
    std::int32_t FolderId(const std::string& name, std::int32_t parent) {
        auto& q = Select("SELECT FolderId FROM RBFOLDER WHERE Name = :N AND ParentId = :P", {name, parent});
        return q.Eof() ? -1 : q.FieldByName("FolderId").AsInteger();
    }
    testing::TempDir in;
};

TEST_P(ImportTest, RebuildsTheFolderPathAndReplacesTheOldItem) {
    const std::string path = Write("Sales#Monthly#Summary");
    std::vector<std::string> events;
    // This event carries the id of the target folder, while the one after the import carries the
    // id of the new item.
    component_->OnBeforeImportReport = [&](std::int32_t folder, const std::string& file) {
        events.push_back("before " + std::to_string(folder) + " " + file);
    };
    component_->OnAfterImportReport = [&](std::int32_t item, const std::string& file) {
        events.push_back("after " + std::to_string(item) + " " + file);
    };
    // The path in the file name wins over the caller's folder: the report lands in "Monthly", not
    // in 77.
    ASSERT_TRUE(component_->ImportReport(path, 77));
    const auto sales = FolderId("Sales", 0);
    const auto monthly = FolderId("Monthly", sales);
    ASSERT_GT(monthly, 0);
    EXPECT_EQ(component_->TargetFolderId, monthly);
    EXPECT_EQ(TemplateOf(monthly, "Summary"), kTemplate);
    auto& row = Select("SELECT * FROM RBITEM WHERE Name = 'Summary'");
    const auto firstId = row.FieldByName("ItemId").AsInteger();
    EXPECT_EQ(row.FieldByName("Size").AsInteger(), 33);
    EXPECT_EQ(row.FieldByName("Modified").AsFloat(), 46000.5);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "before " + std::to_string(monthly) + " " + path);
    EXPECT_EQ(events[1], "after " + std::to_string(firstId) + " " + path);

    Write("Sales#Monthly#Summary", "object Other: TppReport\r\nend\r\n");
    ASSERT_TRUE(component_->ImportReport(path, -1));
    EXPECT_EQ(CountItems("Name = 'Summary'"), 1);
    // Replacing is a delete and an insert, not an update, so the report gets a new ItemId and an
    // id kept from before no longer finds it.
    EXPECT_NE(Select("SELECT ItemId FROM RBITEM WHERE Name = 'Summary'").FieldByName("ItemId").AsInteger(),
              firstId);
    EXPECT_EQ(TemplateOf(monthly, "Summary"), "object Other: TppReport\r\nend\r\n");
}

// Folders that two imports once made at the same moment: the lowest id is the folder of that name,
// the import goes on, and a notice says so.
TEST_P(ImportTest, OfFoldersThatShareANameTheLowestIdIsTaken) {
    Exec("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (9, 'Big', 0)");
    Exec("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (4, 'Big', 0)");
    SyncIds();
    std::vector<std::string> notices;
    component_->OnNotice = [&](const std::string& text) { notices.push_back(text); };
    ASSERT_TRUE(component_->ImportReport(Write("Big#Sub#One"), -1));
    ASSERT_TRUE(component_->ImportReport(Write("Big#Sub#Two"), -1));
    const auto sub = FolderId("Sub", 4);
    ASSERT_GT(sub, 0);
    EXPECT_EQ(TemplateOf(sub, "One"), kTemplate);
    EXPECT_EQ(TemplateOf(sub, "Two"), kTemplate);
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), 3);
    EXPECT_EQ(notices, std::vector<std::string>(
                           2, "2 folders \"Big\" in folder 0 (ids 4 and 9); using the lowest id, 4"));
    Exec("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (2, 'Big', 0)");
    notices.clear();
    ASSERT_TRUE(component_->ImportReport(Write("Big#Three"), -1));
    EXPECT_EQ(notices, std::vector<std::string>{
                           "3 folders \"Big\" in folder 0 (ids 2, 4 and 9); using the lowest id, 2"});
}

// A peer that makes the same folder at the same moment, without the key lock (here: a trigger that
// makes a second folder of the name with each one made): the import takes the folder it made
// itself, as its insert gives back its id, and goes on; the next import of the path says that the
// name is found twice, naming both.
TEST_P(ImportTest, ANewFoldersIdComesFromItsInsert) {
    const std::vector<std::string> twin = testing::TwinFolderStatements(GetParam());
    if (twin.empty()) {
        GTEST_SKIP() << testing::NameOf(GetParam()) << ": a trigger cannot insert into the table it is on";
    }
    for (const std::string& sql : twin) {
        Exec(sql);
    }
    std::vector<std::string> notices;
    component_->OnNotice = [&](const std::string& text) { notices.push_back(text); };
    ASSERT_TRUE(component_->ImportReport(Write("Peer#One"), -1)) << component_->LastImportError;
    auto& made = Select("SELECT FolderId FROM RBFOLDER WHERE Name = 'Peer' ORDER BY FolderId");
    const std::int32_t ours = made.FieldByName("FolderId").AsInteger();
    made.Next();
    const std::int32_t theirs = made.FieldByName("FolderId").AsInteger();
    EXPECT_EQ(component_->TargetFolderId, ours);
    EXPECT_EQ(TemplateOf(ours, "One"), kTemplate);
    EXPECT_TRUE(notices.empty());
    ASSERT_TRUE(component_->ImportReport(Write("Peer#Two"), -1));
    EXPECT_EQ(TemplateOf(ours, "Two"), kTemplate);
    EXPECT_EQ(notices, std::vector<std::string>{"2 folders \"Peer\" in folder 0 (ids " +
                                                std::to_string(ours) + " and " + std::to_string(theirs) +
                                                "); using the lowest id, " + std::to_string(ours)});
}

// A peer that makes folders as the README tells it to (on PostgreSQL: the advisory lock of the
// folder's key, here that of "Sales" in the root as the README works it out) makes no twin beside
// an import of the same folder: the import waits for the peer's transaction and takes its folder.
TEST_P(ImportTest, APeerThatTakesTheKeyLockMakesNoTwin) {
    if (Sqlite()) {
        GTEST_SKIP() << "on SQLite a write transaction holds the lock of the whole file";
    }
    EXPECT_EQ(MariaDbLockName("explorer", std::string("folder\x1F") + "0\x1FSales"),
              "vuzazuz-0546098762ec4ed6")
        << "the README's example";
    EXPECT_EQ(static_cast<std::uint64_t>(-6221696607223170499LL) % 4096, 2621U) << "the README's example";
    if (GetParam() == Engine::Firebird) {
        // The lock rows are made by the first run that takes a key lock.
        ASSERT_TRUE(component_->ImportReport(Write("Other#R"), -1)) << component_->LastImportError;
    }
    ado::TADOConnection peer(db_->Url());
    peer.BeginTrans();
    const std::string lockName = LockSalesAsAPeer(peer);
    ASSERT_EQ(peer.Execute("INSERT INTO RBFOLDER (Name, ParentId) VALUES ('Sales', 0)"), 1);
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EndPeer(peer, lockName);
    });
    bool imported = false;
    try {
        imported = component_->ImportReport(Write("Sales#R"), -1);
    } catch (const std::exception&) {
        // said below
    }
    commit.join();
    EXPECT_TRUE(imported) << component_->LastImportError;
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER WHERE Name = 'Sales'").FieldByName("C").AsInteger(),
              1);
    EXPECT_EQ(TemplateOf(FolderId("Sales", 0), "R"), kTemplate);
}

// Only making a folder waits for its name's lock: a folder that is there is used at once, while a
// peer that may be making one of that name holds the lock.
TEST_P(ImportTest, AFolderThatIsThereIsUsedWhileAPeerHoldsItsNamesLock) {
    if (Sqlite()) {
        GTEST_SKIP() << "on SQLite a write transaction holds the lock of the whole file";
    }
    ASSERT_TRUE(component_->ImportReport(Write("Sales#First"), -1)) << component_->LastImportError;
    ado::TADOConnection peer(db_->Url());
    peer.BeginTrans();
    const std::string lockName = LockSalesAsAPeer(peer);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool peerEnded = false;
    // The peer holds the lock for up to 5 s, or until the import is done.
    std::thread hold([&] {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
        EndPeer(peer, lockName);
        peerEnded = true;
    });
    bool imported = false;
    try {
        imported = component_->ImportReport(Write("Sales#Second"), -1);
    } catch (const std::exception&) {
        // said below
    }
    bool endedFirst = false;
    {
        const std::lock_guard lock(m);
        endedFirst = peerEnded;
        done = true;
    }
    cv.notify_one();
    hold.join();
    EXPECT_TRUE(imported) << component_->LastImportError;
    EXPECT_FALSE(endedFirst) << "the import waited for the peer's lock";
    EXPECT_EQ(TemplateOf(FolderId("Sales", 0), "Second"), kTemplate);
}

TEST_P(ImportTest, FolderFromTheCallerWhenAutoNamesIsOff) {
    AddFolder("seven", 0, 7);
    component_->AutoNames = false;
    ASSERT_TRUE(component_->ImportReport(Write("A#B"), -1));
    EXPECT_EQ(TemplateOf(0, "A#B"), kTemplate);
    ASSERT_TRUE(component_->ImportReport(Write("Seven"), 7));
    EXPECT_EQ(TemplateOf(7, "Seven"), kTemplate);
    component_->AutoNames = true;
    ASSERT_TRUE(component_->ImportReport(Write("@Binned"), 7));
    EXPECT_EQ(TemplateOf(-1, "Binned"), kTemplate);
}

// A folder given by the caller that is not there: refused with its id, and nothing changes. The root
// (0, and -1 standing for it) and the recycle bin (other negative ids) are no folders of the table.
TEST_P(ImportTest, IntoAFolderThatIsNotThereIsRefused) {
    auto* headless = vcl::HeadlessWidgetset::Current();
    ASSERT_NE(headless, nullptr);
    component_->AutoNames = false;
    int events = 0;
    component_->OnBeforeImportReport = [&](std::int32_t, const std::string&) { ++events; };
    component_->OnAfterImportReport = [&](std::int32_t, const std::string&) { ++events; };
    const std::string path = Write("R");
    EXPECT_FALSE(component_->ImportReport(path, 77));
    EXPECT_EQ(component_->LastImportError, "there is no folder with id 77");
    headless->QueueFileAnswer(path);
    component_->AutoNames = true;
    EXPECT_FALSE(component_->ImportReportHere(78));
    EXPECT_EQ(component_->LastImportError, "there is no folder with id 78");
    EXPECT_TRUE(component_->AutoNames);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(CountItems(), 0);
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), 0);

    component_->AutoNames = false;
    const auto folder = AddFolder("There", 0);
    for (const std::int32_t into : {folder, 0, -1, -5}) {
        SCOPED_TRACE(into);
        ASSERT_TRUE(component_->ImportReport(path, into)) << component_->LastImportError;
        EXPECT_EQ(component_->LastImportError, "");
        EXPECT_EQ(TemplateOf(into == -1 ? 0 : into, "R"), kTemplate);
    }
}

TEST_P(ImportTest, LongNamesAreCutToSeventyFiveCharacters) {
    const std::string longName(80, 'n');
    ASSERT_TRUE(component_->ImportReport(Write("#" + longName), -1));
    // The second import must look for the old row by the cut name. Searching with all 80
    // characters would miss the stored 75 and leave two items.
    ASSERT_TRUE(component_->ImportReport(Write("#" + longName), -1));
    EXPECT_EQ(CountItems(), 1);
    EXPECT_EQ(TemplateOf(0, std::string(75, 'n')), kTemplate);
    // A cut never splits a character.
    std::string wide;
    // Each "č" takes two bytes in UTF-8, so the limit of 75 characters is 150 bytes here. A cut
    // after 75 bytes would keep 37 characters and half of the next.
    for (int i = 0; i < 80; ++i) {
        wide += "č";
    }
    ASSERT_TRUE(component_->ImportReport(Write("#" + wide), -1));
    std::string cut;
    for (int i = 0; i < 75; ++i) {
        cut += "č";
    }
    EXPECT_EQ(TemplateOf(0, cut), kTemplate);
}

TEST_P(ImportTest, BinaryFormWhenTheExplorerAsksForIt) {
    explorer_->TemplateFormat = rb::TppFormatType::ftBinary;
    ASSERT_TRUE(component_->ImportReport(Write("#Bin"), -1));
    const std::string stored = TemplateOf(0, "Bin");
    // "TPF0" is the signature that opens a Delphi binary form stream, so the stored value was
    // really converted; the load below turns it back into text.
    EXPECT_EQ(stored.substr(0, 4), "TPF0");
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(0, "Bin"), kTemplate);
}

// A file that holds no whole report is refused as a missing one is: the error names the file, and
// the report it would replace, the folders and the file stay as they were.
TEST_P(ImportTest, AFileWithoutAWholeReportIsRefusedAndChangesNothing) {
    ASSERT_TRUE(component_->ImportReport(Write("New#R"), -1));
    const std::string good = testing::ReadBytes(in.File("New#R.vav"));
    const auto folders = Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger();
    // A data file with the report's name or its template left out, or with the values given.
    const auto records = [&](const std::string& path, bool name, bool templ, const std::string& text,
                             double modified) {
        TDataFile f(path);
        f.Password = component_->PasswordPatern;
        f.WriteDateTime("SmallReportData", "Modified", modified);
        if (name) {
            f.WriteString("SmallReportData", "Name", "R");
        }
        f.WriteInteger("SmallReportData", "Size", 5);
        if (templ) {
            f.WriteString("BigReportData", "Template", text);
        } else {
            // Found neither by name nor, with two values in the section, by its place.
            f.WriteString("BigReportData", "Other", text);
            f.WriteString("BigReportData", "Another", text);
        }
    };
    struct Case {
        const char* label;
        std::function<void(const std::string&)> make;  // nothing made: the file is missing
        const char* why;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, "it does not exist"},
        {"directory", [](const std::string& p) { fs::create_directories(p); }, "it is a directory"},
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "named pipe (FIFO)"},
        {"link loop", [](const std::string& p) { fs::create_symlink(p, p); }, "symbolic links form a loop"},
        {"empty", [](const std::string& p) { testing::WriteBytes(p, ""); }, "holds no report record"},
        {"cut short", [&](const std::string& p) { testing::WriteBytes(p, good.substr(0, 40)); },
         "holds no report record"},
        {"no name", [&](const std::string& p) { records(p, false, true, kTemplate, 46000); },
         "has no item name"},
        {"no template", [&](const std::string& p) { records(p, true, false, kTemplate, 46000); },
         "has no template"},
        {"empty template", [&](const std::string& p) { records(p, true, true, "", 46000); },
         "its template is empty"},
        {"NaN date", [&](const std::string& p) { records(p, true, true, kTemplate, nan); },
         "its Modified date is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(in.File(c.label));
        const std::string path = in.File(std::string(c.label) + "/New#R.vav");
        c.make(path);
        try {
            (void)component_->ImportReport(path, -1);
            ADD_FAILURE() << "imported";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(e.Message().find("\"" + path + "\""), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.why), std::string::npos) << e.Message();
        }
        EXPECT_EQ(CountItems(), 1);
        EXPECT_EQ(TemplateOf(FolderId("New", 0), "R"), kTemplate);
        EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), folders);
    }
    EXPECT_FALSE(fs::exists(in.File("missing/New#R.vav")));
}

// Anything that fails inside one import undoes all of it: the old item and the folders stay as they were.
TEST_P(ImportTest, AFailureInTheMiddleUndoesTheWholeImport) {
    ASSERT_TRUE(component_->ImportReport(Write("Keep#Report"), -1));
    const auto keep = FolderId("Keep", 0);
    const std::string oldTemplate = TemplateOf(keep, "Report");
    // The new row's insert fails after the old row's delete has run.
    for (const std::string& sql : RefuseInsertsStatements(GetParam(), "RBITEM")) {
        Exec(sql);
    }
    Write("Keep#Report", "object New: TppReport\r\nend\r\n");
    EXPECT_THROW((void)component_->ImportReport(in.File("Keep#Report.vav"), -1), ado::EDatabaseError);
    EXPECT_EQ(TemplateOf(keep, "Report"), oldTemplate);
    EXPECT_EQ(CountItems(), 1);
    // A new folder path is undone as well.
    EXPECT_THROW((void)component_->ImportReport(Write("New#Path#R"), -1), ado::EDatabaseError);
    EXPECT_EQ(FolderId("New", 0), -1);
    // A template that does not convert, in the binary form: undone too.
    Exec(AllowInsertsStatement(GetParam(), "RBITEM"));
    explorer_->TemplateFormat = rb::TppFormatType::ftBinary;
    EXPECT_THROW((void)component_->ImportReport(Write("Keep#Report", "abc\r\n"), -1), rtl::EParserError);
    EXPECT_EQ(TemplateOf(keep, "Report"), oldTemplate);
}

// Another program holds up the import past the lock timeout, so that its transaction runs again:
// the host still hears of the import once before and once after. On a server the other program
// holds the row the import replaces. SQLite (a rollback-journal file): it holds a read transaction,
// so that the import cannot commit.
TEST_P(ImportTest, EachEventFiresOnceWhenTheTransactionRunsAgain) {
    const std::string path = Write("#R");
    ASSERT_TRUE(component_->ImportReport(path, -1));
    const testing::ShortLockWait wait = testing::ShortLockWaitOf(GetParam());
    if (!Sqlite()) {
        if (!wait.statement.empty()) {
            connection_->Execute(wait.statement);
        }
    } else {
        (void)Select("PRAGMA journal_mode=DELETE");
        (void)Select("PRAGMA busy_timeout=200");
    }
    direct_->Close();
    ado::TADOConnection other(db_->Url());
    other.BeginTrans(ado::TTransactionKind::tkSnapshot);
    ado::TADOQuery hold(&other);
    hold.SQL().Add(!Sqlite() ? "UPDATE RBITEM SET Size = Size WHERE Name = 'R'"
                             : "SELECT COUNT(*) FROM RBITEM");
    if (!Sqlite()) {
        ASSERT_EQ(hold.ExecSQL(), 1);
    } else {
        hold.Open();
        hold.Close();
    }
    // Held past the first wait, not past the second.
    std::thread release([&, held = Sqlite() ? 350 : wait.milliseconds + 150] {
        std::this_thread::sleep_for(std::chrono::milliseconds(held));
        other.CommitTrans();
    });
    int before = 0;
    int after = 0;
    component_->OnBeforeImportReport = [&](std::int32_t, const std::string&) { ++before; };
    component_->OnAfterImportReport = [&](std::int32_t, const std::string&) { ++after; };
    bool imported = false;
    std::string error;
    try {
        imported = component_->ImportReport(Write("#R", "object Again: TppReport\r\nend\r\n"), -1);
    } catch (const std::exception& e) {
        error = e.what();
    }
    release.join();
    ASSERT_TRUE(imported) << error << component_->LastImportError;
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(CountItems(), 1);
    EXPECT_EQ(TemplateOf(0, "R"), "object Again: TppReport\r\nend\r\n");
}

TEST_P(ImportTest, FolderImportRunsInOrderAndStopsAtTheFirstFailure) {
    Write("a");
    Write("b##x");  // an empty folder piece: this one fails
    Write("c");
    fs::create_directories(in.File("dir.vav"));
    std::vector<std::pair<int, int>> progress;
    component_->OnProgress = [&](std::int32_t c, std::int32_t t) { progress.emplace_back(c, t); };
    EXPECT_FALSE(component_->ImportFolder(in.Path()));
    EXPECT_EQ(component_->LastImportError, "the folder path of \"b##x\" has a folder with an empty name");
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    EXPECT_EQ(TemplateOf(0, "a"), kTemplate);
    EXPECT_EQ(TemplateOf(0, "c"), "<none>");
    fs::remove(in.File("b##x.vav"));
    EXPECT_TRUE(component_->ImportFolder(in.Path()));
    EXPECT_EQ(TemplateOf(0, "c"), kTemplate);
}

TEST_P(ImportTest, FolderImportWithoutFiles) {
    EXPECT_FALSE(component_->ImportFolder(in.File("no-such-dir")));
    EXPECT_FALSE(component_->ImportFolder(in.Path()));  // nothing matches
    fs::create_directories(in.File("only.vav"));
    // True therefore does not mean that a report was imported, as the count of 0 below shows.
    EXPECT_TRUE(component_->ImportFolder(in.Path()));  // a match, but no file
    EXPECT_EQ(CountItems(), 0);
}

TEST_P(ImportTest, StopDuringTheSecondOfFiveImports) {
    component_->ShowProgress = true;
    for (const char* n : {"#1", "#2", "#3", "#4", "#5"}) {
        Write(n);
    }
    int imported = 0;
    component_->OnAfterImportReport = [&](std::int32_t, const std::string&) {
        if (++imported == 2) {
            // The click is queued, not handled at once, so the second import finishes and the run
            // ends before the third.
            vcl::PostClick(*component_->ProgressForm->btnStop);
        }
    };
    // A stop by the user is not a failure, so the result stays true although three files were left
    // out.
    EXPECT_TRUE(component_->ImportFolder(in.Path()));
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(CountItems(), 2);
    EXPECT_FALSE(component_->ProgressForm->Visible());
}

TEST_P(ImportTest, InteractiveImportsUseTheDialogs) {
    auto* headless = vcl::HeadlessWidgetset::Current();
    ASSERT_NE(headless, nullptr);
    component_->ImportDirectory = in.Path();
    headless->QueueFileAnswer(std::nullopt);
    EXPECT_FALSE(component_->ImportReport());
    headless->QueueFileAnswer(Write("Here#Name"));
    AddFolder("five", 0, 5);
    ASSERT_TRUE(component_->ImportReportHere(5));
    EXPECT_TRUE(component_->AutoNames);
    EXPECT_EQ(TemplateOf(5, "Here#Name"), kTemplate);
    EXPECT_EQ(headless->Dialogs().back().initialDir, in.Path());
    EXPECT_EQ(headless->Dialogs().back().title, "Select Vuzazuz file ...");
    headless->QueueDirectoryAnswer(in.Path());
    EXPECT_TRUE(component_->ImportFolder());
    EXPECT_EQ(headless->Dialogs().back().title, "Odabir direktorija...");
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
