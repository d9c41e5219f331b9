// What the schema look-ups find in tables as other programs make them, on both engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/ExplorerFixture.h"
#include "platform/rbuilder/ExplorerSchema.h"

namespace vuzazuz::testing {
namespace {

using SchemaTest = ExplorerTest;

// A column is unique only where the engine guarantees it: the one key column, or a unique index of
// that column alone and without a condition.
TEST_P(SchemaTest, AUniqueColumnIsTheKeyOrHasAUniqueIndexOfItsOwn) {
    for (const char* sql : {
             "CREATE TABLE U1 (A integer, B integer)",
             "CREATE UNIQUE INDEX U1_A ON U1 (A)",
             "CREATE TABLE U2 (A integer, B integer, PRIMARY KEY (A, B))",
             "CREATE TABLE U3 (A varchar(10))",
             TypesOf(GetParam()).partlyUniqueIndex,
             "CREATE TABLE U4 (A integer)",
             "CREATE INDEX U4_A ON U4 (A)",
             "CREATE TABLE U5 (A integer, B integer)",
             "CREATE UNIQUE INDEX U5_AB ON U5 (A, B)",
             "CREATE TABLE U6 (A varchar(10) PRIMARY KEY, B integer)",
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

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
