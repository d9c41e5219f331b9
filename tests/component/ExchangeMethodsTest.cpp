// The component's exchange-record operations: the key and the item columns in force reach the record
// at each call, and a missing file or record is no record.
#include <gtest/gtest.h>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

class ExchangeMethodsTest : public ::testing::Test {
  protected:
    ExchangeMethodsTest() { component.SetReportExplorer(&explorer); }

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
    rb::TppReportExplorer explorer{nullptr};
    TVuzazuz component{nullptr};
};

TEST_F(ExchangeMethodsTest, KeyAndColumnNamesComeFromTheComponentAndExplorer) {
    TZavaItemInfo info = Sample();
    component.PasswordPatern = "";
    {
        TDataFile file(dir.File("plain.vav"));
        ASSERT_TRUE(component.SaveExchangeData(&file, &info));
    }
    {
        TDataFile raw(dir.File("plain.vav"));
        raw.Password = "";
        EXPECT_EQ(raw.ReadString("SmallReportData", "Name", ""), "Monthly Summary");
    }
    // The names in force at the time of the call: a rename in the explorer names the next write.
    explorer.ItemFieldNames.Name = "ReportName";
    TDataFile file(dir.File("plain.vav"));
    ASSERT_TRUE(component.WriteSmallExchangeData(&file, &info));
    EXPECT_EQ(component.ItemNameColumn, "ReportName");
    EXPECT_EQ(file.ReadString("SmallReportData", "ReportName", ""), "Monthly Summary");
}

// What the names in force do not find is looked for under the explorer's default names, also where
// the section's shape says nothing by its order (an eighth value here).
TEST_F(ExchangeMethodsTest, TheExplorersDefaultNamesFindWhatTheNamesInForceDoNot) {
    TZavaItemInfo info = Sample();
    {
        TDataFile file(dir.File("defaults.vav"));
        ASSERT_TRUE(component.SaveExchangeData(&file, &info));
        file.WriteInteger("SmallReportData", "Note", 7);
    }
    explorer.ItemFieldNames = {"deleted",  "folder_id", "item_id",   "item_type",
                               "modified", "item_name", "item_size", "template"};
    TDataFile file(dir.File("defaults.vav"));
    TZavaItemInfo back;
    ASSERT_TRUE(component.ReadExchangeData(&file, &back));
    EXPECT_EQ(back.ItemName, "Monthly Summary");
    EXPECT_EQ(back.ItemId, 345);
    EXPECT_EQ(back.ItemSize, 999);
    EXPECT_EQ(back.Template, "object ppReport1: TppReport\r\nend\r\n");
}

TEST_F(ExchangeMethodsTest, NoFileIsFalse) {
    TZavaItemInfo info;
    EXPECT_FALSE(component.SaveExchangeData(nullptr, &info));
    EXPECT_FALSE(component.WriteBigExchangeData(nullptr, &info));
    EXPECT_FALSE(component.ReadExchangeData(nullptr, &info));
}

}  // namespace
}  // namespace vuzazuz
