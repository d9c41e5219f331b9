// The plan of an import as the front ends show it, and the runs with the import's options, on a real
// database of each engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "host/ImportPlan.h"
#include "host/Runs.h"
#include "host/Session.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz::host {
namespace {

using testing::Engine;

const std::string kTemplate = "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n";

class ImportPlanTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (testing::ServerMissing(GetParam())) {
            GTEST_SKIP() << NoServerMessage(GetParam());
        }
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        db_ = std::make_unique<testing::TestDatabase>(GetParam());
        setup_ = std::make_unique<ado::TADOConnection>(db_->Url());
        ASSERT_EQ(rb::CreateExplorerTables(*setup_), 2);
        setup_->Execute("INSERT INTO RBFOLDER (Name, ParentId) VALUES ('Sales', 0)");
        sales_ = Max("FolderId", "RBFOLDER");
        setup_->Execute("INSERT INTO RBITEM (FolderId, Name, Size, ItemType) VALUES (" +
                        std::to_string(sales_) + ", 'Costs', 10, 1)");
        costs_ = Max("ItemId", "RBITEM");
        std::filesystem::create_directory(dir_);
    }
    int Max(const std::string& column, const std::string& table) {
        ado::TADOQuery q(setup_.get());
        q.SQL().Add("SELECT MAX(" + column + ") AS M FROM " + table);
        q.Open();
        return q.FieldByName("M").AsInteger();
    }

    // An exchange file of the key the sessions use, named base + ".vav", in the test's directory.
    std::string Write(const std::string& base, const std::string& templ = kTemplate,
                      const std::optional<std::string>& key = std::nullopt) {
        const std::string path = dir_ + "/" + base + ".vav";
        std::filesystem::remove(path);
        Settings keyed;
        keyed.key = key;
        Session writer(keyed);
        TDataFile file(path);
        TZavaItemInfo info;
        info.ItemName = base;
        info.ItemSize = 33;
        info.ItemType = 1;
        info.Modified = rtl::EncodeDateTime({2025, 1, 2, 10, 0, 0, 0});
        info.Template = templ;
        EXPECT_TRUE(writer.Component().SaveExchangeData(&file, &info));
        return path;
    }
    int Count(const std::string& table) {
        ado::TADOQuery q(setup_.get());
        q.SQL().Add("SELECT COUNT(*) AS C FROM " + table);
        q.Open();
        return q.FieldByName("C").AsInteger();
    }
    static const PlannedFile& Of(const ImportPlan& plan, const std::string& path) {
        for (const PlannedFile& file : plan.files) {
            if (file.step.FileName == path) {
                return file;
            }
        }
        ADD_FAILURE() << path << " is not in the plan";
        return plan.files.front();
    }

    std::unique_ptr<testing::TestDatabase> db_;
    std::unique_ptr<ado::TADOConnection> setup_;
    testing::TempDir temp_;
    std::string dir_ = temp_.File("in");
    int sales_ = 0;
    int costs_ = 0;
};

// Each file of a directory with what its import would do; a folder that two files need is made by
// the first of them; a file that is no exchange file is refused with its likely cause. The session
// may only read, and nothing is written.
TEST_P(ImportPlanTest, APlanSaysWhatEachFileWouldDoAndWritesNothing) {
    const std::string costs = Write("Sales#Costs");
    const std::string a = Write("Sales#New#A");
    const std::string b = Write("Sales#New#B");
    const std::string old = Write("@Old");
    const std::string bad = Write("bad", kTemplate, "another key");
    Session session;
    session.Open(db_->Url(), OpenMode::omReadOnly);
    const ImportPlan plan = PlanDirectory(session.Component(), dir_);

    ASSERT_EQ(plan.files.size(), 5U);
    EXPECT_EQ(plan.Summary(), "5 files: 3 to add, 1 to replace, 1 refused; 1 new folder");
    EXPECT_EQ(PlanDetails(Of(plan, costs)), "Sales/Costs (item " + std::to_string(costs_) +
                                                ": size 10 -> 33, modified no date -> 2025-01-02 10:00:00)");
    const PlannedFile& first = Of(plan, a).madeEarlier == 0 ? Of(plan, a) : Of(plan, b);
    const PlannedFile& second = &first == &Of(plan, a) ? Of(plan, b) : Of(plan, a);
    EXPECT_EQ(first.FoldersMade(), std::vector<std::string>{"Sales/New"});
    EXPECT_EQ(second.madeEarlier, 1U);
    EXPECT_TRUE(second.FoldersMade().empty());
    EXPECT_EQ(PlanDetails(first), ReportPath(first.step) + " (making the folder Sales/New)");
    EXPECT_EQ(PlanDetails(Of(plan, old)), "recycle bin/Old");
    EXPECT_EQ(Of(plan, bad).step.Action, TImportAction::Refuse);
    EXPECT_EQ(PlanDetails(Of(plan, bad)), "Invalid file format. (wrong key, or not an exchange file)");
    EXPECT_EQ(Count("RBFOLDER"), 1);
    EXPECT_EQ(Count("RBITEM"), 1);

    EXPECT_EQ(PlanDirectory(session.Component(), dir_ + "/none").problems,
              std::vector<std::string>{dir_ + "/none: no such directory"});
}

// A file given twice replaces what it added the first time; into a folder, the files keep their
// names there, and with replacing off the second stays out.
TEST_P(ImportPlanTest, ALaterFileKnowsWhatAnEarlierOneWrites) {
    const std::string a = Write("Sales#New#A");
    Session session;
    session.Open(db_->Url());
    ImportablePaths paths;
    paths.files = {a, a};
    ImportPlan plan = PlanPaths(session.Component(), paths, std::nullopt);
    ASSERT_EQ(plan.files.size(), 2U);
    EXPECT_EQ(plan.files[0].step.Action, TImportAction::Add);
    EXPECT_EQ(plan.files[1].step.Action, TImportAction::Replace);
    EXPECT_EQ(plan.files[1].earlier, a);
    EXPECT_EQ(plan.NewFolders(), 1);

    plan = PlanFiles(session.Component(), {a, a}, sales_);
    EXPECT_EQ(plan.files[0].step.ItemName, "Sales#New#A");
    EXPECT_EQ(plan.files[0].step.FolderPath, std::vector<std::string>{"Sales"});
    EXPECT_TRUE(session.Component().AutoNames);

    Settings keep;
    keep.replaceReports = false;
    session.Apply(keep);
    plan = PlanFiles(session.Component(), {a, a}, std::nullopt);
    EXPECT_EQ(plan.files[1].step.Action, TImportAction::Keep);
    EXPECT_EQ(PlanDetails(plan.files[1]), "Sales/New/A (" + a + " puts it there first, and it stays)");
}

// With skip-same a second import of a directory leaves every report as it was and says so; with a
// backup directory each report replaced is kept there, and the run says where.
TEST_P(ImportPlanTest, RunsCountWhatTheyLeftAloneAndSayWhereTheyKeptWhatTheyReplaced) {
    Write("Sales#Costs");
    Write("Sales#New#A");
    Write("#Cover");
    Settings settings;
    settings.skipSame = true;
    settings.backupDirectory = temp_.File("kept");
    Session session(settings);
    session.Open(db_->Url());
    RunOutcome first = ImportDirectory(session.Component(), dir_);
    ASSERT_EQ(first.state, RunOutcome::State::Done) << first.Summary("imported");
    EXPECT_EQ(first.Summary("imported"), "imported 3 reports");
    std::vector<std::string> backups;
    for (const RunItem& item : first.items) {
        backups.insert(backups.end(), item.backups.begin(), item.backups.end());
    }
    EXPECT_EQ(backups, std::vector<std::string>{temp_.File("kept") + "/undated/Sales#Costs.vav"});
    EXPECT_TRUE(std::filesystem::exists(backups.front()));

    const RunOutcome second = ImportDirectory(session.Component(), dir_);
    EXPECT_EQ(second.unchanged, 3);
    EXPECT_EQ(second.Summary("imported", " from in"), "imported 0 of 3 reports from in, 3 unchanged");
    for (const RunItem& item : second.items) {
        EXPECT_EQ(item.action, "unchanged") << item.path;
    }

    Settings keep;
    keep.skipSame = false;
    keep.replaceReports = false;
    session.Apply(keep);
    const RunOutcome kept = ImportFiles(session.Component(), {dir_ + "/#Cover.vav"}, std::nullopt);
    EXPECT_EQ(kept.Summary("imported"), "imported 0 of 1 report, 1 kept");
}

// A session's import parses every text template first: one that does not parse fails with the
// file, the line and the column; told not to validate, the session stores it as it comes.
TEST_P(ImportPlanTest, ASessionValidatesTemplatesUnlessToldNotTo) {
    const std::string broken =
        Write("#Broken", "object ppReport1: TppReport\r\n  Caption = 'open\r\nend\r\n");
    Settings text;
    text.textTemplates = true;
    Session session(text);
    session.Open(db_->Url());
    const RunOutcome refused = ImportFiles(session.Component(), {broken}, std::nullopt);
    ASSERT_TRUE(refused.Failed());
    EXPECT_NE(refused.reason.find(broken + "\": its template does not parse: "), std::string::npos)
        << refused.reason;
    EXPECT_NE(refused.reason.find(" at line 2, column 13"), std::string::npos) << refused.reason;
    EXPECT_EQ(Count("RBITEM"), 1);

    Settings unread;
    unread.validateTemplates = false;
    session.Apply(unread);
    EXPECT_EQ(ImportFiles(session.Component(), {broken}, std::nullopt).state, RunOutcome::State::Done);
    EXPECT_EQ(Count("RBITEM"), 2);
}

TEST(PlanDate, ShowsTheDateOrSaysThereIsNone) {
    EXPECT_EQ(PlanDate(rtl::EncodeDateTime({2024, 5, 17, 13, 45, 10, 0})), "2024-05-17 13:45:10");
    EXPECT_EQ(PlanDate(0), "no date");
    EXPECT_EQ(PlanDate(1e12), "a date out of range");
}

TEST(RunOutcome, ReportsLeftAsTheyWereAreNotCountedAsImported) {
    RunOutcome o;
    o.done = 5;
    o.total = 6;
    o.unchanged = 3;
    o.kept = 1;
    o.failures = 1;
    EXPECT_EQ(o.Summary("imported", " from in"),
              "imported 1 of 6 reports from in, 3 unchanged, 1 kept, 1 failed");
    o.state = RunOutcome::State::Stopped;
    EXPECT_EQ(o.Summary("imported"), "stopped after 5 of 6 reports, 3 unchanged, 1 kept, 1 failed");
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportPlanTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz::host
