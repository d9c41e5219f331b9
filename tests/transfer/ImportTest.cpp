#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "component/RuzoruzIvovizev.h"
#include "database/ExplorerFixture.h"
#include "datafile/DataFile.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/Files.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::Engine;
using testing::ExplorerTest;

const std::string kTemplate = "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n";

class ImportTest : public ExplorerTest {
  protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        component_->ShowProgress = false;
        explorer_->TemplateFormat = rb::TppFormatType::ftASCII;
    }
    // Writes an exchange file named base + ".vav" into the input directory.
    std::string Write(const std::string& base, const std::string& templ = kTemplate, std::int32_t size = 33) {
        const std::string path = in.File(base + ".vav");
        TDataFile file(path);
        TZavaItemInfo info;
        info.ItemName = "name inside the file";
        info.ItemSize = size;
        info.ItemType = 1;
        info.Modified = 46000.5;
        info.Template = templ;
        EXPECT_TRUE(component_->SaveExchangeData(&file, &info));
        return path;
    }
    std::string TemplateOf(std::int32_t folder, const std::string& name) {
        auto& q = Select("SELECT Template FROM RBITEM WHERE FolderId = :F AND Name = :N", {folder, name});
        return q.Eof() ? std::string("<none>") : q.FieldByName("Template").AsString();
    }
    std::int32_t FolderId(const std::string& name, std::int32_t parent) {
        auto& q = Select("SELECT FolderId FROM RBFOLDER WHERE Name = :N AND ParentId = :P", {name, parent});
        return q.Eof() ? -1 : q.FieldByName("FolderId").AsInteger();
    }
    testing::TempDir in;
};

TEST_P(ImportTest, RebuildsTheFolderPathAndReplacesTheOldItem) {
    const std::string path = Write("Sales#Monthly#Summary");
    std::vector<std::string> events;
    component_->OnBeforeImportReport = [&](std::int32_t folder, const std::string& file) {
        events.push_back("before " + std::to_string(folder) + " " + file);
    };
    component_->OnAfterImportReport = [&](std::int32_t item, const std::string& file) {
        events.push_back("after " + std::to_string(item) + " " + file);
    };
    ASSERT_TRUE(component_->ImportReport(path, 77));
    const auto sales = FolderId("Sales", 0);
    const auto monthly = FolderId("Monthly", sales);
    ASSERT_GT(monthly, 0);
    EXPECT_EQ(component_->TargetFolderId, monthly);
    EXPECT_EQ(TemplateOf(monthly, "Summary"), kTemplate);
    auto& row = Select("SELECT * FROM RBITEM WHERE Name = 'Summary'");
    const auto firstId = row.FieldByName("ItemId").AsInteger();
    EXPECT_EQ(row.FieldByName("Size").AsInteger(), 33);
    EXPECT_EQ(row.FieldByName("Modified").AsFloat(), 46000.5);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "before " + std::to_string(monthly) + " " + path);
    EXPECT_EQ(events[1], "after " + std::to_string(firstId) + " " + path);

    Write("Sales#Monthly#Summary", "object Other: TppReport\r\nend\r\n");
    ASSERT_TRUE(component_->ImportReport(path, -1));
    EXPECT_EQ(CountItems("Name = 'Summary'"), 1);
    EXPECT_NE(Select("SELECT ItemId FROM RBITEM WHERE Name = 'Summary'").FieldByName("ItemId").AsInteger(),
              firstId);
    EXPECT_EQ(TemplateOf(monthly, "Summary"), "object Other: TppReport\r\nend\r\n");
}

// Folders that two imports once made at the same moment: the lowest id is the folder of that name,
// the import goes on, and a notice says so.
TEST_P(ImportTest, OfFoldersThatShareANameTheLowestIdIsTaken) {
    Exec("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (9, 'Big', 0)");
    Exec("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (4, 'Big', 0)");
    SyncIds();
    std::vector<std::string> notices;
    component_->OnNotice = [&](const std::string& text) { notices.push_back(text); };
    ASSERT_TRUE(component_->ImportReport(Write("Big#Sub#One"), -1));
    ASSERT_TRUE(component_->ImportReport(Write("Big#Sub#Two"), -1));
    const auto sub = FolderId("Sub", 4);
    ASSERT_GT(sub, 0);
    EXPECT_EQ(TemplateOf(sub, "One"), kTemplate);
    EXPECT_EQ(TemplateOf(sub, "Two"), kTemplate);
    EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), 3);
    EXPECT_EQ(notices, std::vector<std::string>(2, "2 folders \"Big\" in folder 0; using the lowest id, 4"));
}

TEST_P(ImportTest, FolderFromTheCallerWhenAutoNamesIsOff) {
    component_->AutoNames = false;
    ASSERT_TRUE(component_->ImportReport(Write("A#B"), -1));
    EXPECT_EQ(TemplateOf(0, "A#B"), kTemplate);
    ASSERT_TRUE(component_->ImportReport(Write("Seven"), 7));
    EXPECT_EQ(TemplateOf(7, "Seven"), kTemplate);
    component_->AutoNames = true;
    ASSERT_TRUE(component_->ImportReport(Write("@Binned"), 7));
    EXPECT_EQ(TemplateOf(-1, "Binned"), kTemplate);
}

TEST_P(ImportTest, LongNamesAreCutToSeventyFiveCharacters) {
    const std::string longName(80, 'n');
    ASSERT_TRUE(component_->ImportReport(Write("#" + longName), -1));
    ASSERT_TRUE(component_->ImportReport(Write("#" + longName), -1));
    EXPECT_EQ(CountItems(), 1);
    EXPECT_EQ(TemplateOf(0, std::string(75, 'n')), kTemplate);
    // A cut never splits a character.
    std::string wide;
    for (int i = 0; i < 80; ++i) {
        wide += "č";
    }
    ASSERT_TRUE(component_->ImportReport(Write("#" + wide), -1));
    std::string cut;
    for (int i = 0; i < 75; ++i) {
        cut += "č";
    }
    EXPECT_EQ(TemplateOf(0, cut), kTemplate);
}

TEST_P(ImportTest, BinaryFormWhenTheExplorerAsksForIt) {
    explorer_->TemplateFormat = rb::TppFormatType::ftBinary;
    ASSERT_TRUE(component_->ImportReport(Write("#Bin"), -1));
    const std::string stored = TemplateOf(0, "Bin");
    EXPECT_EQ(stored.substr(0, 4), "TPF0");
    EXPECT_EQ(component_->LoadReportFromDatabaseByStream(0, "Bin"), kTemplate);
}

// A file that holds no whole report is refused as a missing one is: the error names the file, and
// the report it would replace, the folders and the file stay as they were.
TEST_P(ImportTest, AFileWithoutAWholeReportIsRefusedAndChangesNothing) {
    ASSERT_TRUE(component_->ImportReport(Write("New#R"), -1));
    const std::string good = testing::ReadBytes(in.File("New#R.vav"));
    const auto folders = Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger();
    // A data file with the report's name or its template left out, or with the values given.
    const auto records = [&](const std::string& path, bool name, bool templ, const std::string& text,
                             double modified) {
        TDataFile f(path);
        f.Password = component_->PasswordPatern;
        f.WriteDateTime("SmallReportData", "Modified", modified);
        if (name) {
            f.WriteString("SmallReportData", "Name", "R");
        }
        f.WriteInteger("SmallReportData", "Size", 5);
        if (templ) {
            f.WriteString("BigReportData", "Template", text);
        } else {
            f.WriteString("BigReportData", "Other", text);
        }
    };
    struct Case {
        const char* label;
        std::function<void(const std::string&)> make;  // nothing made: the file is missing
        const char* why;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"missing", [](const std::string&) {}, "it does not exist"},
        {"directory", [](const std::string& p) { fs::create_directories(p); }, "it is a directory"},
        {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "named pipe (FIFO)"},
        {"link loop", [](const std::string& p) { fs::create_symlink(p, p); }, "symbolic links form a loop"},
        {"empty", [](const std::string& p) { testing::WriteBytes(p, ""); }, "holds no report record"},
        {"cut short", [&](const std::string& p) { testing::WriteBytes(p, good.substr(0, 40)); },
         "holds no report record"},
        {"no name", [&](const std::string& p) { records(p, false, true, kTemplate, 46000); },
         "has no item name"},
        {"no template", [&](const std::string& p) { records(p, true, false, kTemplate, 46000); },
         "has no template"},
        {"empty template", [&](const std::string& p) { records(p, true, true, "", 46000); },
         "its template is empty"},
        {"NaN date", [&](const std::string& p) { records(p, true, true, kTemplate, nan); },
         "its Modified date is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(in.File(c.label));
        const std::string path = in.File(std::string(c.label) + "/New#R.vav");
        c.make(path);
        try {
            (void)component_->ImportReport(path, -1);
            ADD_FAILURE() << "imported";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(e.Message().find("\"" + path + "\""), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.why), std::string::npos) << e.Message();
        }
        EXPECT_EQ(CountItems(), 1);
        EXPECT_EQ(TemplateOf(FolderId("New", 0), "R"), kTemplate);
        EXPECT_EQ(Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(), folders);
    }
    EXPECT_FALSE(fs::exists(in.File("missing/New#R.vav")));
}

// Anything that fails inside one import undoes all of it: the old item and the folders stay as they were.
TEST_P(ImportTest, AFailureInTheMiddleUndoesTheWholeImport) {
    ASSERT_TRUE(component_->ImportReport(Write("Keep#Report"), -1));
    const auto keep = FolderId("Keep", 0);
    const std::string oldTemplate = TemplateOf(keep, "Report");
    // The new row's insert fails after the old row's delete has run.
    for (const std::string& sql : RefuseInsertsStatements(GetParam(), "RBITEM")) {
        Exec(sql);
    }
    Write("Keep#Report", "object New: TppReport\r\nend\r\n");
    EXPECT_THROW((void)component_->ImportReport(in.File("Keep#Report.vav"), -1), ado::EDatabaseError);
    EXPECT_EQ(TemplateOf(keep, "Report"), oldTemplate);
    EXPECT_EQ(CountItems(), 1);
    // A new folder path is undone as well.
    EXPECT_THROW((void)component_->ImportReport(Write("New#Path#R"), -1), ado::EDatabaseError);
    EXPECT_EQ(FolderId("New", 0), -1);
    // A template that does not convert, in the binary form: undone too.
    Exec(AllowInsertsStatement(GetParam(), "RBITEM"));
    explorer_->TemplateFormat = rb::TppFormatType::ftBinary;
    EXPECT_THROW((void)component_->ImportReport(Write("Keep#Report", "abc\r\n"), -1), rtl::EParserError);
    EXPECT_EQ(TemplateOf(keep, "Report"), oldTemplate);
}

TEST_P(ImportTest, FolderImportRunsInOrderAndStopsAtTheFirstFailure) {
    Write("a");
    Write("b##x");  // an empty folder piece: this one fails
    Write("c");
    fs::create_directories(in.File("dir.vav"));
    std::vector<std::pair<int, int>> progress;
    component_->OnProgress = [&](std::int32_t c, std::int32_t t) { progress.emplace_back(c, t); };
    EXPECT_FALSE(component_->ImportFolder(in.Path()));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    EXPECT_EQ(TemplateOf(0, "a"), kTemplate);
    EXPECT_EQ(TemplateOf(0, "c"), "<none>");
    fs::remove(in.File("b##x.vav"));
    EXPECT_TRUE(component_->ImportFolder(in.Path()));
    EXPECT_EQ(TemplateOf(0, "c"), kTemplate);
}

TEST_P(ImportTest, FolderImportWithoutFiles) {
    EXPECT_FALSE(component_->ImportFolder(in.File("no-such-dir")));
    EXPECT_FALSE(component_->ImportFolder(in.Path()));  // nothing matches
    fs::create_directories(in.File("only.vav"));
    EXPECT_TRUE(component_->ImportFolder(in.Path()));  // a match, but no file
    EXPECT_EQ(CountItems(), 0);
}

TEST_P(ImportTest, StopDuringTheSecondOfFiveImports) {
    component_->ShowProgress = true;
    for (const char* n : {"#1", "#2", "#3", "#4", "#5"}) {
        Write(n);
    }
    int imported = 0;
    component_->OnAfterImportReport = [&](std::int32_t, const std::string&) {
        if (++imported == 2) {
            vcl::PostClick(*component_->ProgressForm->btnStop);
        }
    };
    EXPECT_TRUE(component_->ImportFolder(in.Path()));
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(CountItems(), 2);
    EXPECT_FALSE(component_->ProgressForm->Visible());
}

TEST_P(ImportTest, InteractiveImportsUseTheDialogs) {
    auto* headless = vcl::HeadlessWidgetset::Current();
    ASSERT_NE(headless, nullptr);
    component_->ImportDirectory = in.Path();
    headless->QueueFileAnswer(std::nullopt);
    EXPECT_FALSE(component_->ImportReport());
    headless->QueueFileAnswer(Write("Here#Name"));
    ASSERT_TRUE(component_->ImportReportHere(5));
    EXPECT_TRUE(component_->AutoNames);
    EXPECT_EQ(TemplateOf(5, "Here#Name"), kTemplate);
    EXPECT_EQ(headless->Dialogs().back().initialDir, in.Path());
    EXPECT_EQ(headless->Dialogs().back().title, "Select Vuzazuz file ...");
    headless->QueueDirectoryAnswer(in.Path());
    EXPECT_TRUE(component_->ImportFolder());
    EXPECT_EQ(headless->Dialogs().back().title, "Odabir direktorija...");
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
