// Explorer databases laid out as users have them (other table and column names, quoted names), and
// names that are no identifiers, on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/Driver.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/ObjectStream.h"
#include "support/TestDatabase.h"

namespace vuzazuz::testing {
namespace {

// Runs table creation, folder and report operations, export and import against explorer databases
// whose tables and columns go by different names, on the engines the support code lists.
// LayoutsTest copies one entry of the layout table into explorer_, and the component and the
// schema functions take their table and column names from there. NamesTest starts from the default
// names, and its tests change them, or make tables by hand, to see which names reach a table and
// which are refused. SetUp only connects and makes no tables, so a test has to create them before
// its first folder or report operation. The component works through query_, which is why the tests
// read a selected row from that query.
struct Layout {
    const char* name;
    const char* folderTable;
    const char* itemTable;
    rb::TppFolderFieldNames folder;
    rb::TppItemFieldNames item;
};

// Fields not assigned here keep the defaults of the struct, so a layout lists only what it
// renames.
rb::TppFolderFieldNames FolderNames(const char* id, const char* name, const char* parent) {
    rb::TppFolderFieldNames f;
    f.FolderId = id;
    f.Name = name;
    f.ParentId = parent;
    return f;
}

rb::TppItemFieldNames ItemNames(const char* id, const char* folder, const char* name, const char* size,
                                const char* type, const char* modified, const char* deleted) {
    rb::TppItemFieldNames i;
    i.ItemId = id;
    i.FolderId = folder;
    i.Name = name;
    i.Size = size;
    i.ItemType = type;
    i.Modified = modified;
    i.Deleted = deleted;
    // The template column keeps its name: two statements name it literally.
    return i;
}

// Tests pick a layout by its index here, so a new entry is run only when its index is added to the
// Values list of the instantiation below. The name becomes part of the test name, where gtest
// takes only letters, digits and underscores. In the third layout the double quotes belong to the
// names themselves and end up in the SQL text.
const Layout kLayouts[] = {
    {"Default", "RBFOLDER", "RBITEM", rb::TppFolderFieldNames(), rb::TppItemFieldNames()},
    {"SnakeCase", "rb_folder", "rb_item", FolderNames("folder_id", "folder_name", "parent_id"),
     ItemNames("item_id", "folder_id", "item_name", "item_size", "item_type", "modified", "deleted")},
    {"QuotedUpperCase", "\"RB_FOLDER\"", "\"RB_ITEM\"",
     FolderNames("\"FOLDER_ID\"", "\"NAME\"", "\"PARENT_ID\""),
     ItemNames("\"ITEM_ID\"", "\"FOLDER_ID\"", "\"NAME\"", "\"SIZE\"", "\"ITEM_TYPE\"", "\"MODIFIED\"",
               "\"DELETED\"")},
};

const std::string kText = "object R: TppReport\r\n  Caption = 'Layouts'\r\nend\r\n";

// Turns the text form of an object into the binary stream form in which the tests store a
// template. The returned string is a byte buffer, not readable text.
std::string Binary(const std::string& text) {
    rtl::TStringStream in(text);
    rtl::TStringStream out;
    rtl::ObjectTextToBinary(in, out);
    return out.DataString();
}

// The parameter is a pair: the engine, and the index of a layout in kLayouts.
class LayoutsTest : public ::testing::TestWithParam<std::tuple<Engine, int>> {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and gtest then leaves out the test body, so the
        // pointers below may stay null without being used.
        if (ServerMissing(std::get<0>(GetParam()))) {
            GTEST_SKIP() << NoServerMessage(std::get<0>(GetParam()));
        }
        db_ = std::make_unique<TestDatabase>(std::get<0>(GetParam()));
        connection_ = std::make_unique<ado::TADOConnection>(db_->Url());
        query_ = std::make_unique<ado::TADOQuery>(connection_.get());
        // The names are copied into explorer_ before any table exists, so that both the creation
        // of the tables and the later statements use the same layout.
        const Layout& layout = kLayouts[std::get<1>(GetParam())];
        explorer_.FolderTableName = layout.folderTable;
        explorer_.ItemTableName = layout.itemTable;
        explorer_.FolderFieldNames = layout.folder;
        explorer_.ItemFieldNames = layout.item;
        component_.SetReportExplorer(&explorer_);
        component_.SetAdoQuery(query_.get());
        component_.ShowProgress = false;
    }

    // Members are destroyed in reverse order: the component goes before the explorer and the query
    // it was given, the query before its connection, and the connection before the database it is
    // open on. Keep this order when adding a member.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<ado::TADOQuery> query_;
    rb::TppReportExplorer explorer_{nullptr};
    TVuzazuz component_{nullptr};
    TempDir dir_;
};

// init makes the tables the settings name, finds them the next time, and every operation reaches them.
TEST_P(LayoutsTest, TheTablesTheSettingsNameAreMadeFoundAndUsed) {
    // The result is the number of tables made: 2 in an empty database, then 0 because both are
    // found under the names just used. A layout whose names were created in one case and looked up
    // in another would fail on the second call.
    ASSERT_EQ(rb::CreateExplorerTables(*connection_, explorer_), 2);
    EXPECT_EQ(rb::CreateExplorerTables(*connection_, explorer_), 0);
    EXPECT_TRUE(rb::TableExists(*connection_, explorer_.FolderTableName));
    EXPECT_TRUE(rb::TableExists(*connection_, explorer_.ItemTableName));
    EXPECT_NO_THROW(rb::RequireExplorerTables(*connection_, explorer_));

    // Parent 0 is the root of the folder tree.
    ASSERT_TRUE(component_.RunSQLInsertFolder("Sales", 0));
    ASSERT_TRUE(component_.RunSQLSelectFolder("Sales", 0));
    // The select left its row in query_, so the id is read before another operation reuses the
    // query. The column is asked for by the component's own setting because its name differs
    // between layouts.
    const std::int32_t folder = component_.VarToInt(query_->FieldByName(component_.FolderIdColumn).Value());
    ASSERT_TRUE(component_.RunSQLInsertReport(folder, "Monthly", Binary(kText), false));
    const std::int32_t item = component_.RunSQLGetReportId(folder, "Monthly");
    ASSERT_GT(item, 0);
    ASSERT_TRUE(component_.RunSQLSelectReport(item));
    const std::int32_t size = component_.VarToInt(query_->FieldByName(component_.ItemSizeColumn).Value());
    ASSERT_GT(size, 0);
    // Kept to compare with what comes back after the export, delete and import.
    const std::string stored = component_.LoadReportFromDatabaseByStream(item);
    ASSERT_FALSE(stored.empty());

    component_.ExportDirectory = dir_.Path();
    // Starting at the root takes in Sales as a subfolder. The file name used below joins folder
    // and report with a #, giving Sales#Monthly.vav.
    ASSERT_TRUE(component_.ExportFolderWithSubFolders(0)) << component_.LastExportError;
    // With the report gone, the import has to insert it anew, so the checks below cannot pass on
    // the old row. The id may differ, which is why it is looked up again.
    ASSERT_TRUE(component_.RunSQLDeleteReport(folder, "Monthly"));
    ASSERT_TRUE(component_.ImportReport(dir_.File("Sales#Monthly.vav"), -1));
    const std::int32_t again = component_.RunSQLGetReportId(folder, "Monthly");
    ASSERT_GT(again, 0);
    EXPECT_EQ(component_.LoadReportFromDatabaseByStream(again), stored);
    ASSERT_TRUE(component_.RunSQLSelectReport(again));
    EXPECT_EQ(component_.VarToInt(query_->FieldByName(component_.ItemSizeColumn).Value()), size);

    // Opens both tables by the names of the layout. One folder and one item are expected: the
    // deleted report left no row behind and the import added no second folder.
    rb::TppExplorerDataSets sets(explorer_, *connection_);
    EXPECT_EQ(sets.Folders.RecordCount(), 1);
    EXPECT_EQ(sets.Items.RecordCount(), 1);
}

// Combine gives each engine with each of the indexes 0, 1 and 2 of kLayouts.
INSTANTIATE_TEST_SUITE_P(EnginesAndLayouts, LayoutsTest,
                         ::testing::Combine(::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                                            ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, int>>& info) {
                             // Builds the suffix from engine and layout, so a failure shows both
                             // instead of a running number. The suffixes must differ from each
                             // other, hence layout names may not repeat.
                             return NameOf(std::get<0>(info.param)) + kLayouts[std::get<1>(info.param)].name;
                         });

// Takes only the engine as its parameter. The names in explorer_ stay at their defaults until a
// test changes them, and a fresh fixture for each test undoes such changes.
class NamesTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        db_ = std::make_unique<TestDatabase>(GetParam());
        connection_ = std::make_unique<ado::TADOConnection>(db_->Url());
        query_ = std::make_unique<ado::TADOQuery>(connection_.get());
        component_.SetReportExplorer(&explorer_);
        component_.SetAdoQuery(query_.get());
    }
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<ado::TADOQuery> query_;
    rb::TppReportExplorer explorer_{nullptr};
    TVuzazuz component_{nullptr};
};

// Tables another program made with quoted upper-case names: the plain names do not reach them (on
// PostgreSQL), and init and the other operations agree on that; the quoted names do.
TEST_P(NamesTest, QuotedTablesOfAnotherProgramAreFoundByTheirQuotedNames) {
    const TestTypes types = TypesOf(GetParam());
    const std::string key = types.key;
    // Only the table names are quoted. The columns are plain, so the default column names still
    // fit once the two table names are changed further down.
    connection_->Execute("CREATE TABLE \"RBFOLDER\" (FolderId " + key +
                         ", Name varchar(255), ParentId integer)");
    connection_->Execute("CREATE TABLE \"RBITEM\" (ItemId " + key +
                         ", FolderId integer, Name varchar(255), Size integer, ItemType integer, Modified "
                         "double precision, Deleted double precision, Template " +
                         types.blob + ")");
    connection_->Execute("INSERT INTO \"RBFOLDER\" (Name, ParentId) VALUES ('Shared', 0)");
    // Where a plain name means its lower-case form, the plain names miss the upper-case tables.
    if (connection_->Driver().IdentifierCase() == ado::TIdentifierCase::FoldsLower) {
        // A try block rather than EXPECT_THROW, because the text of the message is checked too.
        // ADD_FAILURE records the failure without leaving the test, so the part with quoted names
        // still runs.
        try {
            rb::RequireExplorerTables(*connection_, explorer_);
            ADD_FAILURE() << "the plain names found the quoted tables";
        } catch (const ado::EDatabaseError& e) {
            const std::string m = e.Message();
            EXPECT_NE(m.find("no table RBFOLDER and no table RBITEM"), std::string::npos) << m;
            EXPECT_NE(m.find("there is a table \"RBFOLDER\""), std::string::npos) << m;
            // Making the tables under the plain names would put empty ones beside these.
            EXPECT_EQ(m.find("vuzazuz init"), std::string::npos) << m;
        }
        // The existence check has to follow the same case rule as the statements; otherwise it
        // would report a table that a select by that name cannot reach.
        EXPECT_FALSE(rb::TableExists(*connection_, "RBFOLDER"));
    }
    explorer_.FolderTableName = "\"RBFOLDER\"";
    explorer_.ItemTableName = "\"RBITEM\"";
    // 0 means that both quoted names were found and no table was made beside them.
    EXPECT_EQ(rb::CreateExplorerTables(*connection_, explorer_), 0);
    EXPECT_NO_THROW(rb::RequireExplorerTables(*connection_, explorer_));
    // Finding the row inserted by hand shows that the component's statements reach these tables as
    // well, not just the schema functions.
    EXPECT_TRUE(component_.RunSQLSelectFolder("Shared", 0));
}

TEST_P(NamesTest, AMissingTableIsNamedWithTheWayToMakeIt) {
    (void)rb::CreateExplorerTables(*connection_, explorer_);
    // Only the item table goes, so the message has to name that one and leave out the folder
    // table, which is still there.
    connection_->Execute("DROP TABLE RBITEM");
    try {
        rb::RequireExplorerTables(*connection_, explorer_);
        FAIL() << "expected an error";
    } catch (const ado::EDatabaseError& e) {
        // Here the hint to run init is wanted, unlike the case above where tables with quoted
        // names already exist.
        EXPECT_EQ(e.Message(), "not an explorer database: it has no table RBITEM; `vuzazuz init` creates it");
    }
}

// Every name setting goes into statement text; one that is no identifier stops the operation before
// its first statement, naming the setting.
TEST_P(NamesTest, ANameThatIsNoIdentifierIsRefusedBeforeAnyStatement) {
    ASSERT_EQ(rb::CreateExplorerTables(*connection_, explorer_), 2);
    // Two folders are the state to preserve: the count of 2 at the end shows that no folder was
    // added under the name Three and that the DELETE inside one of the values did not run.
    ASSERT_TRUE(component_.RunSQLInsertFolder("One", 0));
    ASSERT_TRUE(component_.RunSQLInsertFolder("Two", 0));
    // Points at the setting to spoil, with the setting's name for the failure text and the value
    // to put in.
    struct Case {
        std::string* setting;
        const char* named;
        const char* value;
    };
    // The values try an added condition, a second statement, a comment that cuts off the rest, an
    // alias after a quoted name, and no name.
    const Case cases[] = {
        {&explorer_.ItemFieldNames.FolderId, "ItemFolderIdColumn", "FolderId OR 1=1 OR FolderId"},
        {&explorer_.FolderFieldNames.ParentId, "FolderParentIdColumn", "ParentId; DELETE FROM RBFOLDER"},
        {&explorer_.FolderTableName, "FolderTable", "RBFOLDER WHERE 1=1 --"},
        {&explorer_.ItemTableName, "ItemTable", "\"RBITEM\" x"},
        {&explorer_.ItemFieldNames.Name, "ItemNameColumn", ""},
    };
    for (const Case& c : cases) {
        // Put back after the operations; a value left in place would make the next case fail on
        // the wrong setting.
        const std::string kept = *c.setting;
        *c.setting = c.value;
        // Five values meet four operations, so a bad item column also has to stop a folder
        // operation and the creation of tables.
        for (const auto& operation : std::initializer_list<std::function<void()>>{
                 [&] { (void)component_.RunSQLSelectReports(1); },
                 [&] { (void)component_.RunSQLSelectFolders(0); },
                 [&] { (void)component_.RunSQLInsertFolder("Three", 0); },
                 [&] { (void)rb::CreateExplorerTables(*connection_, explorer_); },
             }) {
            try {
                operation();
                ADD_FAILURE() << "accepted " << c.named << " = " << c.value;
            } catch (const rtl::EArgumentError& e) {
                EXPECT_NE(e.Message().find(c.value), std::string::npos) << e.Message();
            }
        }
        *c.setting = kept;
    }
    try {
        explorer_.ItemFieldNames.FolderId = "FolderId OR 1=1 OR FolderId";
        (void)component_.RunSQLSelectReports(1);
    } catch (const rtl::EArgumentError& e) {
        // The message has to say ItemFolderIdColumn, since folders and items both have a field
        // called FolderId and the bare field name would not tell them apart.
        EXPECT_NE(e.Message().find("ItemFolderIdColumn"), std::string::npos) << e.Message();
    }
    // Back to a valid name, or the select below would be refused as well.
    explorer_.ItemFieldNames.FolderId = "FolderId";
    EXPECT_TRUE(component_.RunSQLSelectFolders(0));
    EXPECT_EQ(query_->RecordCount(), 2);
}

using PeerTablesTest = NamesTest;

// Tables as another explorer declares them: fixed-width names and date-typed columns. Names come
// back without their padding (file names stay short); on SQLite the dates are written as ISO text,
// which other readers read as the same moment, and read back as written.
TEST_P(PeerTablesTest, FixedWidthNamesAndDateColumnsAreWrittenAndReadTheEnginesWay) {
    const TestTypes types = TypesOf(GetParam());
    const std::string key = types.key;
    // PostgreSQL pads a char(60) value with blanks, so Sales is read as 5 letters and 55 blanks
    // unless they are trimmed. SQLite ignores the length and stores the name as given.
    connection_->Execute("CREATE TABLE RBFOLDER (FolderId " + key + ", Name char(60), ParentId integer)");
    connection_->Execute("CREATE TABLE RBITEM (ItemId " + key +
                         ", FolderId integer, Name char(60), Size integer, ItemType integer, Modified " +
                         types.timestamp + ", Deleted " + types.timestamp + ", Template " + types.blob + ")");
    connection_->Execute("INSERT INTO RBFOLDER (Name, ParentId) VALUES ('Sales', 0)");
    TZavaItemInfo info;
    // The id generated for Sales, the first row of a new table.
    info.FolderId = 1;
    info.ItemName = "Monthly";
    info.ItemSize = 10;
    info.ItemType = 1;
    info.Modified = 45123.5;  // 2023-07-16 12:00
    ASSERT_TRUE(component_.RunSQLInsertReport(info, false));
    const std::int32_t item = component_.RunSQLGetReportId(1, "Monthly");
    ASSERT_GT(item, 0);
    // Writes the template after the insert; the date checked below must still be the one given
    // with the insert.
    ASSERT_TRUE(component_.RunSQLUpdateReport(item, Binary(kText)));
    // A query of its own, so that the one the component works with is left alone.
    ado::TADOQuery check(connection_.get());
    check.SQL().Add("SELECT " + StoredDateText(GetParam(), "Modified") + " AS S FROM RBITEM");
    check.Open();
    // The word text in front is expected on SQLite only, where a date column could hold a number
    // just as well.
    EXPECT_EQ(check.FieldByName("S").AsString(),
              SystemOf(GetParam()) == Engine::SQLite ? "text 2023-07-16 12:00:00" : "2023-07-16 12:00:00");
    check.Close();

    TempDir out;
    component_.ExportDirectory = out.Path();
    component_.ShowProgress = false;
    ASSERT_TRUE(component_.ExportFolderWithSubFolders(0)) << component_.LastExportError;
    // Opening the file by this short name fails if the padding of either name got into the file
    // name.
    TDataFile file(out.File("Sales#Monthly.vav"), TDataFileAccess::ReadOnly);
    TZavaItemInfo back;
    ASSERT_TRUE(component_.ReadExchangeData(&file, &back));
    EXPECT_EQ(back.ItemName, "Monthly");
    // The unit is days, so 1e-8 allows for less than a millisecond of rounding on the way through
    // the date column.
    EXPECT_NEAR(back.Modified, 45123.5, 1e-8);
}

// The alias gives its test a suite name of its own, and gtest needs an instantiation for each
// suite name.
INSTANTIATE_TEST_SUITE_P(Engines, PeerTablesTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, NamesTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()), EngineName);

}  // namespace
}  // namespace vuzazuz::testing
