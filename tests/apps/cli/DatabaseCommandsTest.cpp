// What the database commands do to a database they are given: only init creates, readers change
// nothing, and the explorer's layout comes from the options, on SQLite files and on PostgreSQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::Engine;
using testing::RunVuzazuz;

// The order of a directory iterator is unspecified, so the names are sorted to be comparable with
// a fixed list.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The databases are SQLite files in the temporary directory. The tests that run on several engines
// have classes of their own further down.
class DatabaseCommandsTest : public ::testing::Test {
  protected:
    // An exchange file named after its folder path, in dir/in.
    std::string Pack(const std::string& name) {
        // Creating a directory that exists already is no error, so a test may pack several files.
        fs::create_directories(dir.File("in"));
        const std::string file = dir.File("in/" + name + ".vav");
        const auto r = RunVuzazuz({"pack", file, "--name", name, "--template", "-"},
                                  "object R: TppReport\r\n  Caption = '" + name + "'\r\nend\r\n");
        EXPECT_EQ(r.status, 0) << r.err;
        return file;
    }
    testing::TempDir dir;
};

TEST_F(DatabaseCommandsTest, OnlyInitCreatesADatabaseFile) {
    const std::string missing = dir.File("typo.db");
    const std::string file = Pack("Report");
    // The path is given plain and with the sqlite: prefix, and both must end in the same message,
    // which shows it without the prefix. The list covers each way in: listing, export by folder
    // and by item, import by file and by directory.
    const std::vector<std::vector<std::string>> commands = {
        {"ls", "--db", missing},
        {"ls", "--db", "sqlite:" + missing, "--json"},
        {"export", "--db", missing, "--folder", "0", "--out", dir.File("out")},
        {"export", "--db", missing, "--item", "1", "--out", dir.File("out")},
        {"import", "--db", missing, file},
        {"import", "--db", missing, "--dir", dir.File("in")},
    };
    for (const auto& command : commands) {
        const auto r = RunVuzazuz(command);
        // Status 3 marks trouble with the database, apart from 1 for unusable files and 2 for a
        // wrong command line.
        EXPECT_EQ(r.status, 3) << command[0];
        EXPECT_EQ(r.err, "vuzazuz: error: no such database file: " + missing + "\n") << command[0];
        // Checked after each command, because a file created by one of them would change the
        // outcome of the next.
        EXPECT_FALSE(fs::exists(missing)) << command[0];
    }
    const auto r = RunVuzazuz({"init", "--db", missing});
    ASSERT_EQ(r.status, 0) << r.err;
    // What init did is reported on the error stream, so its standard output stays empty.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "created RBFOLDER and RBITEM\n");
    EXPECT_TRUE(fs::exists(missing));
}

// A layout that does not fit the database says what is there and which option to give; one that
// cannot be right is a usage error before the database is opened.
TEST_F(DatabaseCommandsTest, LayoutsThatDoNotFitSayWhatIsThereAndWhichOptionToGive) {
    // This file is a valid database with a table of its own, so what is tested is the absence of
    // the explorer's tables and not an unreadable file.
    const std::string empty = dir.File("empty.db");
    { ado::TADOConnection(empty).Execute("CREATE TABLE Other (x integer)"); }
    const std::string explorer = dir.File("explorer.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", explorer}).status, 0);
    // Here the tables exist under other names. Used with the default layout, the command must
    // recognise them and suggest the options instead of init.
    const std::string snake = dir.File("snake.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", snake, "--folder-table", "rb_folder", "--item-table", "rb_item",
                          "--field", "folder.FolderId=folder_id", "--field", "folder.ParentId=parent_id",
                          "--field", "item.ItemId=item_id", "--field", "item.FolderId=folder_id"})
                  .status,
              0);
    // The cases go from what the database reveals, with status 3, to what the options alone
    // reveal, with status 2. In the third only the item table is renamed, so only that one may be
    // reported missing. TEMPLATE clashes with the default Template because names without quotes
    // are compared without regard to case. Giving item.Name twice is refused even though one of
    // the values is the default.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"ls", "--db", empty},
         3,
         "vuzazuz: error: " + empty +
             ": not an explorer database: it has no table RBFOLDER and no table RBITEM; `vuzazuz init` "
             "creates "
             "them\n"},
        // init would put empty tables beside the user's own.
        {{"ls", "--db", snake},
         3,
         "vuzazuz: error: " + snake +
             ": not an explorer database: it has no table RBFOLDER and no table RBITEM; it has "
             "tables that look like the explorer's: rb_folder (--folder-table) and rb_item (--item-table) "
             "(name "
             "them with these options, and their columns with --field)\n"},
        {{"export", "--db", explorer, "--folder", "0", "--out", dir.File("out"), "--item-table", "rb_item"},
         3,
         "vuzazuz: error: " + explorer +
             ": not an explorer database: it has no table rb_item; it has a table that looks like "
             "the explorer's: RBITEM (--item-table) (name them with these options, and their columns with "
             "--field)\n"},
        {{"ls", "--db", explorer, "--field", "item.Name=ReportName"},
         3,
         "vuzazuz: error: " + explorer +
             ": the table RBITEM has no column ReportName (the setting item.Name); its columns are "
             "ItemId, FolderId, Name, Size, ItemType, Modified, Deleted and Template: give the one to use "
             "with "
             "--field item.Name=COLUMN\n"},
        {{"import", "--db", explorer, "--dir", dir.Path(), "--field", "item.Name=Size"},
         2,
         "vuzazuz: item.Name and item.Size both name the column Size: each setting of a table needs a column "
         "of its own\n"},
        {{"import", "--db", explorer, "--dir", dir.Path(), "--field", "item.Name=TEMPLATE"},
         2,
         "vuzazuz: item.Name and item.Template both name the column TEMPLATE: each setting of a table needs "
         "a "
         "column of its own\n"},
        {{"ls", "--db", explorer, "--field", "item.Name=Name", "--field", "item.Name=Title"},
         2,
         "vuzazuz: the column setting item.Name is given twice\n"},
    };
    for (const auto& c : cases) {
        const auto r = RunVuzazuz(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
        // Usage errors end with a line that begins with Run and a quote. The text is cut there,
        // keeping the line break before it, so the table holds just the message. A message without
        // that line is compared whole.
        EXPECT_EQ(r.err.substr(0, r.err.find("\nRun '") == std::string::npos ? r.err.size()
                                                                             : r.err.find("\nRun '") + 1),
                  c.err)
            << c.args.back();
    }
}

// A peer's file keeps its journal mode whatever runs on it; the commands that only read leave
// neither the file nor its directory changed.
TEST_F(DatabaseCommandsTest, CommandsKeepAFilesJournalModeAndReadersChangeNothing) {
    // The database gets a directory of its own, so any file that SQLite puts beside it would show
    // in the listing.
    fs::create_directories(dir.File("db"));
    const std::string db = dir.File("db/peer.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", db}).status, 0);
    {
        // The block closes this connection before the file is read, so no open handle of the test
        // can keep a journal or a lock alive.
        ado::TADOConnection c(db);
        ado::TADOQuery q(&c);
        q.SQL().Add("PRAGMA journal_mode=DELETE");
        q.Open();
    }
    // Reads the mode from the file itself, since asking through a connection could change what is
    // being tested. The byte at offset 18 of an SQLite header is 2 for a write-ahead log and 1 for
    // a rollback journal. The size test keeps the index in range for a file that is too short.
    const auto journal = [&] {
        const std::string bytes = testing::ReadBytes(db);
        return bytes.size() > 19 && bytes[18] == 2 ? "wal" : "rollback";
    };
    ASSERT_STREQ(journal(), "rollback");
    auto r = RunVuzazuz({"import", "--db", db, "--quiet", Pack("Sales#Monthly")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_STREQ(journal(), "rollback");
    // Taken after the import, which does write, so that the comparison covers the reading commands
    // alone.
    const std::string bytes = testing::ReadBytes(db);
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"ls", "--db", db},
             {"export", "--db", db, "--folder", "0", "--tree", "--out", dir.File("out"), "--quiet"}}) {
        r = RunVuzazuz(command);
        ASSERT_EQ(r.status, 0) << r.err;
        // A write-ahead log or a journal left behind would be a second entry here, even if the
        // database's own bytes were unchanged.
        EXPECT_EQ(Entries(dir.File("db")), std::vector<std::string>{"peer.db"}) << command[0];
        EXPECT_EQ(testing::ReadBytes(db), bytes) << command[0];
    }
    // Shows that the export did read the report: a command that did nothing would pass the checks
    // above as well.
    EXPECT_TRUE(fs::exists(dir.File("out/Sales#Monthly.vav")));
}

TEST_F(DatabaseCommandsTest, NameSettingsThatAreNoIdentifiersAreRefused) {
    const std::string db = dir.File("x.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", db}).status, 0);
    // These names would end up in SQL text, where no parameter can stand for a table or column.
    // The cases hold a condition, a second statement, a quote inside a quoted name, a clause after
    // a table name and an empty name.
    const std::vector<std::vector<std::string>> cases = {
        {"--field", "item.FolderId=FolderId OR 1=1 OR FolderId"},
        {"--field", "folder.Name=Name; DROP TABLE RBITEM"},
        {"--field", "item.ItemId=\"ITEM\"ID\""},
        {"--folder-table", "RBFOLDER WHERE 1=1"},
        {"--item-table", ""},
    };
    for (const auto& option : cases) {
        // init is included because it would put the names into statements that create tables.
        for (const char* command : {"ls", "export", "import", "init"}) {
            std::vector<std::string> args = {command, "--db", db};
            if (std::string(command) == "export") {
                // export and import get the arguments they require, so that the name is the one
                // thing wrong and the error cannot come from something else.
                args = Joined(args, {"--folder", "0", "--out", dir.File("out")});
            } else if (std::string(command) == "import") {
                args = Joined(args, {"--dir", dir.File("in")});
            }
            const auto r = RunVuzazuz(Joined(args, option));
            EXPECT_EQ(r.status, 2) << command << " " << option[1];
            EXPECT_NE(r.err.find(option[0] + ": Invalid"), std::string::npos) << r.err;
            // The split is at the first equals sign, because a value may contain more:
            // item.FolderId=FolderId OR 1=1 OR FolderId must be quoted back from FolderId to the
            // end.
            const std::string value =
                option[0] == "--field" ? option[1].substr(option[1].find('=') + 1) : option[1];
            EXPECT_NE(r.err.find("\"" + value + "\""), std::string::npos) << r.err;
        }
    }
    // The refusal comes before export prepares its output directory.
    EXPECT_FALSE(fs::exists(dir.File("out")));
}

// --field takes one value: the FILE after it is imported, not taken as a second column override.
TEST_F(DatabaseCommandsTest, FieldTakesOneValue) {
    const std::string db = dir.File("x.db");
    ASSERT_EQ(RunVuzazuz({"init", "--db", db}).status, 0);
    const std::string file = Pack("#Lone");
    // The setting repeats the default column, so it changes nothing and the count of one report
    // depends on the file being seen as a file.
    auto r = RunVuzazuz({"import", "--db", db, "--field", "item.Name=Name", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "imported 1 report\n");
    // Several columns are set by repeating the option, once for each.
    r = RunVuzazuz({"ls", "--db", db, "--field", "item.Size=Size", "--field", "item.Name=Name"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("- Lone #"), std::string::npos) << r.out;
}

// Layouts as other explorers make them: init creates the tables the options name, says so, finds
// them the second time, and every other command works on them.
class LayoutCommandsTest : public ::testing::TestWithParam<std::tuple<Engine, int>> {};

// An entry that is not empty must begin with --folder-table, its value, --item-table and its
// value, since the test takes the expected names from positions 1 and 3. The quotes in the last
// entry are part of the names handed to the program. LayoutCaseName and the instantiation below
// depend on the number and order of the entries.
const std::vector<std::vector<std::string>> kLayoutOptions = {
    {},
    {"--folder-table", "rb_folder", "--item-table", "rb_item", "--field", "item.Size=item_size", "--field",
     "item.ItemType=item_type", "--field", "folder.Name=folder_name"},
    {"--folder-table", "\"RBFOLDER\"", "--item-table", "\"RBITEM\"", "--field", "item.ItemId=\"ITEM_ID\"",
     "--field", "item.FolderId=\"FOLDER_ID\"", "--field", "folder.FolderId=\"FOLDER_ID\""},
};

TEST_P(LayoutCommandsTest, InitAndTheOtherCommandsAgreeOnTheTables) {
    const auto [engine, layout] = GetParam();
    // An engine that needs a server is skipped when none is available, so the suite still runs on
    // a machine without it.
    if (testing::ServerMissing(engine)) {
        GTEST_SKIP() << NoServerMessage(engine);
    }
    testing::TestDatabase db(engine);
    testing::TempDir dir;
    const std::vector<std::string>& options = kLayoutOptions[static_cast<std::size_t>(layout)];
    // Adds the database and the same layout to each command. The command's name stays first
    // because both are appended, and a command run without them would look for the default tables.
    const auto run = [&](std::vector<std::string> args) {
        args = Joined(args, {"--db", db.Url()});
        return RunVuzazuz(Joined(args, options));
    };
    // The messages repeat the names just as they were given, with their quotes if they had any.
    const std::string tables = options.empty() ? "RBFOLDER and RBITEM" : options[1] + " and " + options[3];
    auto r = run({"init"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "created " + tables + "\n");
    // A second init must find the tables under the names given. If quoting or case were handled
    // differently when looking than when creating, it would try to create them again.
    r = run({"init"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, tables + " exist already; nothing changed\n");
    // init made the look-ups' indexes; --indexes adds the one that keeps folder names unique.
    r = run({"init", "--indexes"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The count shows that init alone had made the other indexes. The start and a part of the name
    // are checked, since the full name depends on the layout's table.
    EXPECT_EQ(r.err.rfind("added 1 index (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("_NAME_KEY"), std::string::npos) << r.err;
    r = run({"init", "--indexes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "the explorer's indexes exist already; nothing changed\n");

    fs::create_directories(dir.File("in"));
    // pack works on files alone, so it is called without the database and layout that run would
    // add.
    r = RunVuzazuz({"pack", dir.File("in/Sales#Monthly.vav"), "--name", "Monthly", "--template", "-"},
                   "object R: TppReport\r\nend\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"import", "--dir", dir.File("in"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"ls"});
    ASSERT_EQ(r.status, 0) << r.err;
    // No folder was created by hand: Sales comes from the part of the file name before the #.
    EXPECT_NE(r.out.find("  Sales ["), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("- Monthly #"), std::string::npos) << r.out;
    r = run({"export", "--folder", "0", "--tree", "--out", dir.File("out"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The exported file has the name of the imported one, so folder and report names survive the
    // way through these tables and back.
    EXPECT_EQ(Entries(dir.File("out")), std::vector<std::string>{"Sales#Monthly.vav"});
}

// Tables with primary keys only, as other programs make them: the commands say that the large ones
// lack indexes, and init --indexes adds them once.
class IndexCommandsTest : public ::testing::TestWithParam<Engine> {};

// Export and import name the indexes their statements need at their start, whatever the tables'
// size (each report's work grows with the tables without them); a listing only where the tables are
// large. `init --indexes` adds what they name.
TEST_P(IndexCommandsTest, InitAddsTheMissingIndexesThatTheHintNames) {
    if (testing::ServerMissing(GetParam())) {
        GTEST_SKIP() << NoServerMessage(GetParam());
    }
    testing::TestDatabase db(GetParam());
    testing::TempDir dir;
    // The database may not exist yet and init is not used, so the connection is opened in the mode
    // that can create it.
    ado::TADOConnection c(db.Url(), ado::TOpenMode::omReadWriteCreate);
    // The key and blob column types differ between engines, so they come from the test support.
    // The other columns are declared alike for each.
    const testing::TestTypes types = testing::TypesOf(GetParam());
    const std::string key = types.key;
    c.Execute("CREATE TABLE RBFOLDER (FolderId " + key + ", Name VARCHAR(60), ParentId INTEGER)");
    c.Execute("CREATE TABLE RBITEM (ItemId " + key +
              ", FolderId INTEGER, Name VARCHAR(60), Size INTEGER, ItemType INTEGER, Modified DOUBLE "
              "PRECISION, Deleted DOUBLE PRECISION, Template " +
              types.blob + ")");
    fs::create_directories(dir.File("in"));
    ASSERT_EQ(RunVuzazuz({"pack", dir.File("in/Sales#Monthly.vav"), "--name", "Monthly", "--template", "-"},
                         "object R: TppReport\r\nend\r\n")
                  .status,
              0);
    const std::vector<std::string> ls = {"ls", "--db", db.Url()};
    const std::vector<std::string> exporting = {"export", "--db",  db.Url(),        "--folder",
                                                "0",      "--out", dir.File("out"), "--quiet"};
    const std::vector<std::string> importing = {"import", "--db",         db.Url(),
                                                "--dir",  dir.File("in"), "--quiet"};
    // Export walks through folders and reads by id, while import looks things up by name, so each
    // hint lists the indexes with the second column that its own statements use.
    const std::string exportHint =
        "hint: the tables have no index on RBITEM (FolderId, ItemId), RBFOLDER (ParentId, FolderId); each "
        "folder's listing reads the whole table without it; `vuzazuz init --indexes` adds them\n";
    const std::string importHint =
        "hint: the tables have no index on RBITEM (FolderId, Name), RBFOLDER (ParentId, Name); each file's "
        "look-ups read the whole table without it; `vuzazuz init --indexes` adds them\n";
    // A listing names both pairs, because init --indexes would add all four.
    const std::string listingHint =
        "hint: the tables are large and have no index on RBITEM (FolderId, ItemId), RBITEM (FolderId, Name), "
        "RBFOLDER (ParentId, FolderId), RBFOLDER (ParentId, Name); `vuzazuz init --indexes` adds them\n";
    // The tables are still almost empty here. Export and import give their hints even so, and ls
    // stays silent. Import comes last since it is the one that adds rows.
    const std::pair<std::vector<std::string>, std::string> small[] = {
        {ls, ""}, {exporting, exportHint}, {importing, importHint}};
    for (const auto& [command, hint] : small) {
        const auto r = RunVuzazuz(command);
        EXPECT_EQ(r.status, 0) << command[0] << ": " << r.err;
        EXPECT_EQ(r.err, hint) << command[0];
    }
    // Adds 5001 reports to one folder, enough for ls to call the tables large. ItemId is left out,
    // so the engine numbers the rows itself.
    c.Execute(testing::InsertSeries(GetParam(), "INSERT INTO RBITEM (FolderId, Name, Size, ItemType)",
                                    "7, 'r' || n, 0, 1", 5001));
    const auto large = RunVuzazuz(ls);
    EXPECT_EQ(large.status, 0) << large.err;
    EXPECT_EQ(large.err, listingHint);

    auto r = RunVuzazuz({"init", "--indexes", "--db", db.Url()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four is the sum of the two hints, two indexes for export and two for import. The unique one
    // is named because it restricts later writes as well as speeding up reads.
    EXPECT_EQ(r.err, "added 4 indexes (RBFOLDER_NAME_KEY keeps folder names unique under their parent)\n");
    r = RunVuzazuz({"init", "--indexes", "--db", db.Url()});
    EXPECT_EQ(r.err, "the explorer's indexes exist already; nothing changed\n");
    // The tables are large now, so silence shows that the indexes were found. Importing the same
    // file a second time must succeed under the unique index too, as the folder Sales already
    // exists.
    for (const auto& command : {ls, exporting, importing}) {
        r = RunVuzazuz(command);
        EXPECT_EQ(r.status, 0) << command[0] << ": " << r.err;
        EXPECT_EQ(r.err, "") << command[0];
    }
}

// Folders that share a name under one parent keep the folder table from a unique index of names:
// init --indexes says which, and is no failure.
TEST_P(IndexCommandsTest, InitNamesTheFoldersThatShareAName) {
    if (testing::ServerMissing(GetParam())) {
        GTEST_SKIP() << testing::NoServerMessage(GetParam());
    }
    testing::TestDatabase db(GetParam());
    // init without --indexes does not make the unique index, which is what allows the two equal
    // names to be inserted below.
    ASSERT_EQ(RunVuzazuz({"init", "--db", db.Url()}).status, 0);
    {
        ado::TADOConnection c(db.Url());
        // One row at a time: Firebird inserts no list of rows.
        c.Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (9, 'Sales', 0)");
        c.Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (4, 'Sales', 0)");
    }
    const auto r = RunVuzazuz({"init", "--indexes", "--db", db.Url()});
    // The look-up indexes are in place and the data is valid for the explorer, so duplicate names
    // lead to advice and not to a failing status.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.err,
        "the explorer's indexes exist already; nothing changed\n"
        "no unique index of folder names was added: in RBFOLDER, folders share a name under one parent: "
        "\"Sales\" in folder 0 (ids 4 and 9); rename or merge them, then run `vuzazuz init --indexes` "
        "again\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexCommandsTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

// The framework needs a distinct name for each pair of parameters, without spaces or punctuation,
// so the layout's position is turned into a word. The words follow the order of kLayoutOptions.
std::string LayoutCaseName(const ::testing::TestParamInfo<std::tuple<Engine, int>>& info) {
    static const char* const layouts[] = {"Default", "SnakeCase", "QuotedUpperCase"};
    return vuzazuz::testing::NameOf(std::get<0>(info.param)) + layouts[std::get<1>(info.param)];
}

// Combine pairs each engine with each position. A new layout takes part only if its position is
// added here, and it needs a word in LayoutCaseName, which would otherwise read past its array.
INSTANTIATE_TEST_SUITE_P(EnginesAndLayouts, LayoutCommandsTest,
                         ::testing::Combine(::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                                            ::testing::Values(0, 1, 2)),
                         LayoutCaseName);

}  // namespace
}  // namespace vuzazuz
