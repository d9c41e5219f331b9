#include "component/Vuzazuz.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/ExplorerFixture.h"
#include "datafile/DefaultKey.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz {
namespace {

TEST(Component, StartingValues) {
    TVuzazuz c(nullptr);
    // The list holds pointers because an initializer list of strings would check copies instead of
    // the component's own fields.
    for (const std::string* column :
         {&c.FolderIdColumn, &c.FolderNameColumn, &c.FolderParentIdColumn, &c.ItemDeletedColumn,
          &c.ItemFolderIdColumn, &c.ItemIdColumn, &c.ItemTypeColumn, &c.ItemModifiedColumn, &c.ItemNameColumn,
          &c.ItemSizeColumn, &c.ItemTemplateColumn}) {
        EXPECT_TRUE(column->empty());
    }
    // Compared with the literal as well as the constant, so a changed constant shows up here even
    // though the component follows it.
    EXPECT_EQ(c.PasswordPatern, "QwTbnKeLoPzvaMrYjXcuWgNf8sBiE");
    EXPECT_EQ(c.PasswordPatern, kDefaultKey);
    EXPECT_TRUE(c.AutoNames);
    EXPECT_TRUE(c.ShowProgress);
    EXPECT_EQ(c.FolderDelimiter, "#");
    EXPECT_EQ(c.RecycleBinDelimiter, "@");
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
    // ASSERT rather than EXPECT: the next line dereferences the pointer, so the test must stop
    // here if it is null.
    ASSERT_NE(c.FolderList, nullptr);
    EXPECT_EQ(c.FolderList->Count(), 0);
}

TEST(Component, DialogsAreSetUpAsDesigned) {
    TVuzazuz c(nullptr);
    ASSERT_NE(c.TemplateSaveDialog, nullptr);
    EXPECT_EQ(c.TemplateSaveDialog->DefaultExt, "*.rtm");
    EXPECT_EQ(c.TemplateSaveDialog->Filter, "Report template file (*.rtm)|*.rtm|All files (*.*)|*.*");
    EXPECT_EQ(c.TemplateSaveDialog->Title, "Saving report template definition");
    // The whole set is compared, so an extra option fails just as a missing one does.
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

TEST(Component, InitializeCopiesTheExplorersCurrentNames) {
    // Declared before the component so that it is destroyed after it: the component's destructor
    // still hands its folder list to the explorer.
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

    explorer.ItemFieldNames.Name = "ReportName";
    EXPECT_EQ(c.ItemNameColumn, "Name");  // only at the next Initialize
    c.Initialize();
    EXPECT_EQ(c.ItemNameColumn, "ReportName");
}

// The delimiters that name files are those in force when a naming operation starts (each runs
// Initialize): a change between two operations applies to the second, whatever its length.
class DelimiterTest : public testing::ExplorerTest {};

TEST_P(DelimiterTest, ADelimiterChangeTakesEffectAtTheNextNamingOperation) {
    const auto sales = AddFolder("Sales", 0);
    const auto monthly = AddFolder("Monthly", sales);
    std::string name;
    // The folder's path is written from the root down, with the delimiter after each folder:
    // Sales, then Monthly, then the report name.
    ASSERT_TRUE(component_->EncodeName(monthly, "Summary", name));
    EXPECT_EQ(name, "Sales#Monthly#Summary");

    component_->FolderDelimiter = "::";
    // A length of 300 kept in 8 bits would read as 44 (300 - 256), and the prefix would then be
    // cut or matched wrongly.
    component_->RecycleBinDelimiter = std::string(300, '~');  // longer than its 8-bit cached length
    ASSERT_TRUE(component_->EncodeName(monthly, "Summary", name));
    EXPECT_EQ(name, "Sales::Monthly::Summary");
    // A negative folder id gives the recycle bin prefix and no folder path.
    ASSERT_TRUE(component_->EncodeName(-5, "Old", name));
    EXPECT_EQ(name, std::string(300, '~') + "Old");

    name = "Sales::Monthly::Summary";
    // The argument is both input and output: the file name goes in, the bare report name comes
    // back, and the folder is left in TargetFolderId.
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Summary");
    EXPECT_EQ(component_->TargetFolderId, monthly);
    name = std::string(300, '~') + "Old";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Old");
    // Decoding gives -1 for the recycle bin whatever negative id was encoded, so the -5 used above
    // does not come back.
    EXPECT_EQ(component_->TargetFolderId, -1);

    // Without a folder delimiter the whole base name is the report's, in the root.
    component_->FolderDelimiter.clear();
    name = "Sales::Monthly::Summary";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Sales::Monthly::Summary");
    // The 0 also shows that the -1 left by the previous decode was overwritten.
    EXPECT_EQ(component_->TargetFolderId, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DelimiterTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineName);

TEST(Component, OperationsWithoutAnExplorerSaySoInsteadOfCrashing) {
    TVuzazuz c(nullptr);
    try {
        c.Initialize();
        // Reached only if Initialize returns normally.
        FAIL();
    } catch (const rtl::EInvalidOperation& e) {
        EXPECT_NE(std::string(e.what()).find("ppReportExplorer"), std::string::npos);
    }
}

TEST(Component, VarToInt) {
    TVuzazuz c(nullptr);
    // Null counts as 0, while text that is not a number throws instead of falling back to 0.
    EXPECT_EQ(c.VarToInt(rtl::Null()), 0);
    EXPECT_EQ(c.VarToInt(rtl::Variant(17)), 17);
    EXPECT_EQ(c.VarToInt(rtl::Variant("17")), 17);
    EXPECT_THROW((void)c.VarToInt(rtl::Variant("seventeen")), rtl::EVariantTypeCastError);
}

TEST(Component, OwnerDestroysTheComponentAndItsDialogs) {
    auto owner = std::make_unique<vcl::TComponent>(nullptr);
    // Held by a raw pointer because the owner deletes it; deleting it here as well would release
    // it twice.
    auto* c = new TVuzazuz(owner.get());
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(c->ComponentCount(), 2);  // the two dialogs
    c->FolderList->Add("7");
    owner.reset();  // no leak, no double release (the sanitizer build checks)
}

// An explorer that notes the entries of every list it is given to release.
class RecordingExplorer : public rb::TppReportExplorer {
  public:
    RecordingExplorer() : rb::TppReportExplorer(nullptr) {}
    void FreeItems(rtl::TStrings& list) const override {
        // Noted before the base call, since the list may no longer hold its entries afterwards.
        freed.push_back(list.Lines());
        rb::TppReportExplorer::FreeItems(list);
    }
    // Mutable because FreeItems is const and still has to record.
    mutable std::vector<std::vector<std::string>> freed;
};

// A folder list that notes how many entries it still held when it was released.
class WatchedList : public rtl::TStringList {
  public:
    explicit WatchedList(int& countAtRelease) : countAtRelease_(countAtRelease) {}
    // Runs before the base class destructor, so the entries can still be counted.
    ~WatchedList() override { countAtRelease_ = Count(); }

  private:
    // Refers to the test's local variable, which must outlive the list.
    int& countAtRelease_;
};

TEST(Component, DestructorEmptiesTheFolderListWithOrWithoutExplorer) {
    RecordingExplorer explorer;
    // No count can be -1, so a later 0 proves that the list was really destroyed, and destroyed
    // empty.
    int countAtRelease = -1;
    {
        TVuzazuz c(nullptr);
        c.SetReportExplorer(&explorer);
        // Replaces the list the component made for itself, so the watched one is what its
        // destructor meets.
        c.FolderList = std::make_unique<WatchedList>(countAtRelease);
        c.FolderList->Add("1");
        c.FolderList->Add("7");
    }
    // One inner list means one release call, with both entries still present and in order.
    EXPECT_EQ(explorer.freed, (std::vector<std::vector<std::string>>{{"1", "7"}}));
    EXPECT_EQ(countAtRelease, 0);

    // Reset, or the 0 from the first half would satisfy the last check by itself.
    countAtRelease = -1;
    {
        TVuzazuz c(nullptr);
        c.FolderList = std::make_unique<WatchedList>(countAtRelease);
        c.FolderList->Add("1");
    }
    // With no explorer to release the entries, the list is still emptied before it is destroyed.
    EXPECT_EQ(countAtRelease, 0);
}

}  // namespace
}  // namespace vuzazuz
