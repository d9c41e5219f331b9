// Imports with their options (validation, no replace, skip the same, backups) and their plans, on
// every engine: what each one writes, and that what is to stay as it is is not written at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "database/ExplorerFixture.h"
#include "datafile/DataFile.h"
#include "platform/rtl/DateUtils.h"
#include "support/TempDir.h"

namespace vuzazuz {
namespace {

namespace fs = std::filesystem;
using testing::ExplorerTest;

const std::string kOld = "object Old: TppReport\r\n  Left = 1\r\nend\r\n";
const std::string kNew = "object ppReport1: TppReport\r\n  Left = 10\r\nend\r\n";
// Line 3 breaks off in the middle of a string.
const std::string kBroken = "object ppReport1: TppReport\r\n  Left = 10\r\n  Caption = 'open\r\nend\r\n";

struct FileValues {
    std::string templ = kNew;
    std::int32_t size = 33;
    std::int32_t type = 1;
    double modified = 46000.5;
    double deleted = 0;
};

class ImportOptionsTest : public ExplorerTest {
  protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        component_->ShowProgress = false;
        component_->AutoNames = true;
        explorer_->TemplateFormat = rb::TppFormatType::ftASCII;
        component_->OnBeforeImportReport = [this](std::int32_t folder, const std::string&) {
            events_.push_back("before " + std::to_string(folder));
        };
        component_->OnAfterImportReport = [this](std::int32_t item, const std::string&) {
            events_.push_back("after " + std::to_string(item));
        };
    }

    std::string Write(const std::string& base, const FileValues& v = {}) {
        const std::string path = in_.File(base + ".vav");
        fs::remove(path);
        TDataFile file(path);
        TZavaItemInfo info;
        info.ItemName = "name inside the file";
        info.ItemSize = v.size;
        info.ItemType = v.type;
        info.Modified = v.modified;
        info.Deleted = v.deleted;
        info.Template = v.templ;
        EXPECT_TRUE(component_->SaveExchangeData(&file, &info));
        return path;
    }
    // The report 'Summary' in Sales > Monthly as a row of its own, not through the import.
    std::int32_t StoreOld(std::int32_t size = 7, double modified = 45000.25) {
        const std::int32_t sales = AddFolder("Sales", 0);
        const std::int32_t monthly = AddFolder("Monthly", sales);
        SyncIds();
        Exec(
            "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) VALUES (:F, "
            "'Summary', :S, 1, :M, 0, :T)",
            {monthly, size, modified, rtl::Variant::FromBytes(kOld)});
        return Select("SELECT ItemId FROM RBITEM WHERE Name = 'Summary'").FieldByName("ItemId").AsInteger();
    }
    struct Row {
        std::int32_t id = 0;
        std::string templ;
        std::int32_t size = 0;
        double modified = 0;
    };
    Row Summary() {
        auto& q = Select("SELECT * FROM RBITEM WHERE Name = 'Summary'");
        if (q.Eof()) {
            return {};
        }
        return {q.FieldByName("ItemId").AsInteger(), q.FieldByName("Template").AsString(),
                q.FieldByName("Size").AsInteger(), q.FieldByName("Modified").AsFloat()};
    }
    int Folders() { return Select("SELECT COUNT(*) AS C FROM RBFOLDER").FieldByName("C").AsInteger(); }

    // The component on a connection of its own that may only read: any statement that writes fails.
    void ReadOnly() {
        readOnly_ = std::make_unique<ado::TADOConnection>(db_->Url(), ado::TOpenMode::omReadOnly);
        readOnlyQuery_ = std::make_unique<ado::TADOQuery>(readOnly_.get());
        component_->SetAdoQuery(readOnlyQuery_.get());
    }

    testing::TempDir in_;
    testing::TempDir backups_;
    std::vector<std::string> events_;
    std::unique_ptr<ado::TADOConnection> readOnly_;
    std::unique_ptr<ado::TADOQuery> readOnlyQuery_;
};

// A text template that does not parse is refused before anything happens, with the file, the line
// and the column, in either stored form; without validation the import goes as it always did: the
// text form stores it unread, the binary form fails in its conversion after the first event.
TEST_P(ImportOptionsTest, ValidationRefusesABrokenTemplateBeforeAnythingIsWritten) {
    const struct {
        rb::TppFormatType format;
        bool validate;
        bool stored;
        bool announced;
    } cases[] = {
        {rb::TppFormatType::ftASCII, true, false, false},
        {rb::TppFormatType::ftBinary, true, false, false},
        {rb::TppFormatType::ftASCII, false, true, true},
        {rb::TppFormatType::ftBinary, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format == rb::TppFormatType::ftASCII ? "text" : "binary") +
                     (c.validate ? ", validated" : ", not validated"));
        Exec("DELETE FROM RBITEM");
        Exec("DELETE FROM RBFOLDER");
        events_.clear();
        explorer_->TemplateFormat = c.format;
        component_->ImportOptions.Validate = c.validate;
        const std::string path = Write("New#Path#Summary", {kBroken});
        if (c.stored) {
            EXPECT_TRUE(component_->ImportReport(path, -1));
            EXPECT_EQ(Summary().templ, kBroken);
            continue;
        }
        try {
            (void)component_->ImportReport(path, -1);
            ADD_FAILURE() << "imported";
        } catch (const rtl::EParserError& e) {
            if (c.validate) {
                const std::string message = e.Message();
                EXPECT_EQ(message.rfind("Cannot import \"" + path + "\": its template does not parse: ", 0),
                          0U)
                    << message;
                EXPECT_NE(message.find(" at line 3, column 13"), std::string::npos) << message;
                ASSERT_TRUE(e.Position().has_value());
                EXPECT_EQ(e.Position()->line, 3U);
                EXPECT_EQ(e.Position()->column, 13U);
            }
        }
        EXPECT_EQ(CountItems(), 0);
        EXPECT_EQ(Folders(), 0);
        EXPECT_EQ(!events_.empty(), c.announced);
    }
}

// Without options the import runs its statements as ever, and still says what it did: a new report,
// then one that took the place of the report of its name.
TEST_P(ImportOptionsTest, LastImportSaysWhatAPlainImportDid) {
    const std::string path = Write("Sales#Monthly#Summary");
    ASSERT_TRUE(component_->ImportReport(path, -1));
    EXPECT_EQ(component_->LastImport.Action, TImportAction::Add);
    const std::int32_t first = Summary().id;
    EXPECT_EQ(component_->LastImport.ItemId, first);
    EXPECT_EQ(component_->LastImport.ItemName, "Summary");
    ASSERT_TRUE(component_->ImportReport(path, -1));
    EXPECT_EQ(component_->LastImport.Action, TImportAction::Replace);
    EXPECT_EQ(component_->LastImport.ItemId, Summary().id);
    EXPECT_NE(Summary().id, first);
    EXPECT_TRUE(component_->LastImport.Existing.empty()) << "a plain import looks at no row first";
}

// With replacing off, a report of the name stays as it is, and the import says it kept it; a new
// one is added as ever.
TEST_P(ImportOptionsTest, NoReplaceKeepsTheReportThatIsThere) {
    const std::int32_t old = StoreOld();
    component_->ImportOptions.Replace = false;
    ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary"), -1));
    EXPECT_EQ(component_->LastImport.Action, TImportAction::Keep);
    EXPECT_EQ(component_->LastImport.ItemId, old);
    EXPECT_EQ(Summary().id, old);
    EXPECT_EQ(Summary().templ, kOld);
    const std::int32_t monthly = component_->TargetFolderId;
    EXPECT_EQ(events_, (std::vector<std::string>{"before " + std::to_string(monthly),
                                                 "after " + std::to_string(old)}));

    ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Other"), -1));
    EXPECT_EQ(component_->LastImport.Action, TImportAction::Add);
    EXPECT_EQ(CountItems("Name = 'Other'"), 1);
}

// Skip the same: a file whose template, type, size and dates are the row's leaves it alone; any one
// of them different replaces it, as an import does.
TEST_P(ImportOptionsTest, SkipSameLeavesOnlyAnEqualReportAlone) {
    const struct {
        const char* what;
        FileValues file;
        TImportAction action;
    } cases[] = {
        {"all the same", {}, TImportAction::Unchanged},
        {"another template", {kOld}, TImportAction::Replace},
        {"another size", {kNew, 34}, TImportAction::Replace},
        {"another type", {kNew, 33, 2}, TImportAction::Replace},
        {"another modified date", {kNew, 33, 1, 46000.75}, TImportAction::Replace},
        {"a modified date a second later", {kNew, 33, 1, 46000.5 + 1.0 / 86400}, TImportAction::Replace},
        {"another deleted date", {kNew, 33, 1, 46000.5, 45999.0}, TImportAction::Replace},
    };
    component_->ImportOptions.SkipSame = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary"), -1));
        const std::int32_t first = Summary().id;
        ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary", c.file), -1));
        EXPECT_EQ(component_->LastImport.Action, c.action);
        EXPECT_EQ(Summary().id == first, c.action == TImportAction::Unchanged);
        EXPECT_EQ(Summary().templ, c.file.templ);
        EXPECT_EQ(CountItems(), 1);
    }
    // Two rows of the name are never the same as one file.
    Exec(
        "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) SELECT FolderId, "
        "Name, Size, ItemType, Modified, Deleted, Template FROM RBITEM");
    ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary"), -1));
    EXPECT_EQ(component_->LastImport.Action, TImportAction::Replace);
    EXPECT_EQ(CountItems(), 1);
}

// A template stored in the other form than the explorer's is the same template when its text is
// the file's: a database of text templates under an explorer that stores binary (and the other way
// round) is left as it is.
TEST_P(ImportOptionsTest, TheSameTemplateInTheOtherFormIsTheSame) {
    component_->ImportOptions.SkipSame = true;
    const struct {
        rb::TppFormatType stored;
        rb::TppFormatType then;
    } cases[] = {{rb::TppFormatType::ftASCII, rb::TppFormatType::ftBinary},
                 {rb::TppFormatType::ftBinary, rb::TppFormatType::ftASCII}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored == rb::TppFormatType::ftASCII ? "text under binary" : "binary under text");
        Exec("DELETE FROM RBITEM");
        explorer_->TemplateFormat = c.stored;
        ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary"), -1));
        const Row first = Summary();
        explorer_->TemplateFormat = c.then;
        ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary"), -1));
        EXPECT_EQ(component_->LastImport.Action, TImportAction::Unchanged);
        EXPECT_EQ(Summary().id, first.id);
        EXPECT_EQ(Summary().templ, first.templ);
        // Another template is no more the same for being in the other form.
        ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary", {kOld}), -1));
        EXPECT_EQ(component_->LastImport.Action, TImportAction::Replace);
    }
}

// A second import of the same files writes nothing: it runs on a connection that may only read, and
// every report keeps its id. The binary form compares the converted template.
TEST_P(ImportOptionsTest, ASecondImportWithSkipSameWritesNothing) {
    for (const rb::TppFormatType format : {rb::TppFormatType::ftASCII, rb::TppFormatType::ftBinary}) {
        SCOPED_TRACE(format == rb::TppFormatType::ftASCII ? "text" : "binary");
        component_->SetAdoQuery(adoQ_.get());
        Exec("DELETE FROM RBITEM");
        explorer_->TemplateFormat = format;
        component_->ImportOptions.SkipSame = true;
        const std::vector<std::string> files = {Write("Sales#Monthly#Summary"), Write("Sales#Costs"),
                                                Write("@Old"), Write("#Cover")};
        for (const std::string& file : files) {
            ASSERT_TRUE(component_->ImportReport(file, -1));
        }
        auto& ids = Select("SELECT ItemId FROM RBITEM ORDER BY ItemId");
        std::vector<std::int32_t> before;
        for (; !ids.Eof(); ids.Next()) {
            before.push_back(ids.FieldByName("ItemId").AsInteger());
        }
        ReadOnly();
        for (const std::string& file : files) {
            ASSERT_TRUE(component_->ImportReport(file, -1)) << component_->LastImportError;
            EXPECT_EQ(component_->LastImport.Action, TImportAction::Unchanged) << file;
        }
        auto& again = Select("SELECT ItemId FROM RBITEM ORDER BY ItemId");
        std::vector<std::int32_t> after;
        for (; !again.Eof(); again.Next()) {
            after.push_back(again.FieldByName("ItemId").AsInteger());
        }
        EXPECT_EQ(after, before);
        // The same import without skipping does write, and that connection refuses it.
        component_->ImportOptions.SkipSame = false;
        EXPECT_THROW((void)component_->ImportReport(files.front(), -1), ado::EDatabaseError);
    }
}

// Before a report is replaced its row goes into the backup directory, under its usual name in a
// directory of its modified date; importing that file puts the old version back, in either stored
// form. A second backup of the same date takes the next directory.
TEST_P(ImportOptionsTest, ABackupIsKeptAndPutsTheOldVersionBack) {
    for (const rb::TppFormatType format : {rb::TppFormatType::ftASCII, rb::TppFormatType::ftBinary}) {
        SCOPED_TRACE(format == rb::TppFormatType::ftASCII ? "text" : "binary");
        Exec("DELETE FROM RBITEM");
        Exec("DELETE FROM RBFOLDER");
        fs::remove_all(backups_.Path());
        explorer_->TemplateFormat = format;
        const double modified = rtl::EncodeDateTime({2024, 5, 17, 13, 45, 10, 0});
        StoreOld(7, modified);
        const Row old = Summary();
        component_->ImportOptions.BackupDirectory = backups_.Path();
        ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary"), -1));
        const std::string backup = backups_.File("2024-05-17T134510/Sales#Monthly#Summary.vav");
        EXPECT_EQ(component_->LastImport.Action, TImportAction::Replace);
        EXPECT_EQ(component_->LastImport.Backups, std::vector<std::string>{backup});
        ASSERT_TRUE(fs::exists(backup));
        EXPECT_EQ(component_->LoadReportFromDatabaseByStream(Summary().id), kNew);

        component_->ImportOptions.BackupDirectory.clear();
        ASSERT_TRUE(component_->ImportReport(backup, -1));
        const Row back = Summary();
        EXPECT_EQ(back.size, old.size);
        EXPECT_DOUBLE_EQ(back.modified, old.modified);
        EXPECT_EQ(component_->LoadReportFromDatabaseByStream(back.id), kOld);
        EXPECT_EQ(CountItems(), 1);

        // The row put back has the same date: its backup goes beside the first, not over it.
        component_->ImportOptions.BackupDirectory = backups_.Path();
        ASSERT_TRUE(component_->ImportReport(Write("Sales#Monthly#Summary"), -1));
        EXPECT_EQ(component_->LastImport.Backups,
                  std::vector<std::string>{backups_.File("2024-05-17T134510.2/Sales#Monthly#Summary.vav")});
        component_->ImportOptions.BackupDirectory.clear();
    }
}

// A backup that cannot be written stops that report's import and changes nothing; one written before
// the import failed later is removed with it.
TEST_P(ImportOptionsTest, WithoutItsBackupAReportIsNotReplaced) {
    const std::int32_t old = StoreOld();
    std::ofstream(backups_.File("a file")) << "not a directory";
    component_->ImportOptions.BackupDirectory = backups_.File("a file");
    try {
        (void)component_->ImportReport(Write("Sales#Monthly#Summary"), -1);
        ADD_FAILURE() << "imported";
    } catch (const rtl::EFCreateError& e) {
        EXPECT_EQ(std::string(e.Message())
                      .rfind("Cannot keep report " + std::to_string(old) + " \"Summary\" in \"" +
                                 backups_.File("a file") + "\" before it is replaced",
                             0),
                  0U)
            << e.Message();
    }
    EXPECT_EQ(Summary().id, old);
    EXPECT_EQ(Summary().templ, kOld);

    // The new row's insert fails after the backup was written.
    for (const std::string& statement : testing::RefuseInsertsStatements(GetParam(), "RBITEM")) {
        Exec(statement);
    }
    component_->ImportOptions.BackupDirectory = backups_.File("kept");
    EXPECT_THROW((void)component_->ImportReport(Write("Sales#Monthly#Summary"), -1), ado::EDatabaseError);
    EXPECT_EQ(Summary().id, old);
    EXPECT_TRUE(fs::is_empty(backups_.File("kept")));
}

// A plan says what the import would do, file by file, and writes nothing (its connection may only
// read); it makes no folder and raises no event.
TEST_P(ImportOptionsTest, APlanSaysWhatTheImportWouldDoAndWritesNothing) {
    const std::int32_t old = StoreOld(7, 45000.25);
    const std::int32_t sales =
        Select("SELECT FolderId FROM RBFOLDER WHERE Name = 'Sales'").FieldByName("FolderId").AsInteger();
    Write("Sales#Monthly#Summary");
    Write("Sales#Quarterly#Year#Summary");
    Write("Sales#Costs");
    Write("Bad#One", {kBroken});
    std::ofstream(in_.File("junk.vav")) << "no exchange file";
    component_->ImportOptions.Validate = true;
    ReadOnly();
    const auto plan = [&](const std::string& base, std::int32_t folder = -1) {
        return component_->PlanImportReport(in_.File(base + ".vav"), folder);
    };

    const TImportStep replace = plan("Sales#Monthly#Summary");
    EXPECT_EQ(replace.Action, TImportAction::Replace);
    EXPECT_EQ(replace.FolderPath, (std::vector<std::string>{"Sales", "Monthly"}));
    EXPECT_EQ(replace.NewFolders, 0U);
    ASSERT_EQ(replace.Existing.size(), 1U);
    EXPECT_EQ(replace.Existing[0].ItemId, old);
    EXPECT_EQ(replace.Existing[0].Size, 7);
    EXPECT_DOUBLE_EQ(replace.Existing[0].Modified, 45000.25);
    EXPECT_EQ(replace.Size, 33);
    EXPECT_DOUBLE_EQ(replace.Modified, 46000.5);

    const TImportStep deeper = plan("Sales#Quarterly#Year#Summary");
    EXPECT_EQ(deeper.Action, TImportAction::Add);
    EXPECT_EQ(deeper.FolderPath, (std::vector<std::string>{"Sales", "Quarterly", "Year"}));
    EXPECT_EQ(deeper.NewFolders, 2U);
    EXPECT_EQ(deeper.FolderId, sales);
    EXPECT_EQ(deeper.ItemName, "Summary");
    EXPECT_TRUE(deeper.Existing.empty());

    EXPECT_EQ(plan("Sales#Costs").Action, TImportAction::Add);
    const TImportStep broken = plan("Bad#One");
    EXPECT_EQ(broken.Action, TImportAction::Refuse);
    ASSERT_TRUE(broken.TemplateFault.has_value());
    EXPECT_EQ(broken.TemplateFault->line, 3U);
    const TImportStep junk = plan("junk");
    EXPECT_EQ(junk.Action, TImportAction::Refuse);
    EXPECT_EQ(junk.Reason, "Cannot import \"" + in_.File("junk.vav") +
                               "\": it holds no report record (it is empty or cut short)");

    component_->AutoNames = false;
    const TImportStep missing = plan("Sales#Costs", 999);
    EXPECT_EQ(missing.Action, TImportAction::Refuse);
    EXPECT_EQ(missing.Reason, "there is no folder with id 999");
    component_->AutoNames = true;

    component_->ImportOptions.SkipSame = true;
    component_->ImportOptions.Replace = false;
    EXPECT_EQ(plan("Sales#Monthly#Summary").Action, TImportAction::Keep);

    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(Folders(), 2);
    EXPECT_EQ(CountItems(), 1);
}

// A plan runs beside a peer that holds a write transaction open: it waits for no write lock.
TEST_P(ImportOptionsTest, APlanWaitsForNoWriter) {
    StoreOld();
    Write("Sales#Monthly#Summary");
    ado::TADOConnection peer(db_->Url());
    peer.BeginTrans(ado::TTransactionKind::tkWrite);
    peer.Execute("UPDATE RBITEM SET Size = 99");
    ReadOnly();
    EXPECT_EQ(component_->PlanImportReport(in_.File("Sales#Monthly#Summary.vav"), -1).Action,
              TImportAction::Replace);
    peer.RollbackTrans();
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportOptionsTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         testing::EngineName);

}  // namespace
}  // namespace vuzazuz
