/*
 * Checks how a report's folder path and name become one exchange file name, and how that name is
 * taken apart again on import. The plain tests call the file name helpers directly; the
 * parameterized ones run on an explorer database, once per engine. There the component answers
 * partly through its argument, which it rewrites in place, and partly through fields such as
 * TargetFolderId, which the next decode overwrites. The last test joins both directions: export to
 * a real file, empty the tables, import, compare.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "database/ExplorerFixture.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "support/TempDir.h"
#include "transfer/FileNames.h"

namespace vuzazuz {
namespace {

using testing::Engine;
using testing::ExplorerTest;

TEST(FileNames, ValidNamesAndForbiddenCharacters) {
    EXPECT_TRUE(IsValidFileName("/out/Sales#Summary"));
    EXPECT_TRUE(IsValidFileName("a*b?c:d"));  // only the six characters are tested
    // The empty name is refused although it holds no forbidden character. The "[1]" case shows
    // that directories are tested too: ExportReport passes the export directory and base name
    // together, so a bracket in the directory refuses the export.
    for (const char* bad : {"", "/out[1]/Sales#Summary", "a<b", "a>b", "a\"b", "a]b", "a|b"}) {
        EXPECT_FALSE(IsValidFileName(bad)) << bad;
    }
    EXPECT_TRUE(ContainsAnyChar("abc", "xc"));
    // An empty character set matches nothing.
    EXPECT_FALSE(ContainsAnyChar("abc", ""));
    EXPECT_FALSE(IsPlainBaseName("../etc/passwd"));
    EXPECT_FALSE(IsPlainBaseName(".."));
    // The explicit length 3 keeps the embedded NUL; built from the bare literal, the string would
    // end at "a" and test nothing.
    EXPECT_FALSE(IsPlainBaseName(std::string("a\0b", 3)));
    EXPECT_TRUE(IsPlainBaseName("Sales#A\\B"));
}

TEST(FileNames, NormalizeFileName) {
    TVuzazuz c(nullptr);
    // The steps are: drop everything up to the last "/", drop the last extension whatever it is,
    // then trim. So "a.vav.old" loses ".old" and keeps ".vav", while " padded .vav" first becomes
    // " padded " and then "padded".
    const std::pair<const char*, const char*> cases[] = {
        // Only "/" separates directories: a "\\" or ":" belongs to the file's name.
        {"C:\\Exchange\\Sales#Summary.VAV", "C:\\Exchange\\Sales#Summary"},
        {"/in/C:drive#Sales: Q1.vav", "C:drive#Sales: Q1"},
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
    // No folder 999 exists, so the climb ends at the orphan and its path starts there.
    const auto orphan = AddFolder("Orphan", 999);
    struct Case {
        std::int32_t folder;
        const char* report;
        const char* expected;
    };
    // A negative folder id means the recycle bin, where the name is trimmed behind "@". In the
    // root the blanks stay: "  Cover" becomes "#  Cover". An unknown id such as 12345 is encoded
    // like the root.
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
    // Without the bin delimiter a blank name trims to nothing. EncodeName then returns false and
    // still overwrites the old "x" with an empty string.
    component_->RecycleBinDelimiter.clear();
    std::string name = "x";
    EXPECT_FALSE(component_->EncodeName(-1, "   ", name));
    EXPECT_EQ(name, "");
}

TEST_P(NamingTest, DecodeNameFindsAndCreatesFolders) {
    // Sales exists beforehand and Monthly does not, so one decode has to both find a folder and
    // create one below it.
    const auto sales = AddFolder("Sales", 0);
    std::string name = "Sales#Monthly#Summary";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Summary");
    // Kept in a local because the decodes below change TargetFolderId.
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
    // A bin delimiter wins over folders: "Sales#Plan@Q4" keeps just "Q4" and makes no folder Plan.
    // A leading "#" means the root and the rest is the name, so "#A#B" gives "A#B". An empty
    // folder part fails, but name and target are already set: "Sales##Summary" leaves "Summary"
    // and the id of Sales.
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
    // Sales and Monthly are the two; this also proves that none of the cases above created a
    // folder.
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), 2);
}

TEST_P(NamingTest, DecodeNameWithOtherDelimitersAndDuplicates) {
    component_->FolderDelimiter = "::";
    std::string name = "Sales::Monthly::Summary";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Summary");
    // The whole two-character delimiter is taken off the front, not one character of it.
    name = "::Cover";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "Cover");
    // With no folder delimiter nothing is split: the full text is the report name and the root is
    // the target.
    component_->FolderDelimiter.clear();
    name = "A#B";
    ASSERT_TRUE(component_->DecodeName(name));
    EXPECT_EQ(name, "A#B");
    EXPECT_EQ(component_->TargetFolderId, 0);
    // Restored because "Twice#R" below must be split again.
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
    // The third argument is the folder's own id: folder 1 has parent 2 and folder 2 has parent 1.
    AddFolder("A", 2, 1);
    AddFolder("B", 1, 2);
    std::string name;
    // Encoding climbs the parents, 1 to 2 and back to 1, and must notice the return.
    EXPECT_THROW((void)component_->EncodeName(1, "R", name), rtl::EInvalidOperation);
    // ExportFolderTree also lists the start folder before it walks. The walk goes down from 1 to
    // child 2, whose child is 1 again; the start id is in the seen set from the beginning, so this
    // throws.
    component_->FolderList->Add("1");
    EXPECT_THROW(component_->GetChildFolders(1), rtl::EInvalidOperation);
}

// A loop is a folder met twice in one walk: ids the list held before (an earlier walk's, or the
// host's) are no loop, and the walk appends after them.
TEST_P(NamingTest, TheFolderListsEarlierIdsAreNoLoop) {
    AddFolder("two", 0, 2);
    // Folder 5 is added before folder 3, so the expected order shows that siblings are visited by
    // id and not by insertion.
    AddFolder("five", 2, 5);
    AddFolder("three", 2, 3);
    AddFolder("eight", 5, 8);
    component_->FolderList->Add("5");
    component_->GetChildFolders(2);
    component_->GetChildFolders(2);
    std::vector<std::string> ids(component_->FolderList->begin(), component_->FolderList->end());
    // The leading "5" is the id added by hand. Each walk then appends 3, 5 and 8: the lower
    // sibling first, then 5 followed by its child.
    EXPECT_EQ(ids, (std::vector<std::string>{"5", "3", "5", "8", "3", "5", "8"}));
}

// Each awkward name either comes back from its file to the same folder path and name, or export
// refuses it and says why; nothing is ever filed elsewhere.
TEST_P(NamingTest, AwkwardNamesRoundTripOrAreRefusedAtExport) {
    using Path = std::vector<std::string>;
    struct Case {
        Path folders;  // from the root down; kBin: the recycle bin
        std::string report;
        const char* refusal;  // nullptr: it must round-trip
        bool autoNames = true;
    };
    // A marker compared with the whole path; no folder of this name is created, and the report
    // gets folder id -1 instead.
    const Path kBin{"(recycle bin)"};
    const std::string long75(75, 'x');
    // 75 characters in 150 bytes: the length limit counts characters, so this name must pass while
    // 76 plain letters are refused.
    const std::string utf75 = [] {
        std::string s;
        for (int i = 0; i < 75; ++i) {
            s += "\xC4\x8D";  // č
        }
        return s;
    }();
    const std::vector<Case> cases = {
        {{"Sales", "Monthly"}, "Sales: Q1", nullptr},
        {{"C:drive"}, "R", nullptr},
        {{}, "A\\B", nullptr},
        {{"Back\\slash"}, "x\\y:z", nullptr},
        {{}, "A#B", nullptr},  // in the root only the leading delimiter is taken off
        {{"Sales"}, "A#B", "holds the folder delimiter \"#\""},
        {{"Sales#2024"}, "R", "the folder name \"Sales#2024\" holds the folder delimiter"},
        {{"Sales"}, "mail@home", "holds the recycle-bin delimiter \"@\""},
        {{}, "mail@home", "holds the recycle-bin delimiter"},
        {{"a@b"}, "R", "the folder name \"a@b\" holds the recycle-bin delimiter"},
        {kBin, "Old list", nullptr},
        {kBin, "a#b", nullptr},
        {{}, " leading blank", nullptr},
        {{"Sales"}, "trailing blank ", "begins or ends with a blank"},
        {{" Sales"}, "R", "begins or ends with a blank"},
        {{"two  spaces"}, "in  side", nullptr},
        {{"v1.2", ".."}, "report.vav", nullptr},
        {{}, ".", nullptr},
        {{"Prodaja", "Mjese\xC4\x8Dno"},
         "\xC4\x8C"
         "a\xC5\xA1"
         "a \xE2\x98\x95",
         nullptr},
        {{std::string(90, 'f')}, long75, nullptr},
        {{}, utf75, nullptr},
        {{"Sales"}, long75 + "y", "longer than 75 characters"},
        {{"Sales"}, "a/b", "holds a \"/\""},
        {{"Sales", ""}, "R", "a folder on its path has an empty name"},
        {{}, "", "the report has no name"},
        {{"Sales"}, "", "the report has no name"},
        {kBin, " \t ", "the report has no name"},
        {{}, "", "the report has no name", false},
        {{}, "Plain#Name", nullptr, false},
        {{}, "Plain#Name ", "begins or ends with a blank", false},
        {{}, "x/../../y", "holds a \"/\"", false},
    };
    testing::TempDir out;
    component_->ExportDirectory = out.Path();
    component_->ShowProgress = false;
    explorer_->TemplateFormat = rb::TppFormatType::ftASCII;
    const std::string templ = "object R: TppReport\r\nend\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE("report \"" + c.report + "\"" + (c.autoNames ? "" : " (names off)"));
        // Each case starts from empty tables, so the single rows and counts checked below belong
        // to it alone.
        Exec("DELETE FROM RBITEM");
        Exec("DELETE FROM RBFOLDER");
        const bool bin = c.folders == kBin;
        std::int32_t folder = bin ? -1 : 0;
        for (std::size_t i = 0; !bin && i < c.folders.size(); ++i) {
            // Each folder becomes the parent of the next, and the last id is where the report
            // goes.
            folder = AddFolder(c.folders[i], folder);
        }
        const auto id = AddItem(folder, c.report, templ);
        component_->AutoNames = c.autoNames;
        // The one-argument form reads folder and name from the item's row; the other takes them
        // from the caller. With AutoNames off the base name is the report name itself, without a
        // path.
        const bool exported =
            c.autoNames ? component_->ExportReport(id) : component_->ExportReport(id, folder, c.report);
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(out.Path())) {
            files.push_back(e.path().string());
        }
        if (c.refusal != nullptr) {
            EXPECT_FALSE(exported);
            EXPECT_NE(component_->LastExportError.find(c.refusal), std::string::npos)
                << component_->LastExportError;
            EXPECT_NE(component_->LastExportError.find("report " + std::to_string(id)), std::string::npos)
                << component_->LastExportError;
            // A refusal must come before anything is written.
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_TRUE(exported) << component_->LastExportError;
        ASSERT_EQ(files.size(), 1u);
        // With the folders gone too, the import has to rebuild the path from the file name alone.
        Exec("DELETE FROM RBITEM");
        Exec("DELETE FROM RBFOLDER");
        // With names on, the folder comes from the file name although -1 is passed. With names off
        // the file name carries no path, and 0 files the report in the root.
        ASSERT_TRUE(component_->ImportReport(files[0], c.autoNames ? -1 : 0));
        auto& row = Select("SELECT FolderId, Name FROM RBITEM");
        ASSERT_FALSE(row.Eof());
        const std::string name = row.FieldByName("Name").AsString();
        const std::int32_t target = row.FieldByName("FolderId").AsInteger();
        EXPECT_EQ(CountItems(), 1);
        EXPECT_EQ(name, c.report);
        if (bin) {
            EXPECT_EQ(target, -1);
        } else {
            EXPECT_EQ(component_->FolderPath(target), c.folders);
        }
        // All cases share the directory, and a leftover file would break the next case's file
        // count.
        std::filesystem::remove(files[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, NamingTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
