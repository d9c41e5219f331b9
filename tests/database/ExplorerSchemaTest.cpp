// What the schema look-ups find in tables as other programs make them, on both engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/ExplorerFixture.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace vuzazuz::testing {
namespace {

using SchemaTest = ExplorerTest;

// A column is unique only where the engine guarantees it: the one key column, or a unique index of
// that column alone and without a condition.
TEST_P(SchemaTest, AUniqueColumnIsTheKeyOrHasAUniqueIndexOfItsOwn) {
    for (const char* sql : {
             "CREATE TABLE U1 (A integer, B integer)",
             "CREATE UNIQUE INDEX U1_A ON U1 (A)",
             "CREATE TABLE U2 (A integer NOT NULL, B integer NOT NULL, PRIMARY KEY (A, B))",
             "CREATE TABLE U3 (A varchar(10))",
             TypesOf(GetParam()).partlyUniqueIndex,
             "CREATE TABLE U4 (A integer)",
             "CREATE INDEX U4_A ON U4 (A)",
             "CREATE TABLE U5 (A integer, B integer)",
             "CREATE UNIQUE INDEX U5_AB ON U5 (A, B)",
             "CREATE TABLE U6 (A varchar(10) NOT NULL PRIMARY KEY, B integer)",
             "CREATE TABLE U7 (A integer UNIQUE, B integer)",
         }) {
        Exec(sql);
    }
    const struct {
        const char* table;
        const char* column;
        bool unique;
    } cases[] = {
        {"RBITEM", "ItemId", true},
        {"RBITEM", "\"ITEMID\"", true},
        {"RBITEM", "FolderId", false},
        {"RBFOLDER", "FolderId", true},
        {"U1", "A", true},
        {"U1", "B", false},
        {"U2", "A", false},
        {"U3", "A", false},
        {"U4", "A", false},
        {"U5", "A", false},
        {"U6", "A", true},
        {"U6", "B", false},
        {"U7", "a", true},
        {"NoSuchTable", "A", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rb::HasUniqueColumn(*connection_, c.table, c.column), c.unique)
            << c.table << "." << c.column;
    }
}

// The folder table takes a unique (parent, name) index where no two of its folders share a name
// under one parent; where some do, they are named and the table is left as it is. Folders without a
// name or a parent are no such pair: the index lets them be.
TEST_P(SchemaTest, FolderNamesBecomeUniqueWhereTheRowsAllowIt) {
    const rb::TppReportExplorer explorer(nullptr);
    const auto folder = [&](std::int32_t id, const rtl::Variant& name, const rtl::Variant& parent) {
        Exec("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (:I, :N, :P)", {id, name, parent});
    };
    folder(4, "Sales", 0);
    folder(9, "Sales", 0);
    folder(2, "Sales", 3);
    folder(7, "X", 3);
    folder(12, "X", 3);
    folder(8, "X", 3);
    folder(20, rtl::Null(), 0);
    folder(21, rtl::Null(), 0);
    folder(22, "Y", rtl::Null());
    folder(23, "Y", rtl::Null());
    rb::ExplorerIndexesMade made = rb::CreateExplorerIndexes(*connection_, explorer);
    EXPECT_EQ(made.added, 0);
    EXPECT_EQ(made.uniqueIndex, "");
    std::vector<std::string> shared;
    for (const rb::SharedFolderName& name : made.sharedNames) {
        shared.push_back(name.Text());
    }
    // Firebird's unique index takes keys alike but for a NULL (a missing parent or name) for one key.
    const bool nullsDiffer = GetParam() != Engine::Firebird;
    std::vector<std::string> expected{"\"Sales\" in folder 0 (ids 4 and 9)",
                                      "\"X\" in folder 3 (ids 7, 8 and 12)"};
    if (!nullsDiffer) {
        expected.insert(expected.begin(),
                        {"\"Y\" in folder 0 (ids 22 and 23)", "\"\" in folder 0 (ids 20 and 21)"});
    }
    EXPECT_EQ(shared, expected);
    folder(30, "Sales", 0);  // the table is as it was

    Exec(nullsDiffer ? "DELETE FROM RBFOLDER WHERE FolderId IN (9, 30, 7, 12)"
                     : "DELETE FROM RBFOLDER WHERE FolderId IN (9, 30, 7, 12, 21, 23)");
    made = rb::CreateExplorerIndexes(*connection_, explorer);
    EXPECT_EQ(made.added, 1);
    EXPECT_EQ(made.uniqueIndex, "RBFOLDER_NAME_KEY");
    EXPECT_TRUE(made.sharedNames.empty());
    EXPECT_THROW(folder(31, "Sales", 0), ado::EDatabaseError);
    folder(32, "Sales", 5);
    made = rb::CreateExplorerIndexes(*connection_, explorer);
    EXPECT_EQ(made.added, 0);
    EXPECT_EQ(made.uniqueIndex, "");
    EXPECT_TRUE(made.sharedNames.empty());
}

// Tables with their keys only: the unique index also serves the look-ups by parent and name.
TEST_P(SchemaTest, TheUniqueIndexServesTheLookUpsByParentAndName) {
    Exec(DropIndexStatement(GetParam(), "RBFOLDER_PARENT", "RBFOLDER"));
    Exec(DropIndexStatement(GetParam(), "RBFOLDER_PARENT_NAME", "RBFOLDER"));
    const rb::TppReportExplorer explorer(nullptr);
    const rb::ExplorerIndexesMade made = rb::CreateExplorerIndexes(*connection_, explorer);
    EXPECT_EQ(made.uniqueIndex, "RBFOLDER_NAME_KEY");
    EXPECT_EQ(made.added, 2);  // the unique one, and the one of the parent's folders in id order
    EXPECT_TRUE(rb::MissingExplorerIndexes(*connection_, explorer).empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
