// The folder statements and the explorer refresh, the same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include "database/ExplorerFixture.h"
#include "platform/rbuilder/Pipeline.h"

namespace vuzazuz::testing {
namespace {

using FolderQueriesTest = ExplorerTest;

TEST_P(FolderQueriesTest, SubfoldersAreWalkedInIdOrder) {
    AddFolder("nine", 1, 9);
    AddFolder("four", 1, 4);
    AddFolder("six", 1, 6);
    AddFolder("other parent", 2, 5);
    EXPECT_EQ(component_->RunSQLSelectFirstFolder(1), 4);
    EXPECT_EQ(component_->RunSQLGetNextSibling(4), 6);
    EXPECT_EQ(component_->RunSQLGetNextSibling(6), 9);
    EXPECT_EQ(component_->RunSQLGetNextSibling(9), -1);
    EXPECT_TRUE(component_->RunSQLSelectFolders(1));
    EXPECT_EQ(adoQ_->RecordCount(), 3);
    EXPECT_EQ(adoQ_->FieldByName(component_->FolderIdColumn).AsInteger(), 4);
    EXPECT_FALSE(component_->RunSQLSelectFolders(9));
    EXPECT_EQ(component_->RunSQLSelectFirstFolder(9), -1);
}

TEST_P(FolderQueriesTest, MissingFoldersAreNoError) {
    EXPECT_FALSE(component_->RunSQLSelectFolder(42));
    EXPECT_EQ(component_->RunSQLGetParentId(42), -10000);
    EXPECT_EQ(component_->RunSQLGetNextSibling(42), -1);
    EXPECT_FALSE(component_->RunSQLSelectFolder("nowhere", 0));
}

TEST_P(FolderQueriesTest, ANullParentReadsAsTheRoot) {
    const std::int32_t orphan = AddFolder("orphan", rtl::Null(), 3);
    AddFolder("root child", 0, 8);
    AddFolder("root child before", 0, 2);
    EXPECT_EQ(component_->RunSQLGetParentId(orphan), 0);
    // Its siblings are looked for among the root's folders, above its own id.
    EXPECT_EQ(component_->RunSQLGetNextSibling(orphan), 8);
}

TEST_P(FolderQueriesTest, ANegativeParentEndsTheSiblingWalk) {
    const std::int32_t binned = AddFolder("binned", -1, 3);
    AddFolder("later", -1, 4);
    EXPECT_EQ(component_->RunSQLGetParentId(binned), -1);
    EXPECT_EQ(component_->RunSQLGetNextSibling(binned), -1);
}

TEST_P(FolderQueriesTest, SelectByIdLeavesTheRowCurrent) {
    const std::int32_t parent = AddFolder("Sales", 0);
    const std::int32_t child = AddFolder("Monthly", parent);
    ASSERT_TRUE(component_->RunSQLSelectFolder(child));
    EXPECT_EQ(adoQ_->FieldByName(component_->FolderNameColumn).AsString(), "Monthly");
    EXPECT_EQ(component_->VarToInt(adoQ_->FieldByName(component_->FolderParentIdColumn).Value()), parent);
}

TEST_P(FolderQueriesTest, InsertedFoldersAreFoundByNameAndParent) {
    const std::string longName(100, 'f');
    ASSERT_TRUE(component_->RunSQLInsertFolder(longName, 0));
    ASSERT_TRUE(component_->RunSQLSelectFolder(longName, 0));
    const std::int32_t id = component_->VarToInt(adoQ_->FieldByName(component_->FolderIdColumn).Value());
    EXPECT_GT(id, 0);
    EXPECT_EQ(adoQ_->FieldByName(component_->FolderNameColumn).AsString(), longName);
    EXPECT_FALSE(component_->RunSQLSelectFolder(longName, 1));
    EXPECT_FALSE(component_->RunSQLSelectFolder(longName.substr(0, 99), 0));

    ASSERT_TRUE(component_->RunSQLInsertFolder("Sub", id));
    ASSERT_TRUE(component_->RunSQLSelectFolder("Sub", id));
    EXPECT_GT(component_->VarToInt(adoQ_->FieldByName(component_->FolderIdColumn).Value()), id);
}

TEST_P(FolderQueriesTest, TwoFoldersOfOneNameAreNoMatch) {
    AddFolder("Twin", 0);
    AddFolder("Twin", 0);
    AddFolder("Twin", 1);
    EXPECT_FALSE(component_->RunSQLSelectFolder("Twin", 0));
    EXPECT_TRUE(component_->RunSQLSelectFolder("Twin", 1));
}

TEST_P(FolderQueriesTest, DeleteAllFoldersEmptiesTheTable) {
    EXPECT_TRUE(component_->RunSQLDeleteAllFolders());
    AddFolder("a", 0);
    AddFolder("b", 0);
    EXPECT_TRUE(component_->RunSQLDeleteAllFolders());
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), 0);
}

TEST_P(FolderQueriesTest, ConfiguredColumnNamesTakeEffectAtTheNextStatement) {
    if (GetParam() == Engine::Firebird) {
        // Firebird renames no table: the folder table is made again with the other columns.
        Exec("DROP TABLE RBFOLDER");
        Exec("CREATE TABLE RBFOLDER (Id integer, Title varchar(50), Parent integer)");
    } else {
        Exec("CREATE TABLE RBFOLDER2 (Id integer, Title varchar(50), Parent integer)");
        Exec("DROP TABLE RBFOLDER");
        Exec("ALTER TABLE RBFOLDER2 RENAME TO RBFOLDER");
    }
    Exec("INSERT INTO RBFOLDER (Id, Title, Parent) VALUES (7, 'x', 0)");
    EXPECT_THROW((void)component_->RunSQLSelectFolder(7), ado::EDatabaseError);
    explorer_->FolderFieldNames = {"Id", "Title", "Parent"};
    EXPECT_TRUE(component_->RunSQLSelectFolder(7));
    EXPECT_EQ(component_->FolderNameColumn, "Title");
    EXPECT_EQ(component_->RunSQLSelectFirstFolder(0), 7);
}

// A query that notes when it is opened, to show the order of the refresh.
class NotingQuery : public ado::TADOQuery {
  public:
    NotingQuery(ado::TADOConnection* connection, std::vector<std::string>& log, std::string name)
        : ado::TADOQuery(connection), log_(log), name_(std::move(name)) {}
    void Open() override {
        log_.push_back(name_);
        ado::TADOQuery::Open();
    }

  private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST_P(FolderQueriesTest, RefreshListsReopensFoldersThenItems) {
    std::vector<std::string> log;
    NotingQuery folders(connection_.get(), log, "folders");
    NotingQuery items(connection_.get(), log, "items");
    folders.SQL().Add("SELECT * FROM RBFOLDER");
    items.SQL().Add("SELECT * FROM RBITEM");
    folders.Open();
    items.Open();
    ado::TDataSource folderSource(&folders);
    ado::TDataSource itemSource(&items);
    explorer_->FolderPipeline.SetDataSource(&folderSource);
    explorer_->ItemPipeline.SetDataSource(&itemSource);
    EXPECT_EQ(folders.RecordCount(), 0);

    AddFolder("new", 0);
    AddItem(1, "new");
    log.clear();
    component_->RefreshLists();
    EXPECT_EQ(log, (std::vector<std::string>{"folders", "items"}));
    EXPECT_EQ(folders.RecordCount(), 1);
    EXPECT_EQ(items.RecordCount(), 1);
}

TEST_P(FolderQueriesTest, TheExplorersOwnDataSetsRefreshToo) {
    rb::TppExplorerDataSets sets(*explorer_, *connection_);
    EXPECT_EQ(explorer_->FolderPipeline.GetDataSource()->DataSet, &sets.Folders);
    EXPECT_EQ(sets.Items.RecordCount(), 0);
    AddItem(1, "new",
            rtl::Variant("object R: TppReport\r\n  Caption = '" + std::string(100000, 'x') + "'\r\nend\r\n"));
    component_->RefreshLists();
    EXPECT_EQ(sets.Items.RecordCount(), 1);
    // The list holds the items' fields and the templates' first bytes, not the templates.
    EXPECT_EQ(sets.Items.FindField("Template"), nullptr);
    EXPECT_EQ(sets.Items.FieldByName(rb::kTemplateHeadColumn).AsString(), "object R");
    EXPECT_EQ(sets.Items.FieldByName("Name").AsString(), "new");
}

TEST_P(FolderQueriesTest, RefreshWithoutPipelinesIsAClearError) {
    EXPECT_THROW(component_->RefreshLists(), rtl::EInvalidOperation);
}

// The item list's template heads, read from tables of every shape a layout may name: each kind of
// value gives what SUBSTR of its first kTemplateHeadLength bytes gives on the engine.
struct HeadTable {
    const char* name;
    const char* table;     // as the setting names it
    const char* id;        // the item id column, as the setting names it
    const char* templ;     // the template column, as the setting names it
    const char* idColumn;  // its declaration
    const char* tail;      // after the column list (SQLite only)
    bool view;             // the setting names a view over the table
};

const HeadTable kHeadTables[] = {
    {"IdIsTheRowid", "HEADS", "ItemId", "Template", "ItemId INTEGER PRIMARY KEY", "", false},
    {"IdIsNotTheRowid", "HEADS", "ItemId", "Template", "ItemId INTEGER NOT NULL UNIQUE", "", false},
    {"WithoutRowid", "HEADS", "ItemId", "Template", "ItemId INTEGER PRIMARY KEY", " WITHOUT ROWID", false},
    {"AView", "HEADS", "ItemId", "Template", "ItemId INTEGER NOT NULL UNIQUE", "", true},
    {"QuotedNames", "\"Head Items\"", "\"Item Id\"", "\"Tmpl 'Data'\"", "\"Item Id\" INTEGER NOT NULL UNIQUE",
     "", false},
    // A column that takes the rowid's other name.
    {"ARowidNamedColumn", "HEADS", "ItemId", "Template", "ItemId INTEGER NOT NULL UNIQUE, _rowid_ INTEGER",
     "", false},
};

struct HeadCase {
    bool text;  // stored as text where the engine's column takes text (SQLite), else as bytes
    rtl::Variant value;
    rtl::Variant sqliteHead;  // what the list shows on SQLite
    rtl::Variant pgHead;      // and on the other engines, where text is stored as bytes
};

rtl::Variant Bytes(std::string bytes) {
    return rtl::Variant::FromBytes(std::move(bytes));
}

const std::string kLong = "object R: TppReport\r\n  Caption = '" + std::string(100000, 'x') + "'\r\nend\r\n";
const std::string kBinary = std::string("TPF0\0\x01\xff\x80", 8) + std::string(70000, '\xfe');

std::vector<HeadCase> HeadCases() {
    return {
        {false, Bytes(kLong), Bytes("object R"), Bytes("object R")},
        {false, Bytes(kBinary), Bytes(kBinary.substr(0, 8)), Bytes(kBinary.substr(0, 8))},
        {false, Bytes("TPF0"), Bytes("TPF0"), Bytes("TPF0")},
        {false, Bytes(std::string("12345678", 8)), Bytes("12345678"), Bytes("12345678")},
        // SQLite's SUBSTR answers NULL for an empty blob.
        {false, Bytes(""), rtl::Null(), Bytes("")},
        {false, rtl::Null(), rtl::Null(), rtl::Null()},
        {true, kLong, "object R", Bytes("object R")},
        {true, "short", "short", Bytes("short")},
        {true, "", "", Bytes("")},
        // Text counts characters: eight of them, of two and three bytes, and a long tail (bytes on
        // PostgreSQL, where it is stored as bytes).
        {true, "\xc3\x84\xc3\x96\xc3\x9c\xe2\x82\xac obj" + std::string(5000, 'y'),
         "\xc3\x84\xc3\x96\xc3\x9c\xe2\x82\xac obj", Bytes("\xc3\x84\xc3\x96\xc3\x9c\xe2\x82")},
        // Text ends at a NUL.
        {true, std::string("ab\0cdefghij", 11), "ab", Bytes(std::string("ab\0cdefg", 8))},
    };
}

TEST_P(FolderQueriesTest, TemplateHeadsAreTheFirstBytesOfEveryKindOfValueInEveryShapeOfTable) {
    const std::vector<HeadCase> cases = HeadCases();
    for (const HeadTable& shape : kHeadTables) {
        SCOPED_TRACE(shape.name);
        if (!Sqlite() && std::string(shape.tail).find("ROWID") != std::string::npos) {
            continue;  // the same as IdIsTheRowid there
        }
        if (GetParam() == Engine::Firebird &&
            std::string(shape.idColumn).find("_rowid_") != std::string::npos) {
            continue;  // no plain name starts with '_' there, and no rowid has that name
        }
        const std::string table = shape.view ? "HEADS_BASE" : shape.table;
        const std::string idColumn = shape.idColumn;
        const std::string templ = shape.templ;
        Exec("CREATE TABLE " + table + " (" + idColumn +
             ", FolderId INTEGER, Name VARCHAR(60), Size INTEGER, " + "ItemType INTEGER, Modified " +
             TypesOf(GetParam()).timestamp + ", Deleted " + TypesOf(GetParam()).timestamp + ", " + templ +
             " " + BlobType() + ")" + (Sqlite() ? shape.tail : ""));
        if (shape.view) {
            Exec(std::string("CREATE VIEW ") + shape.table + " AS SELECT * FROM " + table);
        }
        // Ids run against the order of insertion, so that they are not the rowids.
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const HeadCase& c = cases[k];
            const rtl::Variant value = !Sqlite() && c.text ? Bytes(c.value.AsString()) : c.value;
            Exec("INSERT INTO " + table + " (" + shape.id + ", FolderId, Name, Size, ItemType, " + templ +
                     ") VALUES (:I, 1, :N, 0, 1, :T)",
                 {static_cast<std::int32_t>(100 - k), "case " + std::to_string(k), value});
        }
        explorer_->ItemTableName = shape.table;
        explorer_->ItemFieldNames.ItemId = shape.id;
        explorer_->ItemFieldNames.Template = shape.templ;
        const auto check = [&](ado::TADOConnection& connection) {
            rb::TppExplorerDataSets sets(*explorer_, connection);
            ado::TADOQuery& items = sets.Items;
            ASSERT_EQ(items.RecordCount(), static_cast<int>(cases.size()));
            // The same heads as SUBSTR on the same rows, in the list's order.
            ado::TADOQuery plain(&connection);
            const std::string n = std::to_string(rb::kTemplateHeadLength);
            // Firebird has SUBSTRING only, in the standard's words.
            const std::string substr =
                GetParam() == Engine::Firebird
                    ? "SUBSTRING(" + std::string(shape.templ) + " FROM 1 FOR " + n + ")"
                    : "SUBSTR(" + std::string(shape.templ) + ", 1, " + n + ")";
            plain.SQL().Add("SELECT " + substr + " AS H FROM " + shape.table + " ORDER BY " + shape.id);
            plain.Open();
            for (std::size_t k = cases.size(); k-- > 0;) {
                SCOPED_TRACE("case " + std::to_string(k));
                ASSERT_FALSE(items.Eof());
                EXPECT_EQ(items.FieldByName("Name").AsString(), "case " + std::to_string(k));
                const ado::TField& head = items.FieldByName(rb::kTemplateHeadColumn);
                const rtl::Variant& expected = Sqlite() ? cases[k].sqliteHead : cases[k].pgHead;
                EXPECT_EQ(head.IsNull(), expected.IsNull());
                // SQLite's ODBC driver gives an expression's column the kind of its first value:
                // the other values' bytes come whole, their own kinds not.
                if (!(Sqlite() && IsOdbc(GetParam()))) {
                    EXPECT_EQ(head.Value().VarType(), expected.VarType());
                }
                if (!expected.IsNull()) {
                    EXPECT_EQ(head.AsString(), expected.AsString());
                }
                const ado::TField& today = plain.FieldByName("H");
                EXPECT_EQ(head.IsNull(), today.IsNull());
                EXPECT_EQ(head.Value().VarType(), today.Value().VarType());
                EXPECT_EQ(head.AsString(), today.AsString());
                items.Next();
                plain.Next();
            }
            EXPECT_TRUE(items.Eof());
        };
        check(*connection_);
        {
            ado::TADOConnection readOnly(db_->Url(), ado::TOpenMode::omReadOnly);
            SCOPED_TRACE("read-only");
            check(readOnly);
        }
        if (shape.view) {
            Exec(std::string("DROP VIEW ") + shape.table);
        }
        Exec("DROP TABLE " + table);
    }
}

// A list read part way (its heads read from the templates as it goes) holds up no write of its own
// connection after another connection's, and reads on to the end afterwards.
TEST_P(FolderQueriesTest, AListReadPartWayLetsItsConnectionWriteAfterAnother) {
    for (int k = 0; k < 3; ++k) {
        AddItem(1, "item " + std::to_string(k), rtl::Variant("object R" + std::string(50000, 'x')));
    }
    rb::TppExplorerDataSets sets(*explorer_, *connection_);
    ASSERT_FALSE(sets.Items.Eof());
    EXPECT_EQ(sets.Items.FieldByName(rb::kTemplateHeadColumn).AsString(), "object R");
    sets.Items.Next();
    {
        ado::TADOConnection other(db_->Url(), ado::TOpenMode::omReadWrite);
        ado::TADOQuery insert(&other);
        insert.SQL().Add("INSERT INTO RBITEM (FolderId, Name, Size, ItemType) VALUES (2, 'other', 0, 1)");
        EXPECT_EQ(insert.ExecSQL(), 1);
    }
    connection_->BeginTrans();
    AddItem(3, "mine", rtl::Variant("TPF0"));
    connection_->CommitTrans();
    int heads = 1;
    for (; !sets.Items.Eof(); sets.Items.Next()) {
        const ado::TField& head = sets.Items.FieldByName(rb::kTemplateHeadColumn);
        EXPECT_TRUE(head.IsNull() || head.AsString() == "object R" || head.AsString() == "TPF0");
        ++heads;
    }
    EXPECT_GE(heads, 3);
    EXPECT_EQ(CountItems(), 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, FolderQueriesTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
