#include <gtest/gtest.h>

#include <filesystem>

#include "datafile/DataFile.h"
#include "datafile/DefaultKey.h"
#include "datafile/ExchangeRecord.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

// The explorer's default column names, the names a record falls back to.
const TExchangeColumns kDefaultColumns{"Deleted",  "FolderId", "ItemId", "ItemType",
                                       "Modified", "Name",     "Size",   "Template"};

class ExchangeRecordTest : public ::testing::Test {
  protected:
    // The record of the default key, with the given columns in force.
    static TExchangeRecord Record(const TExchangeColumns& columns = kDefaultColumns,
                                  std::string key = std::string(kDefaultKey)) {
        return {std::move(key), columns, kDefaultColumns};
    }

    static TZavaItemInfo Sample() {
        TZavaItemInfo info;
        info.Deleted = 0;
        info.FolderId = 12;
        info.ItemId = 345;
        info.Modified = 46000.5;
        info.ItemName = "Monthly Summary";
        info.ItemSize = 999;
        info.ItemType = 1;
        info.Template = "object ppReport1: TppReport\nend";
        return info;
    }

    testing::TempDir dir;
    TExchangeRecord record = Record();
};

TEST_F(ExchangeRecordTest, SavedRecordReadsBackWithCrLfLines) {
    TZavaItemInfo info = Sample();
    {
        TDataFile file(dir.File("r.vav"));
        ASSERT_TRUE(record.Write(file, info));
    }
    TDataFile file(dir.File("r.vav"));
    file.Password = "something else";  // the record's key is set before reading
    TZavaItemInfo back;
    ASSERT_TRUE(record.Read(file, back));
    EXPECT_EQ(back.Deleted, info.Deleted);
    EXPECT_EQ(back.FolderId, 12);
    EXPECT_EQ(back.ItemId, 345);
    EXPECT_EQ(back.Modified, 46000.5);
    EXPECT_EQ(back.ItemName, "Monthly Summary");
    EXPECT_EQ(back.ItemSize, 999);
    EXPECT_EQ(back.ItemType, 1);
    EXPECT_EQ(back.Template, "object ppReport1: TppReport\r\nend\r\n");
}

TEST_F(ExchangeRecordTest, LayoutIsEightRecordsInOrderEvenWhenWrittenTwice) {
    TZavaItemInfo info = Sample();
    TDataFile file(dir.File("r.vav"));
    ASSERT_TRUE(record.Write(file, info));
    ASSERT_TRUE(record.Write(file, info));
    EXPECT_EQ(file.GetSectionCount(), 8);
    rtl::TStringList small;
    file.GetValueNames("SmallReportData", small);
    EXPECT_EQ(small.Lines(), (std::vector<std::string>{"Deleted", "FolderId", "ItemId", "Modified", "Name",
                                                       "Size", "ItemType"}));
    rtl::TStringList big;
    file.GetValueNames("BigReportData", big);
    EXPECT_EQ(big.Lines(), (std::vector<std::string>{"Template"}));
    IDataHeader h;
    ASSERT_TRUE(file.FindIdent("SmallReportData", "Name", h));
    EXPECT_EQ(h.DataSize, 16);
}

TEST_F(ExchangeRecordTest, EmptyTemplateIsAnEmptyPayloadAndStillReads) {
    TZavaItemInfo info = Sample();
    info.Template.clear();
    TDataFile file(dir.File("r.vav"));
    ASSERT_TRUE(record.Write(file, info));
    IDataHeader h;
    ASSERT_TRUE(file.FindIdent("BigReportData", "Template", h));
    EXPECT_EQ(h.DataSize, 0);
    TZavaItemInfo back;
    back.Template = "old";
    EXPECT_TRUE(record.ReadBig(file, back));
    EXPECT_EQ(back.Template, "");
}

TEST_F(ExchangeRecordTest, MissingValuesReadAsDefaultsAndMissingNameIsNoRecord) {
    TDataFile file(dir.File("r.vav"));
    file.Password = std::string(kDefaultKey);
    file.WriteInteger("SmallReportData", "ItemId", 5);
    file.WriteString("BigReportData", "Template", "x");
    TZavaItemInfo back;
    EXPECT_FALSE(record.Read(file, back));
    EXPECT_EQ(back.ItemId, 5);
    EXPECT_EQ(back.ItemType, 1);
    EXPECT_EQ(back.FolderId, 0);
    EXPECT_EQ(back.Template, "");  // not read after the small half answered false
    // A record whose name was set before counts as read even from a file without the section.
    TDataFile empty(dir.File("empty.vav"));
    TZavaItemInfo named;
    named.ItemName = "kept";
    EXPECT_TRUE(record.ReadSmall(empty, named));
    EXPECT_FALSE(record.ReadBig(empty, named));
}

TEST_F(ExchangeRecordTest, TheRecordsKeyAndColumnNamesNameWhatItWrites) {
    TZavaItemInfo info = Sample();
    TExchangeColumns renamed = kDefaultColumns;
    renamed.Name = "ReportName";
    TDataFile file(dir.File("plain.vav"));
    ASSERT_TRUE(Record(renamed, "").Write(file, info));
    TDataFile raw(dir.File("plain.vav"));
    raw.Password = "";
    EXPECT_EQ(raw.ReadString("SmallReportData", "ReportName", ""), "Monthly Summary");
    EXPECT_FALSE(raw.ValueExists("SmallReportData", "Name"));
}

// The item-table column names of the explorer layouts users have.
struct Layout {
    const char* name;
    TExchangeColumns columns;
};

const Layout kLayouts[] = {
    {"default", kDefaultColumns},
    {"snake case",
     {"deleted", "folder_id", "item_id", "item_type", "modified", "item_name", "item_size", "template"}},
    {"spelt out",
     {"Deleted", "FolderId", "ItemId", "ItemType", "Modified", "ItemName", "ItemSize", "Template"}},
};

// A report moved between databases whose columns are named differently arrives whole: the file
// keeps the writer's names, and the reader finds every value under its own name, the default name
// or its place in the layout.
TEST_F(ExchangeRecordTest, EveryLayoutReadsAFileOfEveryOtherLayout) {
    TZavaItemInfo info = Sample();
    info.Deleted = 45291.25;
    info.ItemSize = 200;
    info.ItemType = 2;
    for (const Layout& writer : kLayouts) {
        for (const Layout& reader : kLayouts) {
            SCOPED_TRACE(std::string(writer.name) + " -> " + reader.name);
            const std::string path = dir.File(std::string(writer.name) + "-" + reader.name + ".vav");
            {
                TDataFile file(path);
                ASSERT_TRUE(Record(writer.columns).Write(file, info));
                rtl::TStringList names;
                file.GetValueNames("SmallReportData", names);
                EXPECT_EQ(names[4], writer.columns.Name);  // written under the writer's names
            }
            TDataFile file(path);
            TZavaItemInfo back;
            ASSERT_TRUE(Record(reader.columns).Read(file, back));
            EXPECT_EQ(back.Deleted, 45291.25);
            EXPECT_EQ(back.FolderId, 12);
            EXPECT_EQ(back.ItemId, 345);
            EXPECT_EQ(back.Modified, 46000.5);
            EXPECT_EQ(back.ItemName, "Monthly Summary");
            EXPECT_EQ(back.ItemSize, 200);
            EXPECT_EQ(back.ItemType, 2);
            EXPECT_EQ(back.Template, "object ppReport1: TppReport\r\nend\r\n");
        }
    }
}

// Places are trusted only in a section of the layout's shape; elsewhere a value that no name finds
// takes its default rather than whatever happens to stand at its place.
TEST_F(ExchangeRecordTest, PlacesAreReadOnlyInASectionOfTheLayoutsShape) {
    struct Value {
        std::string name;
        std::string payload;
    };
    const auto integer = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const auto date = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const std::vector<Value> snake = {
        {"deleted", date(1.5)},    {"folder_id", integer(12)},           {"item_id", integer(345)},
        {"modified", date(2.5)},   {"item_name", std::string("R\0", 2)}, {"item_size", integer(200)},
        {"item_type", integer(2)},
    };
    struct Case {
        const char* what;
        std::vector<Value> values;
        bool byPlace;
        std::string renamed = {};  // the last value's name, changed in the file's bytes
    };
    std::vector<Value> eight = snake;
    eight.push_back({"note", integer(7)});
    std::vector<Value> six = snake;
    six.pop_back();
    std::vector<Value> wideId = snake;
    wideId[2].payload = date(345);
    std::vector<Value> sizeOutOfPlace = snake;
    std::swap(sizeOutOfPlace[5], sizeOutOfPlace[6]);
    sizeOutOfPlace[6].name = "Size";  // found under its default name, one place too far
    const Case cases[] = {
        {"the layout's shape", snake, true},
        {"an eighth value", eight, false},
        {"six values", six, false},
        {"an id of eight bytes", wideId, false},
        {"one name twice", snake, false, "item_size"},
        {"a value found by name at another place", sizeOutOfPlace, false},
    };
    record = Record(kDefaultColumns, "");  // headers stand in the file as written, to rename one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File(std::string(c.what) + ".vav");
        {
            TDataFile file(path);
            file.Password = "";
            for (const Value& v : c.values) {
                (void)file.WriteData("SmallReportData", v.name, v.payload.data(),
                                     static_cast<std::int64_t>(v.payload.size()));
            }
            file.WriteString("BigReportData", "template", "x");
        }
        if (!c.renamed.empty()) {
            std::string bytes = testing::ReadBytes(path);
            const std::string& last = c.values.back().name;
            ASSERT_EQ(last.size(), c.renamed.size());
            bytes.replace(bytes.find(last), last.size(), c.renamed);
            testing::WriteBytes(path, bytes);
        }
        TDataFile file(path);
        TZavaItemInfo back;
        EXPECT_EQ(record.ReadSmall(file, back), c.byPlace);
        EXPECT_EQ(back.ItemName, c.byPlace ? "R" : "");
        EXPECT_EQ(back.FolderId, c.byPlace ? 12 : 0);
        EXPECT_EQ(back.ItemId, c.byPlace ? 345 : 0);
        EXPECT_EQ(back.ItemType, c.byPlace ? 2 : 1);
        // Found by their default names (letter case aside) whatever the shape.
        EXPECT_EQ(back.Deleted, 1.5);
        EXPECT_EQ(back.Modified, 2.5);
    }
}

// The template too: under the name in force, the default name, or as the section's only value.
TEST_F(ExchangeRecordTest, TemplateOfAnotherColumnNameIsTheSectionsOnlyValue) {
    TDataFile file(dir.File("t.vav"));
    file.Password = std::string(kDefaultKey);
    file.WriteString("SmallReportData", "Name", "R");
    file.WriteString("BigReportData", "report_blob", "object A: TB\nend");
    TZavaItemInfo back;
    ASSERT_TRUE(record.Read(file, back));
    EXPECT_EQ(back.Template, "object A: TB\r\nend\r\n");
    file.WriteString("BigReportData", "notes", "n");
    back.Template = "old";
    EXPECT_TRUE(record.ReadBig(file, back));
    EXPECT_EQ(back.Template, "");  // two values: neither is taken for the template
}

}  // namespace
}  // namespace vuzazuz
