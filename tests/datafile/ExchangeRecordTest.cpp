#include <gtest/gtest.h>

#include <filesystem>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

class ExchangeRecordTest : public ::testing::Test {
  protected:
    ExchangeRecordTest() { component.SetReportExplorer(&explorer); }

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

TEST_F(ExchangeRecordTest, SavedRecordReadsBackWithCrLfLines) {
    TZavaItemInfo info = Sample();
    {
        TDataFile file(dir.File("r.vav"));
        ASSERT_TRUE(component.SaveExchangeData(&file, &info));
    }
    TDataFile file(dir.File("r.vav"));
    file.Password = "something else";  // the component's key is copied in before reading
    TZavaItemInfo back;
    ASSERT_TRUE(component.ReadExchangeData(&file, &back));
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
    ASSERT_TRUE(component.SaveExchangeData(&file, &info));
    ASSERT_TRUE(component.SaveExchangeData(&file, &info));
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
    ASSERT_TRUE(component.SaveExchangeData(&file, &info));
    IDataHeader h;
    ASSERT_TRUE(file.FindIdent("BigReportData", "Template", h));
    EXPECT_EQ(h.DataSize, 0);
    TZavaItemInfo back;
    back.Template = "old";
    EXPECT_TRUE(component.ReadBigExchangeData(&file, &back));
    EXPECT_EQ(back.Template, "");
}

TEST_F(ExchangeRecordTest, MissingValuesReadAsDefaultsAndMissingNameIsNoRecord) {
    TDataFile file(dir.File("r.vav"));
    file.Password = component.PasswordPatern;
    file.WriteInteger("SmallReportData", "ItemId", 5);
    file.WriteString("BigReportData", "Template", "x");
    TZavaItemInfo back;
    EXPECT_FALSE(component.ReadExchangeData(&file, &back));
    EXPECT_EQ(back.ItemId, 5);
    EXPECT_EQ(back.ItemType, 1);
    EXPECT_EQ(back.FolderId, 0);
    EXPECT_EQ(back.Template, "");  // not read after the small half answered false
    // A record whose name was set before counts as read even from a file without the section.
    TDataFile empty(dir.File("empty.vav"));
    TZavaItemInfo named;
    named.ItemName = "kept";
    EXPECT_TRUE(component.ReadSmallExchangeData(&empty, &named));
    EXPECT_FALSE(component.ReadBigExchangeData(&empty, &named));
}

TEST_F(ExchangeRecordTest, KeyAndColumnNamesComeFromTheComponentAndExplorer) {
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
    explorer.ItemFieldNames.Name = "ReportName";
    TDataFile file(dir.File("plain.vav"));
    TZavaItemInfo back;
    EXPECT_FALSE(component.ReadSmallExchangeData(&file, &back));  // no value under the new name
    EXPECT_EQ(component.ItemNameColumn, "ReportName");
}

TEST_F(ExchangeRecordTest, NoFileIsFalse) {
    TZavaItemInfo info;
    EXPECT_FALSE(component.SaveExchangeData(nullptr, &info));
    EXPECT_FALSE(component.WriteBigExchangeData(nullptr, &info));
    EXPECT_FALSE(component.ReadExchangeData(nullptr, &info));
}

}  // namespace
}  // namespace vuzazuz
