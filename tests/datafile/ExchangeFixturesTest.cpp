// Exchange files with known bytes (tests/fixtures/exchange/, built by make_fixtures.py from the
// file layout alone): each reads back field by field, and writing the same record gives the same
// bytes. A fault that the writer and the reader share, such as a key that slips, fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/DefaultKey.h"
#include "datafile/ExchangeRecord.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

std::string Fixture(const std::string& name) {
    return std::string(VUZAZUZ_SOURCE_DIR) + "/tests/fixtures/exchange/" + name;
}

const std::string kSmallTemplate = "object ppReport1: TppReport\n  Caption = 'Monthly'\nend";
const TExchangeColumns kDefaultColumns{"Deleted",  "FolderId", "ItemId", "ItemType",
                                       "Modified", "Name",     "Size",   "Template"};
const TExchangeColumns kSnakeCase{"deleted",  "folder_id", "item_id",   "item_type",
                                  "modified", "item_name", "item_size", "template"};

// The same records as make_fixtures.py writes.
struct ExchangeFixture {
    const char* file;
    std::string key;
    TExchangeColumns columns;
    TZavaItemInfo info;
};

TZavaItemInfo Item(double deleted, std::int32_t folderId, std::int32_t itemId, double modified,
                   std::string name, std::int32_t size, std::int32_t type, std::string templ) {
    TZavaItemInfo info;
    info.Deleted = deleted;
    info.FolderId = folderId;
    info.ItemId = itemId;
    info.Modified = modified;
    info.ItemName = std::move(name);
    info.ItemSize = size;
    info.ItemType = type;
    info.Template = std::move(templ);
    return info;
}

std::vector<ExchangeFixture> Fixtures() {
    const std::string key(kDefaultKey);
    return {
        {"default-key.vav", key, kDefaultColumns,
         Item(45291.25, 12, 345, 46000.5, "Monthly Summary", 999, 2, kSmallTemplate)},
        // Its payload runs past 7,424 bytes, 256 turns of the 29-character key.
        {"big-template.vav", key, kDefaultColumns,
         Item(0, 7, 8, 45000.75, "Big", 8500, 1, testing::ReadBytes(Fixture("big-template.txt")))},
        {"empty-key.vav", "", kDefaultColumns, Item(0, -3, 1, 44927, "Recycled \xE9", 33, 1, kSmallTemplate)},
        {"one-char-key.vav", "K", kDefaultColumns, Item(1.5, 2147483647, -2147483647 - 1, 0, "K", 0, 0, "")},
        {"snake-case-columns.vav", key, kSnakeCase,
         Item(45291.25, 12, 345, 46000.5, "Monthly Summary", 200, 2, kSmallTemplate)},
    };
}

// The template as it reads back: every line followed by CR LF.
std::string CrLf(const std::string& lf) {
    std::string out;
    for (const char c : lf) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    if (!out.empty() && out.back() != '\n') {
        out += "\r\n";
    }
    return out;
}

class ExchangeFixturesTest : public ::testing::Test {
  protected:
    static TExchangeRecord Record(const ExchangeFixture& f) { return {f.key, f.columns, kDefaultColumns}; }

    testing::TempDir dir;
};

TEST_F(ExchangeFixturesTest, EveryFixtureReadsBackFieldByField) {
    for (const ExchangeFixture& f : Fixtures()) {
        SCOPED_TRACE(f.file);
        TDataFile file(Fixture(f.file), TDataFileAccess::ReadOnly);
        TZavaItemInfo back;
        ASSERT_TRUE(Record(f).Read(file, back));
        EXPECT_EQ(back.Deleted, f.info.Deleted);
        EXPECT_EQ(back.FolderId, f.info.FolderId);
        EXPECT_EQ(back.ItemId, f.info.ItemId);
        EXPECT_EQ(back.Modified, f.info.Modified);
        EXPECT_EQ(back.ItemName, f.info.ItemName);
        EXPECT_EQ(back.ItemSize, f.info.ItemSize);
        EXPECT_EQ(back.ItemType, f.info.ItemType);
        EXPECT_EQ(testing::FirstDifference(back.Template, CrLf(f.info.Template)), -1) << "in the template";
    }
}

TEST_F(ExchangeFixturesTest, WritingTheSameRecordGivesTheFixturesBytes) {
    for (const ExchangeFixture& f : Fixtures()) {
        SCOPED_TRACE(f.file);
        const std::string path = dir.File(f.file);
        {
            TDataFile file(path);
            ASSERT_TRUE(Record(f).Write(file, f.info));
        }
        EXPECT_EQ(testing::FirstDifference(testing::ReadBytes(path), testing::ReadBytes(Fixture(f.file))), -1)
            << "the first byte that differs";
    }
}

// A file from a database with snake-case columns, read where the default names are in force: every
// value is found under the default name or at its place.
TEST_F(ExchangeFixturesTest, AFileOfOtherColumnNamesReadsWhole) {
    TDataFile file(Fixture("snake-case-columns.vav"), TDataFileAccess::ReadOnly);
    TZavaItemInfo back;
    ASSERT_TRUE(TExchangeRecord(std::string(kDefaultKey), kDefaultColumns, kDefaultColumns).Read(file, back));
    EXPECT_EQ(back.ItemName, "Monthly Summary");
    EXPECT_EQ(back.FolderId, 12);
    EXPECT_EQ(back.ItemId, 345);
    EXPECT_EQ(back.ItemSize, 200);
    EXPECT_EQ(back.ItemType, 2);
    EXPECT_EQ(back.Template, CrLf(kSmallTemplate));
}

}  // namespace
}  // namespace vuzazuz
