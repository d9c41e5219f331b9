#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "component/RuzoruzIvovizev.h"
#include "database/ExplorerFixture.h"
#include "datafile/DataFile.h"
#include "platform/vcl/UserInput.h"
#include "support/Files.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::Engine;
using testing::ExplorerTest;

const std::string kTemplate = "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n";

class ExportTest : public ExplorerTest {
  protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        component_->ExportDirectory = out.Path();
        component_->ShowProgress = false;
    }
    [[nodiscard]] std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out.Path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    TZavaItemInfo Read(const std::string& file) {
        TDataFile f(out.File(file), TDataFileAccess::ReadOnly);
        TZavaItemInfo info;
        EXPECT_TRUE(component_->ReadExchangeData(&f, &info));
        return info;
    }
    testing::TempDir out;
};

TEST_P(ExportTest, OneReportCarriesItsFolderPathAndFields) {
    const auto sales = AddFolder("Sales", 0);
    const auto monthly = AddFolder("Monthly", sales);
    const auto id = AddItem(monthly, "Summary", kTemplate);
    Exec("UPDATE RBITEM SET Size = 77, ItemType = 1, Modified = 46000.25 WHERE ItemId = :I", {id});
    std::vector<std::string> events;
    component_->OnBeforeExportReport = [&](std::int32_t item, std::int32_t folder, const std::string& name) {
        events.push_back("before " + std::to_string(item) + " " + std::to_string(folder) + " " + name);
    };
    component_->OnAfterExportReport = [&](std::int32_t item, const std::string& file) {
        events.push_back("after " + std::to_string(item) + " " + file);
    };
    ASSERT_TRUE(component_->ExportReport(id));
    EXPECT_EQ(Files(), std::vector<std::string>{"Sales#Monthly#Summary.vav"});
    EXPECT_EQ(events, (std::vector<std::string>{
                          "before " + std::to_string(id) + " " + std::to_string(monthly) + " Summary",
                          "after " + std::to_string(id) + " " + out.File("Sales#Monthly#Summary")}));
    const TZavaItemInfo info = Read("Sales#Monthly#Summary.vav");
    EXPECT_EQ(info.ItemName, "Summary");
    EXPECT_EQ(info.FolderId, monthly);
    EXPECT_EQ(info.ItemId, id);
    EXPECT_EQ(info.ItemSize, 77);
    EXPECT_EQ(info.Modified, 46000.25);
    EXPECT_EQ(info.Deleted, 0);  // a Null deleted date is no date
    EXPECT_EQ(info.Template, kTemplate);
}

TEST_P(ExportTest, NamesFollowTheSettings) {
    const auto bin = AddItem(-2, "  Old list ", kTemplate);
    const auto root = AddItem(0, "Cover", kTemplate);
    ASSERT_TRUE(component_->ExportReport(bin));
    ASSERT_TRUE(component_->ExportReport(root));
    component_->AutoNames = false;
    ASSERT_TRUE(component_->ExportReport(root, 0, "Plain#Name"));
    EXPECT_EQ(Files(), (std::vector<std::string>{"#Cover.vav", "@Old list.vav", "Plain#Name.vav"}));
}

TEST_P(ExportTest, FalseWithoutSideEffects) {
    const auto empty = AddItem(0, "Empty", "");
    const auto nullTemplate = AddItem(0, "NoTemplate");
    AddItem(0, "Bad[1]", kTemplate);
    int events = 0;
    component_->OnBeforeExportReport = [&](std::int32_t, std::int32_t, const std::string&) { ++events; };
    fs::create_directories(out.File("keep"));
    {
        TDataFile old(out.File("#Empty.vav"));
        old.WriteString("S", "v", "old");
    }
    const auto before = fs::file_size(out.File("#Empty.vav"));
    // Each refusal says which report and why, in words a user knows.
    const std::pair<std::function<bool()>, std::string> cases[] = {
        {[&] { return component_->ExportReport(987654); }, "there is no report with item id 987654"},
        {[&] { return component_->ExportReport(empty); },
         "report " + std::to_string(empty) + " \"Empty\" has no template"},
        {[&] { return component_->ExportReport(nullTemplate); },
         "report " + std::to_string(nullTemplate) + " \"NoTemplate\" has no template"},
        {[&] { return component_->ExportReport(0, 0, "Bad[1]"); }, "may not hold (< > \" [ ] |)"},
        {[&] { return component_->ExportFolder(4242); }, "there is no folder with id 4242"},
    };
    for (const auto& [call, message] : cases) {
        EXPECT_FALSE(call());
        EXPECT_NE(component_->LastExportError.find(message), std::string::npos)
            << component_->LastExportError << "\n  expected: " << message;
    }
    EXPECT_EQ(events, 0);
    EXPECT_EQ(fs::file_size(out.File("#Empty.vav")), before);
    EXPECT_EQ(Files(), (std::vector<std::string>{"#Empty.vav", "keep"}));
}

TEST_P(ExportTest, DatabaseContentCannotWriteOutsideTheDirectory) {
    const auto sneaky = AddFolder("../../escape", 0);
    AddItem(sneaky, "R", kTemplate);
    const auto direct = AddItem(0, "x/../../y", kTemplate);
    component_->AutoNames = false;
    EXPECT_FALSE(component_->ExportReport(direct, 0, "x/../../y"));
    EXPECT_NE(component_->LastExportError.find("holds a \"/\""), std::string::npos);
    component_->AutoNames = true;
    EXPECT_FALSE(component_->ExportFolder(sneaky));
    EXPECT_NE(component_->LastExportError.find("the folder name \"../../escape\""), std::string::npos)
        << component_->LastExportError;
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(fs::exists(fs::path(out.Path()).parent_path() / "escape#R.vav"));
}

TEST_P(ExportTest, ReplacesAnOldFileButLeavesAReadOnlyOne) {
    const auto id = AddItem(0, "R", kTemplate);
    {
        TDataFile old(out.File("#R.vav"));
        old.WriteString("Junk", "v", std::string(5000, 'j'));
    }
    ASSERT_TRUE(component_->ExportReport(id));
    {
        TDataFile f(out.File("#R.vav"), TDataFileAccess::ReadOnly);
        EXPECT_EQ(f.GetSectionCount(), 8);  // replaced, not appended to
    }
    chmod(out.File("#R.vav").c_str(), 0444);
    const auto size = fs::file_size(out.File("#R.vav"));
    bool before = false;
    bool after = false;
    component_->OnBeforeExportReport = [&](std::int32_t, std::int32_t, const std::string&) { before = true; };
    component_->OnAfterExportReport = [&](std::int32_t, const std::string&) { after = true; };
    Exec("UPDATE RBITEM SET Name = 'R' WHERE ItemId = :I", {id});
    EXPECT_FALSE(component_->ExportReport(id));
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_EQ(fs::file_size(out.File("#R.vav")), size);
    chmod(out.File("#R.vav").c_str(), 0644);
}

TEST_P(ExportTest, AnErrorInAHandlerIsFalseAndKeptForTheHost) {
    const auto id = AddItem(0, "R", kTemplate);
    component_->OnBeforeExportReport = [](std::int32_t, std::int32_t, const std::string&) {
        throw rtl::EInvalidOperation("host says no");
    };
    EXPECT_FALSE(component_->ExportReport(id));
    EXPECT_EQ(component_->LastExportError, "host says no");
    EXPECT_TRUE(Files().empty());
}

// The error of an export belongs to that export: every public operation starts with none, so a
// success after a failure leaves none behind.
TEST_P(ExportTest, EveryExportOperationClearsTheLastError) {
    const auto folder = AddFolder("F", 0);
    const auto id = AddItem(folder, "R", kTemplate);
    const std::pair<const char*, std::function<bool()>> operations[] = {
        {"ExportReport(id)", [&] { return component_->ExportReport(id); }},
        {"ExportReport(id, folder, name)", [&] { return component_->ExportReport(id, folder, "R"); }},
        {"ExportFolder", [&] { return component_->ExportFolder(folder); }},
        {"ExportFolderWithSubFolders", [&] { return component_->ExportFolderWithSubFolders(0); }},
        {"DoExportFolder",
         [&] { return component_->DoExportFolder(folder, TExpImpFolderOptions::tExpImpFolderOnly); }},
        {"ExportFolder (empty folder)", [&] { return component_->ExportFolder(AddFolder("E", 0)); }},
    };
    for (const auto& [what, operation] : operations) {
        component_->LastExportError = "an error of an earlier export";
        EXPECT_TRUE(operation()) << what << ": " << component_->LastExportError;
        EXPECT_EQ(component_->LastExportError, "") << what;
    }
}

// A write that fails half way (the file-size limit cuts it): the old file survives whole and no
// temporary file is left. Run in a child so that the limit stays there.
TEST_P(ExportTest, AWriteThatFailsInTheMiddleLosesNothing) {
    if (GetParam() == Engine::Firebird) {
        GTEST_SKIP() << "Firebird's embedded engine writes its database file as it reads (a transaction's "
                        "start): the file-size limit stops the engine before the exchange file";
    }
    const std::string big = "object R: TppReport\r\n" + std::string(200000, 'x') + "\r\nend\r\n";
    const auto id = AddItem(0, "Big", big);
    {
        TDataFile old(out.File("#Big.vav"));
        old.WriteString("Old", "v", "the old file");
    }
    const std::string oldBytes = testing::ReadBytes(out.File("#Big.vav"));
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = component_->ExportReport(id);
        _exit(!ok && component_->LastExportError.find("Cannot write") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing::ReadBytes(out.File("#Big.vav")), oldBytes);
    EXPECT_EQ(Files(), std::vector<std::string>{"#Big.vav"});
}

// The exchange file's name may take all 255 bytes the file system allows; what a writer killed
// half way left in the directory earlier goes with the next export into it; a failure names the
// exchange file, not a temporary one.
TEST_P(ExportTest, LongNamesLeftoversAndErrorsNameTheExchangeFile) {
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string leftover = ".vzz-" + std::to_string(gone) + "-Ab12Cd.tmp";
    testing::WriteBytes(out.File(leftover), "half of an earlier file");
    // Three folders of 60 characters and a report name short enough to read back whole.
    const auto a = AddFolder(std::string(60, 'a'), 0);
    const auto b = AddFolder(std::string(60, 'b'), a);
    const auto c = AddFolder(std::string(60, 'c'), b);
    const std::string path =
        std::string(60, 'a') + "#" + std::string(60, 'b') + "#" + std::string(60, 'c') + "#";
    for (const std::size_t length : {std::size_t{248}, std::size_t{255}}) {
        const std::string name(length - 4 - path.size(), 'n');
        const auto id = AddItem(c, name, kTemplate);
        EXPECT_TRUE(component_->ExportReport(id, c, name)) << component_->LastExportError;
        ASSERT_EQ((path + name + ".vav").size(), length);
        EXPECT_EQ(Read(path + name + ".vav").ItemName, name);
    }
    const auto id = AddItem(0, "R", kTemplate);
    component_->AutoNames = false;
    EXPECT_FALSE(fs::exists(out.File(leftover)));
    EXPECT_EQ(Files().size(), 2u);
    component_->ExportDirectory = out.File("missing");
    EXPECT_FALSE(component_->ExportReport(id, 0, "R"));
    EXPECT_NE(component_->LastExportError.find(out.File("missing") + "/R.vav"), std::string::npos)
        << component_->LastExportError;
    EXPECT_EQ(component_->LastExportError.find(".vzz-"), std::string::npos) << component_->LastExportError;
}

// Two reports of one name in a folder have one file name: within a run, the second fails rather
// than write over the first's file, in a folder run and in a tree run alike. Outside a run each
// export replaces the file, as ever.
TEST_P(ExportTest, ARunWritesNoReportOverAnotherReportsFile) {
    const auto folder = AddFolder("F", 0);
    AddItem(folder, "X", kTemplate, 7);
    AddItem(folder, "X", "object Second: TppReport\r\nend\r\n", 12);
    AddItem(folder, "Y", kTemplate, 20);
    SyncIds();
    const std::string expected =
        "report 12 \"X\" would overwrite the file of report 7 (\"" + out.File("F#X.vav") + "\")";
    const std::pair<const char*, std::function<bool()>> runs[] = {
        {"ExportFolder", [&] { return component_->ExportFolder(folder); }},
        {"ExportFolderWithSubFolders", [&] { return component_->ExportFolderWithSubFolders(0); }},
    };
    for (const auto& [what, run] : runs) {
        SCOPED_TRACE(what);
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        EXPECT_FALSE(run());
        EXPECT_EQ(component_->LastExportError, expected);
        EXPECT_EQ(Files(), std::vector<std::string>{"F#X.vav"});
        EXPECT_EQ(Read("F#X.vav").ItemId, 7);
    }
    // Each run starts with no file written.
    EXPECT_FALSE(component_->ExportFolder(folder));
    EXPECT_EQ(component_->LastExportError, expected);
    ASSERT_TRUE(component_->ExportReport(12));
    EXPECT_EQ(Read("F#X.vav").ItemId, 12);
}

// The component's query, with a hook after each statement that returns rows.
class HookedQuery : public ado::TADOQuery {
  public:
    using ado::TADOQuery::TADOQuery;
    std::function<void(const std::string& sql)> afterOpen;
    void Open() override {
        ado::TADOQuery::Open();
        if (afterOpen) {
            afterOpen(SQL().Text());
        }
    }
};

// Another program commits a new version of the report (name, size and template together) after
// every statement that reads the item table: one report's file still holds one version whole, the
// version that its first read saw.
TEST_P(ExportTest, OneReportIsReadAsOfOneMoment) {
    const auto version = [](int v) {
        return "object R: TppReport\r\n  Tag = " + std::to_string(v) + "\r\nend\r\n";
    };
    HookedQuery query(connection_.get());
    component_->SetAdoQuery(&query);
    ado::TADOConnection other(db_->Url());
    int committed = 1;
    std::int32_t id = 0;
    query.afterOpen = [&](const std::string& sql) {
        if (sql.find("RBITEM") == std::string::npos) {
            return;
        }
        ++committed;
        ado::TADOQuery update(&other);
        update.SQL().Add("UPDATE RBITEM SET Name = :N, Size = :S, Template = :T WHERE ItemId = :I");
        update.ParamByName("N").Value = "R" + std::to_string(committed);
        update.ParamByName("S").Value = committed;
        update.ParamByName("T").Value = rtl::Variant::FromBytes(version(committed));
        update.ParamByName("I").Value = id;
        ASSERT_EQ(update.ExecSQL(), 1);
    };
    const std::pair<const char*, std::function<bool(int first)>> exports[] = {
        {"ExportReport(id)", [&](int) { return component_->ExportReport(id); }},
        {"ExportReport(id, folder, name)",
         [&](int first) { return component_->ExportReport(id, 0, "R" + std::to_string(first)); }},
    };
    for (const auto& [what, run] : exports) {
        SCOPED_TRACE(what);
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        id = AddItem(0, "R1", version(1));
        Exec("UPDATE RBITEM SET Size = 1 WHERE ItemId = :I", {id});
        committed = 1;
        ASSERT_TRUE(run(1)) << component_->LastExportError;
        EXPECT_GT(committed, 2) << "the other program committed between the reads";
        ASSERT_EQ(Files(), std::vector<std::string>{"#R1.vav"});
        const TZavaItemInfo info = Read("#R1.vav");
        EXPECT_EQ(info.ItemSize, 1);
        EXPECT_EQ(info.Template, version(1));
        Exec("DELETE FROM RBITEM");
    }
}

TEST_P(ExportTest, FolderRunsInItemOrderWithProgress) {
    const auto folder = AddFolder("F", 0);
    AddItem(folder, "twelve", kTemplate, 12);
    AddItem(folder, "five", kTemplate, 5);
    AddItem(folder, "nine", kTemplate, 9);
    SyncIds();
    std::vector<std::string> order;
    std::vector<std::pair<int, int>> progress;
    component_->OnBeforeExportReport = [&](std::int32_t, std::int32_t, const std::string& n) {
        order.push_back(n);
    };
    component_->OnProgress = [&](std::int32_t c, std::int32_t t) { progress.emplace_back(c, t); };
    ASSERT_TRUE(component_->ExportFolder(folder));
    EXPECT_EQ(order, (std::vector<std::string>{"five", "nine", "twelve"}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    EXPECT_FALSE(component_->ExportFolder(4242));
    const auto empty = AddFolder("Empty", 0);
    progress.clear();
    EXPECT_TRUE(component_->ExportFolder(empty));
    EXPECT_TRUE(progress.empty());
}

TEST_P(ExportTest, TreeRunsDepthFirstAndStopsAtAFailure) {
    AddFolder("two", 0, 2);
    AddFolder("five", 2, 5);
    AddFolder("three", 2, 3);
    AddFolder("eight", 5, 8);
    SyncIds();
    AddItem(2, "a", kTemplate);
    AddItem(2, "b", kTemplate);
    AddItem(5, "c", kTemplate);
    for (const char* n : {"d", "e", "f", "g"}) {
        AddItem(8, n, kTemplate);
    }
    std::vector<std::pair<int, int>> progress;
    component_->OnProgress = [&](std::int32_t c, std::int32_t t) { progress.emplace_back(c, t); };
    ASSERT_TRUE(component_->ExportFolderWithSubFolders(2));
    ASSERT_EQ(progress.size(), 7u);
    EXPECT_EQ(progress.front(), std::make_pair(0, 7));
    EXPECT_EQ(progress.back(), std::make_pair(6, 7));
    EXPECT_EQ(component_->FolderList->Count(), 0);
    EXPECT_EQ(Files().size(), 7u);
    EXPECT_NE(std::find(Files().begin(), Files().end(), "two#five#eight#g.vav"), Files().end());

    // The second report of folder 5's subtree has no template: the run ends there.
    fs::remove_all(out.Path());
    fs::create_directories(out.Path());
    Exec("UPDATE RBITEM SET Template = NULL WHERE Name = 'e'");
    std::vector<std::string> order;
    component_->OnBeforeExportReport = [&](std::int32_t, std::int32_t, const std::string& n) {
        order.push_back(n);
    };
    EXPECT_FALSE(component_->ExportFolderWithSubFolders(2));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_P(ExportTest, StopDuringTheSecondReport) {
    component_->ShowProgress = true;
    const auto folder = AddFolder("F", 0);
    for (const char* n : {"r1", "r2", "r3", "r4"}) {
        AddItem(folder, n, kTemplate);
    }
    int exported = 0;
    component_->OnAfterExportReport = [&](std::int32_t, const std::string&) {
        // The user clicks Stop while the second report is being written.
        if (++exported == 2) {
            vcl::PostClick(*component_->ProgressForm->btnStop);
        }
    };
    EXPECT_TRUE(component_->ExportFolder(folder));
    EXPECT_EQ(exported, 2);
    EXPECT_FALSE(component_->ProgressForm->Visible());
    EXPECT_EQ(Files().size(), 2u);
}

// A folder run reads in one transaction; what a host's handler writes on the same connection meanwhile
// is kept, not rolled back with it.
TEST_P(ExportTest, HostWritesDuringAFolderRunAreKept) {
    const auto folder = AddFolder("F", 0);
    AddItem(folder, "r1", kTemplate);
    AddItem(folder, "r2", kTemplate);
    component_->OnAfterExportReport = [&](std::int32_t, const std::string& file) {
        Exec("INSERT INTO RBFOLDER (Name, ParentId) VALUES (:N, 0)",
             {"log " + fs::path(file).filename().string()});
    };
    ASSERT_TRUE(component_->ExportFolder(folder));
    EXPECT_FALSE(connection_->InTransaction());
    EXPECT_EQ(
        Select("SELECT COUNT(*) AS C FROM RBFOLDER WHERE Name LIKE 'log %'").FieldByName("C").AsInteger(), 2);
}

// Another program changes the folder while a run is under way: the run writes the folder as it was
// when it began, and the other program's writes go through at once.
TEST_P(ExportTest, AFolderRunIsOneSnapshotAndHoldsUpNoWriter) {
    const auto folder = AddFolder("F", 0);
    for (const char* n : {"r1", "r2", "r3"}) {
        AddItem(folder, n, kTemplate);
    }
    ado::TADOConnection other(db_->Url());
    bool changed = false;
    component_->OnBeforeExportReport = [&](std::int32_t, std::int32_t, const std::string&) {
        if (!changed) {
            changed = true;
            other.Execute("DELETE FROM RBITEM WHERE Name = 'r3'");
            ado::TADOQuery insert(&other);
            insert.SQL().Add("INSERT INTO RBITEM (FolderId, Name, Size, ItemType) VALUES (:F, 'r4', 0, 1)");
            insert.ParamByName("F").Value = folder;
            ASSERT_EQ(insert.ExecSQL(), 1);
        }
    };
    ASSERT_TRUE(component_->ExportFolder(folder)) << component_->LastExportError;
    EXPECT_TRUE(changed);
    EXPECT_EQ(Files(), (std::vector<std::string>{"F#r1.vav", "F#r2.vav", "F#r3.vav"}));
    ado::TADOQuery count(&other);
    count.SQL().Add("SELECT COUNT(*) AS C FROM RBITEM WHERE Name IN ('r3', 'r4')");
    count.Open();
    EXPECT_EQ(count.FieldByName("C").AsInteger(), 1) << "the other program's writes went through";
}

TEST_P(ExportTest, ARunThatFailsNamesTheReportAndTheReason) {
    const auto folder = AddFolder("F", 0);
    AddItem(folder, "good", kTemplate);
    const auto kept = AddItem(folder, "kept", kTemplate);
    AddItem(folder, "after", kTemplate);
    testing::WriteBytes(out.File("F#kept.vav"), "old");
    ASSERT_EQ(::chmod(out.File("F#kept.vav").c_str(), 0444), 0);
    EXPECT_FALSE(component_->ExportFolder(folder));
    EXPECT_EQ(component_->LastExportError, "report " + std::to_string(kept) + " \"kept\": \"" +
                                               out.File("F#kept.vav") + "\" is read-only");
    EXPECT_EQ(Files(), (std::vector<std::string>{"F#good.vav", "F#kept.vav"}));
}

// Tables with primary keys only, as many explorer databases have them: a tree run reads the item
// listings in one pass, and exports the same files with the same events as over indexed tables.
TEST_P(ExportTest, TreeRunWithoutTheFolderIndexesIsTheSame) {
    AddFolder("two", 0, 2);
    AddFolder("five", 2, 5);
    AddFolder("three", 2, 3);
    AddFolder("other", 0, 9);
    SyncIds();
    AddItem(5, "c", kTemplate);
    AddItem(2, "b", kTemplate);
    AddItem(3, "d", kTemplate);
    AddItem(9, "outside", kTemplate);
    AddItem(2, "a", kTemplate);
    Exec("INSERT INTO RBITEM (Name, Size, ItemType, Template) VALUES ('no folder', 0, 1, NULL)");
    const auto run = [&] {
        std::vector<std::string> events;
        component_->OnProgress = [&](std::int32_t c, std::int32_t t) {
            events.push_back(std::to_string(c) + "/" + std::to_string(t));
        };
        component_->OnBeforeExportReport = [&](std::int32_t id, std::int32_t folder, const std::string& n) {
            events.push_back(std::to_string(id) + "@" + std::to_string(folder) + ":" + n);
        };
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        EXPECT_TRUE(component_->ExportFolderWithSubFolders(2)) << component_->LastExportError;
        const std::vector<std::string> files = Files();
        events.insert(events.end(), files.begin(), files.end());
        return events;
    };
    const std::vector<std::string> indexed = run();
    EXPECT_EQ(indexed.size(), 4u + 4u + 4u);
    ASSERT_TRUE(rb::HasIndex(*connection_, "RBITEM", {"FolderId"}));
    adoQ_->Close();
    Exec(DropIndexStatement(GetParam(), "RBITEM_FOLDER", "RBITEM"));
    Exec(DropIndexStatement(GetParam(), "RBITEM_FOLDER_NAME", "RBITEM"));
    ASSERT_FALSE(rb::HasIndex(*connection_, "RBITEM", {"FolderId"}));
    EXPECT_EQ(run(), indexed);
}

// Where the ids are the item table's key, a run reads its reports' rows a batch of ids at a time. It
// exports what reading each report's row on its own exports: across batches, with a handler that
// runs statements on the run's query between reports, and over a table whose ids are no key, where
// a report whose id another row shares has no row of its own.
TEST_P(ExportTest, BatchedReadsExportWhatReadingEachRowExports) {
    AddFolder("big", 0, 2);
    AddFolder("small", 2, 3);
    SyncIds();
    std::int32_t twin = 0;
    for (int i = 0; i < 150; ++i) {
        const std::int32_t id =
            AddItem(i % 9 == 0 ? 3 : 2, "r" + std::to_string(i),
                    "object R: TppReport\r\n  Tag = " + std::to_string(i) + "\r\nend\r\n");
        twin = i == 100 ? id : twin;
    }
    std::vector<std::string> events;
    const auto run = [&](bool interleave) {
        events.clear();
        component_->OnBeforeExportReport = [&, interleave](std::int32_t id, std::int32_t folder,
                                                           const std::string& n) {
            events.push_back(std::to_string(id) + "@" + std::to_string(folder) + ":" + n);
            if (interleave && id % 7 == 0) {
                (void)component_->RunSQLSelectReports(3);
            }
        };
        fs::remove_all(out.Path());
        fs::create_directories(out.Path());
        EXPECT_TRUE(component_->ExportFolderWithSubFolders(2)) << component_->LastExportError;
        for (const std::string& file : Files()) {
            events.push_back(file + " " + Read(file).Template);
        }
        return events;
    };
    const std::vector<std::string> keyed = run(false);
    ASSERT_EQ(keyed.size(), 300u);
    EXPECT_EQ(keyed[0], "2@2:r1");
    EXPECT_EQ(run(true), keyed);

    if (GetParam() == Engine::Firebird) {
        // No CREATE TABLE ... AS there: the copy is made and filled.
        Exec(std::string(
                 "CREATE TABLE RBITEM2 (ItemId INTEGER, FolderId INTEGER, Name VARCHAR(255), Size INTEGER, "
                 "ItemType INTEGER, Modified DOUBLE PRECISION, Deleted DOUBLE PRECISION, Template ") +
             BlobType() + ")");
        Exec("INSERT INTO RBITEM2 SELECT * FROM RBITEM");
    } else {
        Exec("CREATE TABLE RBITEM2 AS SELECT * FROM RBITEM");
    }
    ASSERT_FALSE(rb::HasUniqueColumn(*connection_, "RBITEM2", "ItemId"));
    explorer_->ItemTableName = "RBITEM2";
    EXPECT_EQ(run(false), keyed);
    Exec("INSERT INTO RBITEM2 (ItemId, FolderId, Name, Size, ItemType) VALUES (:I, 999, 'twin', 0, 1)",
         {twin});
    EXPECT_FALSE(component_->ExportFolderWithSubFolders(2));
    EXPECT_EQ(component_->LastExportError, "report " + std::to_string(twin) +
                                               " \"r100\": there is no report with item id " +
                                               std::to_string(twin));
}

// What one run reads, counted by the server for the run's transaction: each folder's listing once
// (or one pass over a table without the folder index), the rows of each folder's reports with their
// templates in one batch (the ids being the table's key), and each folder's row once however many
// of its reports name it.
TEST_P(ExportTest, ATreeRunReadsEachRowOnce) {
    if (!Pg()) {
        GTEST_SKIP() << "the server counts the scans";
    }
    AddFolder("top", 0, 2);
    AddFolder("mid", 2, 5);
    AddFolder("low", 5, 8);
    SyncIds();
    for (const std::int32_t folder : {2, 5, 8}) {
        for (const char* n : {"a", "b", "c", "d"}) {
            AddItem(folder, n, kTemplate);
        }
    }
    component_->AutoNames = true;
    const auto scans = [&](const char* table) {
        (void)Select("SELECT pg_stat_clear_snapshot() IS NULL AS C");
        return Select(std::string(
                          "SELECT COALESCE(seq_scan, 0) + COALESCE(idx_scan, 0) AS S FROM "
                          "pg_stat_xact_user_tables WHERE schemaname = current_schema() AND relname = '") +
                      table + "'")
            .FieldByName("S")
            .AsInteger();
    };
    for (const bool indexed : {true, false}) {
        if (!indexed) {
            Exec(DropIndexStatement(GetParam(), "RBITEM_FOLDER", "RBITEM"));
            Exec(DropIndexStatement(GetParam(), "RBITEM_FOLDER_NAME", "RBITEM"));
        }
        connection_->BeginTrans(ado::TTransactionKind::tkSnapshot);
        const int items = scans("rbitem");
        const int folders = scans("rbfolder");
        ASSERT_TRUE(component_->ExportFolderWithSubFolders(2)) << component_->LastExportError;
        EXPECT_EQ(scans("rbitem") - items, (indexed ? 3 : 1) + 3) << (indexed ? "indexed" : "keys only");
        // The tree walk's own statements, and one row per folder for the twelve reports' names.
        EXPECT_LT(scans("rbfolder") - folders, 12 + 3 * 3);
        connection_->CommitTrans();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
