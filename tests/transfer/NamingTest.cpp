#include <gtest/gtest.h>

#include "database/ExplorerFixture.h"
#include "transfer/FileNames.h"

namespace vuzazuz {
namespace {

using testing::Engine;
using testing::ExplorerTest;

TEST(FileNames, ValidNamesAndForbiddenCharacters) {
    EXPECT_TRUE(IsValidFileName("/out/Sales#Summary"));
    EXPECT_TRUE(IsValidFileName("a*b?c:d"));  // only the six characters are tested
    for (const char* bad : {"", "/out[1]/Sales#Summary", "a<b", "a>b", "a\"b", "a]b", "a|b"}) {
        EXPECT_FALSE(IsValidFileName(bad)) << bad;
    }
    EXPECT_TRUE(ContainsAnyChar("abc", "xc"));
    EXPECT_FALSE(ContainsAnyChar("abc", ""));
    EXPECT_FALSE(IsPlainBaseName("../etc/passwd"));
    EXPECT_FALSE(IsPlainBaseName(".."));
    EXPECT_FALSE(IsPlainBaseName(std::string("a\0b", 3)));
    EXPECT_TRUE(IsPlainBaseName("Sales#A\\B"));
}

TEST(FileNames, NormalizeFileName) {
    TVuzazuz c(nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Exchange\\Sales#Summary.VAV", "Sales#Summary"},
        {"/in/dir/Sales#Summary.vav", "Sales#Summary"},
        {"a.vav.old", "a.vav"},
        {"Summary", "Summary"},
        {" padded .vav", "padded"},
    };
    for (const auto& [in, out] : cases) {
        std::string name = in;
        c.NormalizeFileName(name);
        EXPECT_EQ(name, out) << in;
    }
}

class NamingTest : public ExplorerTest {};

TEST_P(NamingTest, EncodeNameClimbsTheFolderChain) {
    const auto sales = AddFolder("Sales", 0);
    const auto monthly = AddFolder("Monthly", sales);
    const auto orphan = AddFolder("Orphan", 999);
    struct Case {
        std::int32_t folder;
        const char* report;
        const char* expected;
    };
    const Case cases[] = {
        {monthly, "Summary", "Sales#Monthly#Summary"},
        {-5, "  Old list  ", "@Old list"},
        {0, "  Cover", "#  Cover"},
        {12345, "X", "#X"},
        {orphan, "R", "Orphan#R"},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_TRUE(component_->EncodeName(c.folder, c.report, name));
        EXPECT_EQ(name, c.expected);
    }
    component_->RecycleBinDelimiter.clear();
    std::string name = "x";
    EXPECT_FALSE(component_->EncodeName(-1, "   ", name));
    EXPECT_EQ(name, "");
}

TEST_P(NamingTest, DecodeNameFindsAndCreatesFolders) {
    const auto sales = AddFolder("Sales", 0);
    std::string name = "Sales#Monthly#Summary";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Summary");
    const auto monthly = component_->TargetFolderId;
    EXPECT_EQ(Select("SELECT ParentId FROM RBFOLDER WHERE FolderId = :I", {monthly})
                  .FieldByName("ParentId")
                  .AsInteger(),
              sales);
    EXPECT_EQ(component_->DecodedFolderName, "Monthly");

    struct Case {
        const char* in;
        bool ok;
        const char* name;
        std::int32_t target;
    };
    const Case cases[] = {
        {"@Old list", true, "Old list", -1},
        {"Sales#Plan@Q4", true, "Q4", -1},
        {"#Cover", true, "Cover", 0},
        {"Cover", true, "Cover", 0},
        {"#A#B", true, "A#B", 0},
        {"#", true, "", 0},
        {"Sales##Summary", false, "Summary", sales},
    };
    for (const Case& c : cases) {
        std::string n = c.in;
        EXPECT_EQ(component_->DecodeName(n), c.ok) << c.in;
        EXPECT_EQ(n, c.name) << c.in;
        EXPECT_EQ(component_->TargetFolderId, c.target) << c.in;
    }
    std::string again = "Sales#Monthly#Other";
    ASSERT_TRUE(component_->DecodeName(again));
    EXPECT_EQ(component_->TargetFolderId, monthly);  // found, not created again
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), 2);
}

TEST_P(NamingTest, DecodeNameWithOtherDelimitersAndDuplicates) {
    component_->FolderDelimiter = "::";
    std::string name = "Sales::Monthly::Summary";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Summary");
    name = "::Cover";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Cover");
    component_->FolderDelimiter.clear();
    name = "A#B";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "A#B");
    EXPECT_EQ(component_->TargetFolderId, 0);
    component_->FolderDelimiter = "#";
    // Two folders of one name: the lower id is the one, and no third is made.
    const std::int32_t first = AddFolder("Twice", 0);
    AddFolder("Twice", 0);
    name = "Twice#R";
    EXPECT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "R");
    EXPECT_EQ(component_->TargetFolderId, first);
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER WHERE Name = 'Twice'").FieldByName("C").AsInteger(),
              2);
}

TEST_P(NamingTest, ParentLinksThatLoopAreAnErrorNotAHang) {
    AddFolder("A", 2, 1);
    AddFolder("B", 1, 2);
    std::string name;
    EXPECT_THROW((void)component_->EncodeName(1, "R", name), rtl::EInvalidOperation);
    component_->FolderList->Add("1");
    EXPECT_THROW(component_->GetChildFolders(1), rtl::EInvalidOperation);
}

INSTANTIATE_TEST_SUITE_P(Engines, NamingTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
