/*
 * Exercises the SQL text helpers on plain strings, with no database connection opened. Marker
 * parsing, the Jet delete rewrite and the matching of parameters to columns are table-driven, so a
 * new case is one more row; the other checks spell out their inputs. ParseSql feeds both the
 * marker tests and the column tests, so a change in how it finds markers can show up in both. The
 * tests share no state and can run in any order.
 */
#include "platform/ado/SqlText.h"

#include "platform/ado/ADOConnection.h"
#include "platform/rtl/Errors.h"

#include <gtest/gtest.h>

namespace ado {
namespace {

// Render passes a zero-based index into Names, so adding one gives $1 for the first name. A
// repeated name gets the same index and therefore the same number.
std::string Numbered(const ParsedSql& parsed) {
    return parsed.Render([](int i) { return "$" + std::to_string(i + 1); });
}

struct MarkerCase {
    const char* sql;
    const char* rendered;
    std::vector<std::string> names;
};

class ParseSqlTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ParseSqlTest, FindsMarkersOutsideLiteralsAndComments) {
    const ParsedSql parsed = ParseSql(GetParam().sql);
    // Comparing the whole rendered text also proves that everything around the markers is left
    // untouched.
    EXPECT_EQ(Numbered(parsed), GetParam().rendered);
    EXPECT_EQ(parsed.Names, GetParam().names);
}

// Names match without regard to case and keep their first spelling: in the UPDATE row :x reuses
// :X, so it renders as $1 and the list stays X, y. A doubled quote does not end a literal, an
// unclosed literal runs to the end of the text, and neither a :: cast nor a colon followed by a
// space starts a marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSqlTest,
    ::testing::Values(
        MarkerCase{" SELECT * FROM RBITEM WHERE ItemId=:ITEMID",
                   " SELECT * FROM RBITEM WHERE ItemId=$1",
                   {"ITEMID"}},
        MarkerCase{
            "UPDATE T SET A=:X WHERE B=:y AND C=:x", "UPDATE T SET A=$1 WHERE B=$2 AND C=$1", {"X", "y"}},
        MarkerCase{"SELECT ':NOTPARAM', \":ALSO\" FROM T WHERE A=:A",
                   "SELECT ':NOTPARAM', \":ALSO\" FROM T WHERE A=$1",
                   {"A"}},
        MarkerCase{"SELECT 'it''s :X' WHERE A=:A", "SELECT 'it''s :X' WHERE A=$1", {"A"}},
        MarkerCase{"SELECT a::int -- :C\nFROM t /* :D */ WHERE b=:B",
                   "SELECT a::int -- :C\nFROM t /* :D */ WHERE b=$1",
                   {"B"}},
        MarkerCase{"SELECT 1 WHERE a = ':unclosed", "SELECT 1 WHERE a = ':unclosed", {}},
        MarkerCase{
            "VALUES (:FOLDERID         , :ITEMNAME)", "VALUES ($1         , $2)", {"FOLDERID", "ITEMNAME"}},
        MarkerCase{"SELECT : FROM t", "SELECT : FROM t", {}},
        MarkerCase{"SELECT `a:b` FROM t WHERE `c``:d`=:C", "SELECT `a:b` FROM t WHERE `c``:d`=$1", {"C"}}));

struct RewriteCase {
    const char* in;
    const char* out;
};

class JetDeleteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(JetDeleteTest, RewritesOnlyTheJetForm) {
    EXPECT_EQ(RewriteJetDelete(GetParam().in), GetParam().out);
}

// The star goes together with the blanks on one side of it, so two blanks on each side leave two.
// DELETE*FROM has none, so one must be inserted to keep the keywords apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, JetDeleteTest,
    ::testing::Values(RewriteCase{" DELETE * FROM RBITEM ", " DELETE FROM RBITEM "},
                      RewriteCase{"delete  *  from T where a=1", "delete  from T where a=1"},
                      RewriteCase{"DELETE FROM T", "DELETE FROM T"},
                      RewriteCase{"SELECT 'DELETE * FROM' FROM T", "SELECT 'DELETE * FROM' FROM T"},
                      RewriteCase{"DELETE*FROM T", "DELETE FROM T"},
                      RewriteCase{"SELECT * FROM T", "SELECT * FROM T"}));

TEST(SelectOneFormTest, ReplacesTheStarOfASingleSelect) {
    // The condition with its ?1 and the ORDER BY survive, so the same parameters still fit the new
    // statement.
    EXPECT_EQ(SelectOneForm(" SELECT * FROM RBITEM WHERE A=?1 ORDER BY B"),
              " SELECT 1 FROM RBITEM WHERE A=?1 ORDER BY B");
    // Only the outer star is replaced; the subquery keeps its own.
    EXPECT_EQ(SelectOneForm("select * from (select * from t) x"), "select 1 from (select * from t) x");
}

TEST(SelectOneFormTest, LeavesOtherStatementsAlone) {
    // An empty string is the answer for a statement that has no such form.
    EXPECT_EQ(SelectOneForm("SELECT A FROM T"), "");
    EXPECT_EQ(SelectOneForm("SELECT DISTINCT * FROM T"), "");
    // Replacing just the first star here could leave the two halves with different column counts.
    EXPECT_EQ(SelectOneForm("SELECT * FROM A UNION SELECT * FROM B"), "");
    EXPECT_EQ(SelectOneForm("SELECT * FROM A; DELETE FROM A"), "");
    EXPECT_EQ(SelectOneForm("PRAGMA table_info(T)"), "");
}

TEST(IdentifierTest, AcceptsOnlyPlainNames) {
    EXPECT_TRUE(IsPlainIdentifier("SLIKA"));
    EXPECT_TRUE(IsPlainIdentifier("_note_2"));
    EXPECT_FALSE(IsPlainIdentifier(""));
    EXPECT_FALSE(IsPlainIdentifier("2x"));
    EXPECT_FALSE(IsPlainIdentifier("A=NULL, ITEMID"));
    // Quoted names are refused here, although SqlIdentifier accepts them.
    EXPECT_FALSE(IsPlainIdentifier("\"Template\""));
    EXPECT_FALSE(IsPlainIdentifier("x;--"));
}

TEST(IdentifierTest, SettingsTakePlainOrQuotedNamesOnly) {
    // Inside double quotes a blank is allowed, but an empty name, a further quote or a line break
    // is not.
    const std::pair<const char*, bool> cases[] = {
        {"RBITEM", true},
        {"rb_item", true},
        {"\"ITEM_ID\"", true},
        {"\"Item Name\"", true},
        {"", false},
        {"\"\"", false},
        {"\"", false},
        {"\"A\"B\"", false},
        {"\"A\" OR 1=1 OR \"B\"", false},
        {"FolderId OR 1=1 OR FolderId", false},
        {"RBITEM; DROP TABLE RBITEM", false},
        {"schema.RBITEM", false},
        {"\"line\nbreak\"", false},
        {"'RBITEM'", false},
    };
    for (const auto& [name, accepted] : cases) {
        if (accepted) {
            // An accepted name comes back unchanged, including its quotes.
            EXPECT_EQ(SqlIdentifier("item table", name), name);
        } else {
            try {
                (void)SqlIdentifier("item table", name);
                // Reached only if nothing was thrown. The failure is non-fatal, so the remaining
                // names are still tried.
                ADD_FAILURE() << "accepted: " << name;
            } catch (const rtl::EArgumentError& e) {
                EXPECT_NE(e.Message().find("item table"), std::string::npos) << e.Message();
                // For the empty name this holds trivially, since find returns 0 for an empty
                // search string.
                EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
            }
        }
    }
    EXPECT_EQ(UnquotedIdentifier("\"ITEM_ID\""), "ITEM_ID");
    EXPECT_EQ(UnquotedIdentifier("ItemId"), "ItemId");
}

struct TargetCase {
    const char* sql;
    const char* table;
    std::vector<std::string> columns;  // by parameter, in the order of their first use
};

class ParameterTargetsTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ParameterTargetsTest, NamesTheColumnEachValueMeets) {
    const ParameterTargets targets = FindParameterTargets(ParseSql(GetParam().sql));
    EXPECT_EQ(targets.Table, GetParam().table);
    EXPECT_EQ(targets.Columns, GetParam().columns);
}

// An empty column means the parameter is not directly compared with or assigned to one, as in
// upper(:X) or BETWEEN. The column may stand on either side of the operator. Names are reported
// without their quotes, and a doubled back-quote becomes a single one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterTargetsTest,
    ::testing::Values(
        TargetCase{" INSERT INTO RBITEM (FolderId,Name,Modified) VALUES (:F , :N, :M) ",
                   "RBITEM",
                   {"FolderId", "Name", "Modified"}},
        TargetCase{
            "INSERT INTO \"RB_ITEM\" (\"MODIFIED\", x) VALUES (:M, upper(:X))", "RB_ITEM", {"MODIFIED", ""}},
        TargetCase{"UPDATE T SET Stamp = :S WHERE Id=:I", "T", {"Stamp", "Id"}},
        TargetCase{"SELECT * FROM T WHERE :S <= Stamp AND Stamp<>:E", "T", {"Stamp", "Stamp"}},
        TargetCase{"SELECT * FROM T WHERE Name = ':S' AND Stamp >= :S -- Other=:S", "T", {"Stamp"}},
        TargetCase{"SELECT * FROM T WHERE Stamp BETWEEN :A AND :B", "T", {"", ""}},
        // Names in back-quotes, as MariaDB quotes a reserved word.
        TargetCase{"INSERT INTO `RB_ITEM` (FolderId,`Size`,Modified,`a``b`) VALUES (:F, :S, :M, :X)",
                   "RB_ITEM",
                   {"FolderId", "Size", "Modified", "a`b"}}));

}  // namespace
}  // namespace ado
