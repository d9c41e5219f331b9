#include "component/Vuzazuz.h"

#include <gtest/gtest.h>

#include "component/DefaultKey.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz {
namespace {

TEST(Component, StartingValues) {
    TVuzazuz c(nullptr);
    for (const std::string* column :
         {&c.FolderIdColumn, &c.FolderNameColumn, &c.FolderParentIdColumn, &c.ItemDeletedColumn,
          &c.ItemFolderIdColumn, &c.ItemIdColumn, &c.ItemTypeColumn, &c.ItemModifiedColumn, &c.ItemNameColumn,
          &c.ItemSizeColumn, &c.ItemTemplateColumn}) {
        EXPECT_TRUE(column->empty());
    }
    EXPECT_EQ(c.PasswordPatern, "QwTbnKeLoPzvaMrYjXcuWgNf8sBiE");
    EXPECT_EQ(c.PasswordPatern, kDefaultKey);
    EXPECT_TRUE(c.AutoNames);
    EXPECT_TRUE(c.ShowProgress);
    EXPECT_EQ(c.FolderDelimiter, "#");
    EXPECT_EQ(c.RecycleBinDelimiter, "@");
    EXPECT_EQ(c.FolderDelimiterLength, 0);
    EXPECT_EQ(c.RecycleBinDelimiterLength, 0);
    EXPECT_TRUE(c.ExportDirectory.empty());
    EXPECT_TRUE(c.ImportDirectory.empty());
    EXPECT_EQ(c.GetReportExplorer(), nullptr);
    EXPECT_EQ(c.GetAdoQuery(), nullptr);
    EXPECT_EQ(c.ProgressForm, nullptr);
    EXPECT_EQ(c.TemplateEditorForm, nullptr);
    EXPECT_EQ(c.ExchangeFileEditorForm, nullptr);
    EXPECT_EQ(c.TargetFolderId, 0);
    EXPECT_EQ(c.ProgressPosition, 0);
    EXPECT_EQ(c.ProgressTotal, 0);
    EXPECT_FALSE(c.OnProgress);
    ASSERT_NE(c.FolderList, nullptr);
    EXPECT_EQ(c.FolderList->Count(), 0);
}

TEST(Component, DialogsAreSetUpAsDesigned) {
    TVuzazuz c(nullptr);
    ASSERT_NE(c.TemplateSaveDialog, nullptr);
    EXPECT_EQ(c.TemplateSaveDialog->DefaultExt, "*.rtm");
    EXPECT_EQ(c.TemplateSaveDialog->Filter, "Report template file (*.rtm)|*.rtm|All files (*.*)|*.*");
    EXPECT_EQ(c.TemplateSaveDialog->Title, "Saving report template definition");
    EXPECT_EQ(c.TemplateSaveDialog->Options,
              (vcl::TOpenOptions{vcl::TOpenOption::ofHideReadOnly, vcl::TOpenOption::ofEnableSizing}));
    EXPECT_EQ(c.TemplateSaveDialog->Owner(), &c);
    ASSERT_NE(c.ExchangeOpenDialog, nullptr);
    EXPECT_EQ(c.ExchangeOpenDialog->DefaultExt, ".vav");
    EXPECT_EQ(c.ExchangeOpenDialog->Filter, "Vuzazuz file (*.vav)|*.vav");
    EXPECT_EQ(c.ExchangeOpenDialog->Title, "Select Vuzazuz file ...");
    EXPECT_EQ(c.ExchangeOpenDialog->Options,
              (vcl::TOpenOptions{vcl::TOpenOption::ofReadOnly, vcl::TOpenOption::ofHideReadOnly,
                                 vcl::TOpenOption::ofFileMustExist, vcl::TOpenOption::ofEnableSizing}));
    EXPECT_EQ(c.ExchangeOpenDialog->Kind(), vcl::TFileDialogKind::Open);
    EXPECT_EQ(c.TemplateSaveDialog->Kind(), vcl::TFileDialogKind::Save);
}

TEST(Component, InitializeCopiesTheExplorerNamesAndCachesDelimiterLengths) {
    rb::TppReportExplorer explorer(nullptr);
    TVuzazuz c(nullptr);
    c.SetReportExplorer(&explorer);
    c.Initialize();
    EXPECT_EQ(c.FolderIdColumn, "FolderId");
    EXPECT_EQ(c.FolderNameColumn, "Name");
    EXPECT_EQ(c.FolderParentIdColumn, "ParentId");
    EXPECT_EQ(c.ItemDeletedColumn, "Deleted");
    EXPECT_EQ(c.ItemFolderIdColumn, "FolderId");
    EXPECT_EQ(c.ItemIdColumn, "ItemId");
    EXPECT_EQ(c.ItemTypeColumn, "ItemType");
    EXPECT_EQ(c.ItemModifiedColumn, "Modified");
    EXPECT_EQ(c.ItemNameColumn, "Name");
    EXPECT_EQ(c.ItemSizeColumn, "Size");
    EXPECT_EQ(c.ItemTemplateColumn, "Template");
    EXPECT_EQ(c.FolderDelimiterLength, 1);
    EXPECT_EQ(c.RecycleBinDelimiterLength, 1);

    explorer.ItemFieldNames.Name = "ReportName";
    c.FolderDelimiter = "::";
    EXPECT_EQ(c.FolderDelimiterLength, 1);  // only at the next Initialize
    c.Initialize();
    EXPECT_EQ(c.ItemNameColumn, "ReportName");
    EXPECT_EQ(c.FolderDelimiterLength, 2);
    c.FolderDelimiter.clear();
    c.RecycleBinDelimiter = std::string(300, '@');
    c.Initialize();
    EXPECT_EQ(c.FolderDelimiterLength, 0);
    EXPECT_EQ(c.RecycleBinDelimiterLength, 300 % 256);
}

TEST(Component, OperationsWithoutAnExplorerSaySoInsteadOfCrashing) {
    TVuzazuz c(nullptr);
    try {
        c.Initialize();
        FAIL();
    } catch (const rtl::EInvalidOperation& e) {
        EXPECT_NE(std::string(e.what()).find("ppReportExplorer"), std::string::npos);
    }
}

TEST(Component, VarToInt) {
    TVuzazuz c(nullptr);
    EXPECT_EQ(c.VarToInt(rtl::Null()), 0);
    EXPECT_EQ(c.VarToInt(rtl::Variant(17)), 17);
    EXPECT_EQ(c.VarToInt(rtl::Variant("17")), 17);
    EXPECT_THROW((void)c.VarToInt(rtl::Variant("seventeen")), rtl::EVariantTypeCastError);
}

TEST(Component, OwnerDestroysTheComponentAndItsDialogs) {
    auto owner = std::make_unique<vcl::TComponent>(nullptr);
    auto* c = new TVuzazuz(owner.get());
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(c->ComponentCount(), 2);  // the two dialogs
    c->FolderList->Add("7");
    owner.reset();  // no leak, no double release (the sanitizer build checks)
}

TEST(Component, DestructorEmptiesTheFolderListWithOrWithoutExplorer) {
    rb::TppReportExplorer explorer(nullptr);
    {
        TVuzazuz c(nullptr);
        c.SetReportExplorer(&explorer);
        c.FolderList->Add("1");
    }
    {
        TVuzazuz c(nullptr);
        c.FolderList->Add("1");
    }
    SUCCEED() << "both destroyed without an explorer check failing";
}

}  // namespace
}  // namespace vuzazuz
