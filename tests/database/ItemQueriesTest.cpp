// The item statements and template loads, the same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "database/ExplorerFixture.h"
#include "datafile/DataFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/ObjectStream.h"

namespace vuzazuz::testing {
namespace {

// Lines end in CRLF as the text form writes them; a stored text is compared with this constant
// byte for byte.
const std::string kText =
    "object ppReport1: TppReport\r\n"
    "  PrinterSetup.PaperName = 'A4'\r\n"
    "  Units = utMillimeters\r\n"
    "  object ppHeaderBand1: TppHeaderBand\r\n"
    "    mmHeight = 13229\r\n"
    "  end\r\n"
    "end\r\n";

std::string Binary(const std::string& text) {
    rtl::TStringStream in(text);
    rtl::TStringStream out;
    rtl::ObjectTextToBinary(in, out);
    return out.DataString();
}

// The tests expect TextOf(Binary(kText)) rather than kText for a binary template, so they do not
// depend on the conversion giving back the same layout character for character.
std::string TextOf(const std::string& binary) {
    rtl::TStringStream in(binary);
    rtl::TStringStream out;
    rtl::ObjectBinaryToText(in, out);
    return out.DataString();
}

using ItemQueriesTest = ExplorerTest;

TEST_P(ItemQueriesTest, SelectByIdLeavesTheRowCurrent) {
    const std::int32_t id = AddItem(3, "Monthly");
    EXPECT_TRUE(component_->RunSQLSelectReport(id));
    EXPECT_EQ(adoQ_->FieldByName(component_->ItemNameColumn).AsString(), "Monthly");
    // The field is asked for in lower case on purpose: a field is found by its name whatever the
    // case.
    EXPECT_EQ(component_->VarToInt(adoQ_->FieldByName("folderid").Value()), 3);
    EXPECT_FALSE(component_->RunSQLSelectReport(id + 100));
    EXPECT_EQ(component_->RunSQLSelectReportName(id), "Monthly");
    EXPECT_EQ(component_->RunSQLSelectReportName(id + 100), "");
}

// Only one row in the folder gives a match. "Once" also exists in folder 4, which must not count
// against the one in folder 3, while the two rows called "Twice" are as good as none: the select
// is false and the id look-up gives -10000, the same as for a name that does not exist.
TEST_P(ItemQueriesTest, SelectByNameAndIdLookupNeedExactlyOneRow) {
    const std::int32_t id = AddItem(3, "Once");
    AddItem(3, "Twice");
    AddItem(3, "Twice");
    AddItem(4, "Once");
    EXPECT_TRUE(component_->RunSQLSelectReport(3, "Once"));
    EXPECT_EQ(component_->VarToInt(adoQ_->FieldByName("ItemId").Value()), id);
    EXPECT_EQ(component_->RunSQLGetReportId(3, "Once"), id);
    EXPECT_FALSE(component_->RunSQLSelectReport(3, "Twice"));
    EXPECT_EQ(component_->RunSQLGetReportId(3, "Twice"), -10000);
    EXPECT_FALSE(component_->RunSQLSelectReport(3, "Never"));
    EXPECT_EQ(component_->RunSQLGetReportId(3, "Never"), -10000);
    EXPECT_FALSE(component_->RunSQLSelectReport(3, "once")) << "names compare as the engine compares them";
}

TEST_P(ItemQueriesTest, SelectReportsWalksAFolderInIdOrder) {
    EXPECT_FALSE(component_->RunSQLSelectReports(8));
    // The ids are given out of order, 7, 3 and 5, with 4 in another folder, so neither the order
    // of insertion nor a missing folder condition could give the expected 3, 5, 7.
    AddItem(8, "seven", rtl::Null(), 7);
    AddItem(8, "three", rtl::Null(), 3);
    AddItem(9, "other", rtl::Null(), 4);
    AddItem(8, "five", rtl::Null(), 5);
    ASSERT_TRUE(component_->RunSQLSelectReports(8));
    EXPECT_EQ(adoQ_->RecordCount(), 3);
    std::vector<std::pair<int, std::string>> rows;
    for (; !adoQ_->Eof(); adoQ_->Next()) {
        rows.emplace_back(component_->VarToInt(adoQ_->FieldByName(component_->ItemIdColumn).Value()),
                          adoQ_->FieldByName(component_->ItemNameColumn).AsString());
    }
    EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{3, "three"}, {5, "five"}, {7, "seven"}}));
}

TEST_P(ItemQueriesTest, InsertRecordCutsTheNameAndGuardsWithTheFullName) {
    TZavaItemInfo info;
    info.FolderId = 5;
    info.ItemName = std::string(80, 'n');
    info.ItemSize = 1234;
    info.ItemType = 1;
    info.Modified = 45000.25;
    info.Deleted = 0;
    ASSERT_TRUE(component_->RunSQLInsertReport(info, false));
    EXPECT_EQ(CountItems(), 1);
    EXPECT_EQ(Select("SELECT * FROM RBITEM").FieldByName("Name").AsString(), std::string(75, 'n'));
    // The guard looks for the 80-character name, so it neither finds nor deletes the stored row.
    EXPECT_FALSE(component_->RunSQLSelectReport(5, info.ItemName));
    // Called without replace, this still inserts: the guard finds no 80-character name. The
    // replace after it deletes by the same long name, removes nothing and adds a third row.
    ASSERT_TRUE(component_->RunSQLInsertReport(info, false));
    ASSERT_TRUE(component_->RunSQLInsertReport(info, true));
    EXPECT_EQ(CountItems(), 3);
    EXPECT_FALSE(component_->RunSQLSelectReport(5, std::string(75, 'n')));  // three rows of that name now
}

TEST_P(ItemQueriesTest, InsertRecordReplacesOrRefusesAnExistingItem) {
    TZavaItemInfo info;
    info.FolderId = 5;
    info.ItemName = "Sales";
    info.ItemSize = 10;
    info.ItemType = 1;
    const std::int32_t old = AddItem(5, "Sales");
    EXPECT_FALSE(component_->RunSQLInsertReport(info, false)) << "exactly one exists: nothing is inserted";
    EXPECT_EQ(CountItems(), 1);
    ASSERT_TRUE(component_->RunSQLInsertReport(info, true));
    EXPECT_EQ(CountItems(), 1);
    // A replace is a delete and an insert, not an update, so the item comes back under a new id.
    // Code that keeps an item's id across a replace holds a stale one.
    EXPECT_NE(component_->RunSQLGetReportId(5, "Sales"), old);
    // The id look-up has left its row current in adoQ_, so the size can be read without another
    // select.
    EXPECT_EQ(adoQ_->FieldByName("Size").AsInteger(), 10);

    // Two of a name: the existence check is false, so a third row goes in; a replace removes both first.
    AddItem(5, "Sales");
    ASSERT_TRUE(component_->RunSQLInsertReport(info, false));
    EXPECT_EQ(CountItems("Name='Sales'"), 3);
    ASSERT_TRUE(component_->RunSQLInsertReport(info, true));
    EXPECT_EQ(CountItems("Name='Sales'"), 1);
}

TEST_P(ItemQueriesTest, InsertRecordPassesDatesAsFifteenDigitDoubles) {
    struct Case {
        double given;
        double stored;
    };
    // Fifteen significant digits leave ten after the point when five stand before it:
    // 45123.123456789012 is stored as 45123.1234567890.
    const double longer = 45123.123456789012;  // 17 significant digits
    const Case cases[] = {{45123.5, 45123.5}, {0, 0}, {longer, 45123.1234567890}, {-1.25, -1.25}};
    // Neighbouring doubles of this size lie about 7e-12 apart and the two literals differ by
    // 1.2e-11, so they are different values. Were they one, the case would pass without any
    // rounding.
    ASSERT_NE(longer, 45123.1234567890);
    int n = 0;
    for (const Case& c : cases) {
        TZavaItemInfo info;
        info.FolderId = 1;
        // Each case gets a name of its own, d0 to d3, so that no insert replaces an earlier row
        // and the select below finds just one.
        info.ItemName = "d" + std::to_string(n++);
        info.Modified = c.given;
        info.Deleted = c.given;
        ASSERT_TRUE(component_->RunSQLInsertReport(info, true));
        ado::TADOQuery& row = Select("SELECT * FROM RBITEM WHERE Name=:N", {info.ItemName});
        EXPECT_EQ(row.FieldByName("Modified").Value().AsDouble(), c.stored) << c.given;
        EXPECT_EQ(row.FieldByName("Deleted").Value().AsDouble(), c.stored) << c.given;
        // The insert from a record has no template to write and leaves the column NULL.
        EXPECT_TRUE(row.FieldByName("Template").IsNull());
    }
}

// This overload takes a template instead of a record. It sets the type to 1 and the size to the
// template's length in bytes, and leaves both dates NULL, where the insert from a record writes
// them.
TEST_P(ItemQueriesTest, InsertWithTemplateWritesTypeOneSizeAndTemplate) {
    const std::string binary = Binary(kText);
    ASSERT_TRUE(component_->RunSQLInsertReport(2, std::string(80, 'x'), binary, false));
    ado::TADOQuery& row = Select("SELECT * FROM RBITEM");
    EXPECT_EQ(row.FieldByName("Name").AsString(), std::string(75, 'x'));
    EXPECT_EQ(row.FieldByName("ItemType").AsInteger(), 1);
    EXPECT_EQ(row.FieldByName("Size").AsInteger(), static_cast<int>(binary.size()));
    EXPECT_EQ(row.FieldByName("Template").AsString(), binary);
    EXPECT_TRUE(row.FieldByName("Modified").IsNull());
    EXPECT_TRUE(row.FieldByName("Deleted").IsNull());
    EXPECT_TRUE(component_->RunSQLSelectReport(2, std::string(75, 'x')));
    // The name is now as long as the stored one, so the guard does find the row: without replace
    // nothing is written, and with it the text takes the place of the binary. The template goes in
    // as given, in either form.
    EXPECT_FALSE(component_->RunSQLInsertReport(2, std::string(75, 'x'), kText, false));
    EXPECT_TRUE(component_->RunSQLInsertReport(2, std::string(75, 'x'), kText, true));
    EXPECT_EQ(Select("SELECT * FROM RBITEM").FieldByName("Template").AsString(), kText);
}

TEST_P(ItemQueriesTest, NamesAreCutByCharactersNotInsideOne) {
    // 74 letters and then a two-byte character: the cut keeps it whole.
    const std::string name = std::string(74, 'a') + "\xC5\xA1" + "bcd";
    // The name has 78 characters and is cut to 75: 74 letters and the two-byte one, 76 bytes in
    // all. A cut at 75 bytes would leave half a character at the end.
    ASSERT_TRUE(component_->RunSQLInsertReport(2, name, kText, false));
    EXPECT_EQ(Select("SELECT * FROM RBITEM").FieldByName("Name").AsString(),
              std::string(74, 'a') + "\xC5\xA1");
}

TEST_P(ItemQueriesTest, UpdateReportNeedsExactlyOneRow) {
    const std::int32_t id = AddItem(4, "R", kText);
    // The updates use the column names read at the last refresh and do not refresh them, so the
    // names have to be loaded before the first update.
    component_->Initialize();
    EXPECT_TRUE(component_->RunSQLUpdateReport(id, "new"));
    EXPECT_EQ(Select("SELECT * FROM RBITEM").FieldByName("Template").AsString(), "new");
    EXPECT_FALSE(component_->RunSQLUpdateReport(id + 1, "none"));
    EXPECT_TRUE(component_->RunSQLUpdateReport(4, "R", "by name"));
    EXPECT_EQ(Select("SELECT * FROM RBITEM").FieldByName("Template").AsString(), "by name");
    AddItem(4, "R");
    // The result tells whether exactly one row was affected, so false does not mean that nothing
    // matched: here both rows did.
    EXPECT_FALSE(component_->RunSQLUpdateReport(4, "R", "both")) << "two rows affected";
    EXPECT_EQ(CountItems(), 2);
}

TEST_P(ItemQueriesTest, UpdateReportUsesTheColumnNamesOfTheLastRefresh) {
    const std::int32_t id = AddItem(4, "R", kText);
    component_->Initialize();
    // The setting changes after Initialize has read it. The update goes on with the old name and
    // works; the select reads the settings again and sends the engine a column that does not
    // exist.
    explorer_->ItemFieldNames.ItemId = "NoSuchColumn";
    EXPECT_TRUE(component_->RunSQLUpdateReport(id, "kept names"));                // no refresh: ItemId still
    EXPECT_THROW((void)component_->RunSQLSelectReport(id), ado::EDatabaseError);  // refreshes: fails
}

TEST_P(ItemQueriesTest, UpdateBlobWritesAnyBlobColumnByTheLiteralKey) {
    // The table has no such column by default; each test that needs one adds it with the engine's
    // own blob type.
    Exec(std::string("ALTER TABLE RBITEM ADD NAPOMENA ") + BlobType());
    const std::int32_t id = AddItem(4, "R");
    EXPECT_TRUE(component_->RunSQLUpdateBlob(id, "NAPOMENA", "a note", ado::TFieldType::ftBlob));
    EXPECT_EQ(component_->LoadNapomenaFromDatabaseByStream(id), "a note");
    EXPECT_FALSE(component_->RunSQLUpdateBlob(id + 1, "NAPOMENA", "x", ado::TFieldType::ftBlob));
    // SLIKA is a well-formed name, so it passes the check on names and reaches the engine, which
    // knows no such column. That is why the error here is the engine's and not an EArgumentError.
    EXPECT_THROW((void)component_->RunSQLUpdateBlob(id, "SLIKA", "x", ado::TFieldType::ftBlob),
                 ado::EDatabaseError);
}

// The column's name becomes part of the statement's text, since a parameter can stand only for a
// value. The names tried are a second assignment, a second statement, an unclosed quote, a quote
// in the middle, an empty name and one that begins with a digit. Each must be refused with
// EArgumentError, before the engine sees it.
TEST_P(ItemQueriesTest, UpdateBlobTakesOnlyAPlainColumnName) {
    const std::int32_t id = AddItem(4, "R", kText);
    for (const char* column :
         {"Template=NULL, Name", "Template; DROP TABLE RBITEM", "\"Template", "\"Tem\"plate\"", "", "1x"}) {
        EXPECT_THROW((void)component_->RunSQLUpdateBlob(id, column, "x", ado::TFieldType::ftBlob),
                     rtl::EArgumentError)
            << column;
    }
    // The last look at the row confirms that none of the attempts changed the template.
    EXPECT_EQ(Select("SELECT * FROM RBITEM").FieldByName("Template").AsString(), kText);
}

TEST_P(ItemQueriesTest, DeletesAcceptAnyCount) {
    // Unlike the updates, a delete reports success for no rows and for several, so true does not
    // say that anything was removed.
    EXPECT_TRUE(component_->RunSQLDeleteReport(1, "missing"));
    AddItem(1, "dup");
    AddItem(1, "dup");
    AddItem(2, "dup");
    EXPECT_TRUE(component_->RunSQLDeleteReport(1, "dup"));
    // The item of the same name in folder 2 is what remains: the delete is bound to the folder as
    // well as the name.
    EXPECT_EQ(CountItems(), 1);
    EXPECT_TRUE(component_->RunSQLDeleteAllReports());
    EXPECT_EQ(CountItems(), 0);
    EXPECT_TRUE(component_->RunSQLDeleteAllReports());
}

TEST_P(ItemQueriesTest, RecycleBinIdNeedsExactlyOneBinnedItem) {
    AddItem(3, "live");
    EXPECT_EQ(component_->RunSQLSelectRecycleBinId(), -10000);
    // A negative folder id marks an item as binned, and the look-up answers that folder id, -7,
    // not the item's. A second binned item makes the answer -10000 again, even though both lie in
    // the same folder.
    AddItem(-7, "binned");
    EXPECT_EQ(component_->RunSQLSelectRecycleBinId(), -7);
    AddItem(-7, "binned too");
    EXPECT_EQ(component_->RunSQLSelectRecycleBinId(), -10000);
}

TEST_P(ItemQueriesTest, TemplateLoadsGiveTheTextForm) {
    const std::int32_t text = AddItem(1, "text", kText);
    const std::int32_t binary = AddItem(1, "binary", Binary(kText));
    // A template stored as text comes back unchanged; one stored as binary is converted. A row
    // that does not exist gives an empty string, not an error.
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(text), kText);
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(binary), TextOf(Binary(kText)));
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(binary + 100), "");
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(1, "binary"), TextOf(Binary(kText)));
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(1, "nothing"), "");
    // The column is named in lower case and is still taken for the template, so its value is
    // converted.
    EXPECT_EQ(component_->LoadBlobFromDatabaseByStream(binary, "template"), TextOf(Binary(kText)));
    // The raw value stays in its form.
    EXPECT_EQ(component_->LoadReportFromDatabase(binary).substr(0, 4), "TPF0");
    EXPECT_EQ(component_->LoadReportFromDatabase(binary), Binary(kText));
    // Any other column is given as it is: the item's name is no template, and converting it would
    // fail.
    EXPECT_EQ(component_->LoadBlobFromDatabaseByStream(binary, "Name"), "binary");
}

TEST_P(ItemQueriesTest, ARealBinaryTemplateLoadsAsText) {
    const std::string path =
        std::string(VUZAZUZ_CORPUS_DIR) + "/binary/NetVaIT__delphi-standard__CFDIInterva.rtm";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The file has to begin with the signature of the binary form; otherwise the load could return
    // it without the conversion this test is about.
    ASSERT_EQ(bytes.str().substr(0, 4), "TPF0");
    const std::int32_t id = AddItem(1, "real", bytes.str());
    const std::string text = component_->LoadReportFromDatabaseByStream(id);
    EXPECT_EQ(text.substr(0, 7), "object ");
    EXPECT_EQ(text, TextOf(bytes.str()));
}

TEST_P(ItemQueriesTest, ATemplateInNeitherFormFailsToLoad) {
    const std::int32_t empty = AddItem(1, "null");
    const std::int32_t junk = AddItem(1, "junk", "not a template");
    // A NULL template is an error for the load that converts, whereas a missing row gives an empty
    // string. The raw load makes no such difference: it reads the NULL as an empty string and
    // hands the junk back as stored.
    EXPECT_THROW((void)component_->LoadReportFromDatabaseByStream(empty), rtl::Exception);
    EXPECT_THROW((void)component_->LoadReportFromDatabaseByStream(junk), rtl::Exception);
    EXPECT_EQ(component_->LoadReportFromDatabase(empty), "");
    EXPECT_EQ(component_->LoadReportFromDatabase(junk), "not a template");
}

// Where the statements name the template column TEMPLATE, they mean the explorer's template column:
// loads by id and by name, the updates and the insert of an import all reach it.
TEST_P(ItemQueriesTest, EveryStatementReachesTheConfiguredTemplateColumn) {
    Exec(std::string("ALTER TABLE RBITEM ADD Layout ") + BlobType());
    const std::int32_t id = AddItem(1, "r", kText);
    const std::string other = "object Other: TppReport\r\nend\r\n";
    // There is no WHERE because the table has one row. The two columns now hold different
    // templates, so each load shows which of them it read.
    Exec("UPDATE RBITEM SET Layout=:L", {rtl::Variant::FromBytes(other)});
    explorer_->ItemFieldNames.Template = "Layout";
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(1, "r"), other);
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(id), other);
    // "TEMPLATE" is not taken as a literal column name here: it stands for the configured column,
    // Layout, although the table still has a column called Template.
    EXPECT_EQ(component_->LoadBlobFromDatabaseByStream(id, "TEMPLATE"), other);
    EXPECT_EQ(component_->LoadReportFromDatabase(id), other);
    const std::string third = "object Third: TppReport\r\nend\r\n";
    // This has to follow the loads: they have picked up the changed setting, while the update
    // itself does not refresh the names and would otherwise still write to the old column.
    ASSERT_TRUE(component_->RunSQLUpdateReport(id, third));
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(id), third);
    EXPECT_EQ(Select("SELECT Template FROM RBITEM").Fields(0).AsString(), kText)
        << "the old column is left alone";
}

TEST_P(ItemQueriesTest, PictureLoadsAppendAtTheStreamPosition) {
    Exec(std::string("ALTER TABLE RBITEM ADD SLIKA ") + BlobType());
    const std::int32_t none = AddItem(1, "no picture");
    const std::int32_t empty = AddItem(1, "empty picture");
    const std::int32_t full = AddItem(1, "picture");
    // An empty blob is not NULL to the engine, but the load treats both as no picture.
    Exec("UPDATE RBITEM SET SLIKA=:S WHERE ItemId=:I", {rtl::Variant::FromBytes(""), empty});
    std::string picture(100, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // The bytes run from 255 down to 156, all above the ASCII range, so a load that passed the
        // picture through a text conversion would change them.
        picture[i] = static_cast<char>(255 - i);
    }
    Exec("UPDATE RBITEM SET SLIKA=:S WHERE ItemId=:I", {rtl::Variant::FromBytes(picture), full});

    rtl::TMemoryStream stream;
    stream.WriteString("0123456789");
    EXPECT_FALSE(component_->LoadPictureFromDatabaseByStream(none, stream));
    EXPECT_FALSE(component_->LoadPictureFromDatabaseByStream(empty, stream));
    EXPECT_FALSE(component_->LoadPictureFromDatabaseByStream(full + 1, stream));
    // A load that finds no picture must leave the stream as it was, both size and position,
    // because the caller's earlier content is still in it.
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Position(), 10);

    ASSERT_TRUE(component_->LoadPictureFromDatabaseByStream(full, stream));
    // The position stood at the end, so the 100 bytes follow the 10 already there.
    EXPECT_EQ(stream.Size(), 110);
    EXPECT_EQ(stream.Position(), 110);
    EXPECT_EQ(stream.View().substr(10), picture);

    rtl::TMemoryStream rewound;
    rewound.WriteString("0123456789");
    // From position 0 the picture overwrites the old ten bytes instead of following them, which
    // gives 100 and not 110. A caller who wants to append must leave the position at the end.
    rewound.SetPosition(0);
    ASSERT_TRUE(component_->LoadPictureFromDatabaseByStream(full, rewound));
    EXPECT_EQ(rewound.Size(), 100);
    EXPECT_EQ(rewound.View(), picture);
}

TEST_P(ItemQueriesTest, MissingColumnsAreTheEnginesError) {
    const std::int32_t id = AddItem(1, "r", kText);
    // A column missing from the table raises the engine's error; it is not reported as an empty
    // note or as a missing picture.
    EXPECT_THROW((void)component_->LoadNapomenaFromDatabaseByStream(id), ado::EDatabaseError);
    rtl::TMemoryStream stream;
    EXPECT_THROW((void)component_->LoadPictureFromDatabaseByStream(id, stream), ado::EDatabaseError);
    explorer_->ItemFieldNames.Name = "Title";
    try {
        (void)component_->RunSQLSelectReport(1, "r");
        FAIL() << "expected an error";
    } catch (const ado::EDatabaseError& e) {
        // Engines may give the name back in another case, so the message is put into upper case
        // before the search.
        EXPECT_NE(rtl::UpperCase(e.Message()).find("TITLE"), std::string::npos) << e.Message();
    }
}

TEST_P(ItemQueriesTest, TimestampDateColumnsWorkThroughTheDriver) {
    // The table is made again with timestamp columns, so that the dates, which are passed as
    // doubles, have to be converted on the way in and come back as dates.
    Exec("DROP TABLE RBITEM");
    const TestTypes types = TypesOf(GetParam());
    Exec(std::string("CREATE TABLE RBITEM (ItemId ") + types.key +
         ", FolderId integer, Name varchar(255), Size integer, ItemType integer, Modified " +
         types.timestamp + ", Deleted " + types.timestamp + ", Template " + BlobType() + ")");
    TZavaItemInfo info;
    info.FolderId = 1;
    info.ItemName = "stamped";
    info.Modified = 45123.75;  // 2023-07-16 18:00
    info.Deleted = 45124.0;
    ASSERT_TRUE(component_->RunSQLInsertReport(info, true));
    ASSERT_TRUE(component_->RunSQLSelectReport(1, "stamped"));
    const rtl::Variant modified = adoQ_->FieldByName("Modified").Value();
    EXPECT_EQ(modified.VarType(), rtl::TVarType::varDate);
    // 1e-8 of a day is just under a millisecond. The value has been through a timestamp and back,
    // so exact equality is not asked for as it is with the plain number columns.
    EXPECT_NEAR(modified.AsDouble(), 45123.75, 1e-8);
    EXPECT_NEAR(adoQ_->FieldByName("Deleted").Value().AsDouble(), 45124.0, 1e-8);
}

// Without this the TEST_P bodies would not run at all; with it each one runs once for every engine
// in the list.
INSTANTIATE_TEST_SUITE_P(Engines, ItemQueriesTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

}  // namespace
}  // namespace vuzazuz::testing
