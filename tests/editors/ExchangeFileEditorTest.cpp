// The exchange file editor driven headless on real exchange files: what it shows, saving into the
// file and into another one, refreshing, conversion errors, a missing path, a file of another kind,
// and the date-time text of its date edits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "editors/ExchangeFileEditor.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/Files.h"
#include "support/OrdinaryUser.h"
#include "support/TempDir.h"

namespace vuzazuz::testing {
namespace {

std::string Bytes(const std::string& path) {
    return ReadBytes(path);
}

// The record SetUp writes into path_. Its Template already has CR LF after each line, so it reads
// back unchanged. Both dates fall on whole seconds, so their edit text loses nothing. Deleted is
// at midnight and shows as a date alone, while Modified shows its time too.
TZavaItemInfo Sample() {
    TZavaItemInfo info;
    info.ItemName = "Monthly summary";
    info.FolderId = 7;
    info.ItemId = 42;
    info.ItemSize = 1234;
    info.ItemType = 1;
    info.Modified = rtl::EncodeDateTime({2024, 3, 15, 14, 30, 45, 0});
    info.Deleted = rtl::EncodeDateTime({2023, 12, 1, 0, 0, 0, 0});
    info.Template = "object ppReport1: TppReport\r\n  Caption = 'Sales'\r\nend\r\n";
    return info;
}

// The process-wide date and time formats, put back after the test.
class FormatsAs {
  public:
    // The formats are copied in the initialiser list, before the body overwrites two of them.
    // Copied any later, the destructor would put back the test's own formats.
    FormatsAs(std::string date, std::string time) : saved_(rtl::FormatSettings) {
        rtl::FormatSettings.ShortDateFormat = std::move(date);
        rtl::FormatSettings.LongTimeFormat = std::move(time);
    }
    ~FormatsAs() { rtl::FormatSettings = saved_; }
    // A copy would put the formats back a second time, at the end of its own life.
    FormatsAs(const FormatsAs&) = delete;
    FormatsAs& operator=(const FormatsAs&) = delete;

  private:
    rtl::TFormatSettings saved_;
};

// A test first queues the user's actions and the answers to dialogs and boxes, then calls
// EditExchangeFile, which runs that script while the window is open and returns once it has
// closed. Checks of the open window therefore sit inside queued actions, and checks of the file
// and the recorded boxes follow the call. A script that is not meant to end in an exception needs
// a step that closes the window.
class ExchangeFileEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        // The widgetset's ownership went to SetWidgetset, so this pointer is borrowed and ends
        // with SetWidgetset(nullptr) in TearDown.
        ws_ = vcl::HeadlessWidgetset::Current();
        component_.SetReportExplorer(&explorer_);
        path_ = dir_.File("Reports#Monthly summary.vav");
        Write(path_, Sample());
    }
    void TearDown() override {
        // The handlers that tests install capture locals of the test body by reference, and those
        // are gone by now. Clear the handler before the pending messages run, so that none of them
        // can call it.
        vcl::Application().OnException = nullptr;
        // Messages still waiting are handled while the headless widgetset is in place.
        vcl::Application().ProcessMessages();
        (void)vcl::SetWidgetset(nullptr);
    }

    // The record is taken by value because SaveExchangeData wants a pointer it could write
    // through, and callers go on comparing with their own copy. The TDataFile ends with the
    // function, so the path can be opened again straight afterwards. A failed ASSERT_TRUE leaves
    // this helper but not the test that called it.
    void Write(const std::string& path, TZavaItemInfo info) {
        TDataFile file(path);
        ASSERT_TRUE(component_.SaveExchangeData(&file, &info));
    }
    TZavaItemInfo Read(const std::string& path) {
        // Opened read-only, so that checking a file cannot change the bytes a test compares later.
        TDataFile file(path, TDataFileAccess::ReadOnly);
        TZavaItemInfo info;
        // EXPECT rather than ASSERT: googletest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE(component_.ReadExchangeData(&file, &info));
        return info;
    }

    // The queued actions call this when they run, not when they are queued, so a script can be
    // written before the form is there to refer to.
    TfrmExchangeFileEditor& Form() { return *component_.ExchangeFileEditorForm; }
    void Then(std::function<void()> action) { ws_->QueueUserAction(std::move(action)); }
    // The edit is named by a pointer to member, since the control itself is looked up through
    // Form() only when the action runs. The text is captured by value because the action outlives
    // this call.
    void Edit(vcl::TEdit* TfrmExchangeFileEditor::*edit, const std::string& text) {
        Then([this, edit, text] { vcl::PostEdit(*(Form().*edit), text); });
    }
    void Click(vcl::TButton* TfrmExchangeFileEditor::*button) {
        Then([this, button] { vcl::PostClick(*(Form().*button)); });
    }
    void Escape() {
        // The key goes to an edit, not to the form. The form sees it because KeyPreview is on,
        // which WindowAsDesignedShowsEveryField checks.
        Then([this] { vcl::PostKeyDown(*Form().EditItemName, vcl::VK_ESCAPE); });
    }
    // Every edit's text, in the order of the window.
    std::vector<std::string> Shown() {
        // Tests pick values out by index, so the order matters: 0 is the item name, 1 the folder
        // id, 2 the item id, 3 the size, 4 the type, 5 and 6 the dates and 7 the template.
        TfrmExchangeFileEditor& f = Form();
        return {f.EditItemName->Text(), f.EditFolderId->Text(), f.EditItemId->Text(),  f.EditSize->Text(),
                f.EditItemType->Text(), f.EditModified->Text(), f.EditDeleted->Text(), f.MemoReport->Text()};
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : ws_->Boxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    TempDir dir_;
    // Declared before component_, which is given its address in SetUp. Members are destroyed in
    // reverse order, so the explorer outlives the component.
    rb::TppReportExplorer explorer_{nullptr};
    TVuzazuz component_{nullptr};
    vcl::HeadlessWidgetset* ws_ = nullptr;
    std::string path_;
};

// Dates are compared with googletest's tolerance of a few units in the last place, as they may
// have gone through text and back. The rest must match exactly, the template's line breaks
// included.
void ExpectSameRecord(const TZavaItemInfo& a, const TZavaItemInfo& b) {
    EXPECT_EQ(a.ItemName, b.ItemName);
    EXPECT_EQ(a.FolderId, b.FolderId);
    EXPECT_EQ(a.ItemId, b.ItemId);
    EXPECT_EQ(a.ItemSize, b.ItemSize);
    EXPECT_EQ(a.ItemType, b.ItemType);
    EXPECT_DOUBLE_EQ(a.Modified, b.Modified);
    EXPECT_DOUBLE_EQ(a.Deleted, b.Deleted);
    EXPECT_EQ(a.Template, b.Template);
}

TEST_F(ExchangeFileEditorTest, WindowAsDesignedShowsEveryField) {
    // Without fixed formats the date texts expected below would depend on the machine's regional
    // settings.
    const FormatsAs iso("%Y-%m-%d", "%H:%M:%S");
    std::vector<std::string> shown;
    // Size, modality and caption are checked while the window is open. Capturing locals by
    // reference works because the script runs inside EditExchangeFile, before this function ends.
    Then([&] {
        TfrmExchangeFileEditor& f = Form();
        EXPECT_EQ(f.Name, "frmExchangeFileEditor");
        EXPECT_TRUE(f.Modal());
        EXPECT_EQ(f.Caption, "Reports#Monthly summary.vav");
        // The four numbers are left, top, width and height: the window is 888 wide and 665 high.
        // The panel checks below show the same order, with Panel1 starting 62 above the client
        // area's bottom and being 62 high.
        EXPECT_EQ(f.BoundsRect(), (vcl::TRect{211, 250, 888, 665}));
        EXPECT_EQ(f.BorderIcons,
                  (vcl::TBorderIcons{vcl::TBorderIcon::biMinimize, vcl::TBorderIcon::biMaximize}));
        EXPECT_TRUE(f.KeyPreview);
        EXPECT_EQ(f.Panel2->BoundsRect(), (vcl::TRect{0, 0, 209, f.ClientHeight() - 62}));
        EXPECT_EQ(f.Panel1->BoundsRect(), (vcl::TRect{0, f.ClientHeight() - 62, f.ClientWidth(), 62}));
        // The memo fills what the two panels leave: 209 pixels are taken on the left and 62 at the
        // bottom.
        EXPECT_EQ(f.MemoReport->BoundsRect(),
                  (vcl::TRect{209, 0, f.ClientWidth() - 209, f.ClientHeight() - 62}));
        EXPECT_EQ(f.MemoReport->Color, vcl::clInactiveCaptionText);
        EXPECT_EQ(f.MemoReport->Font.Name(), "Courier New");
        struct Field {
            vcl::TLabel* label;
            const char* caption;
            int labelTop;
            vcl::TEdit* edit;
            int editTop;
            int width;
            int maxLength;
            int tabOrder;
        };
        // Tab order does not follow the layout from top to bottom: the ItemId edit stands third
        // but comes last, with 6. A maxLength of 0 means no limit, as
        // TypingIsHeldToTheEditsMaximumLengths shows for the size.
        for (const Field& e : {Field{f.lblItemName, "Item name", 4, f.EditItemName, 16, 197, 75, 0},
                               Field{f.lblFolderId, "FolderId", 44, f.EditFolderId, 56, 121, 75, 1},
                               Field{f.lblItemId, "ItemId", 84, f.EditItemId, 96, 121, 75, 6},
                               Field{f.lblItemSize, "Item size", 128, f.EditSize, 144, 65, 0, 2},
                               Field{f.lblItemType, "Item type", 176, f.EditItemType, 192, 25, 1, 3},
                               Field{f.lblModified, "Modified", 224, f.EditModified, 240, 121, 0, 4},
                               Field{f.lblDeleted, "Deleted", 272, f.EditDeleted, 288, 121, 0, 5}}) {
            EXPECT_EQ(e.label->Caption, e.caption);
            EXPECT_EQ(e.label->Top(), e.labelTop) << e.caption;
            EXPECT_EQ(e.edit->BoundsRect(), (vcl::TRect{5, e.editTop, e.width, 21})) << e.caption;
            EXPECT_EQ(e.edit->MaxLength, e.maxLength) << e.caption;
            EXPECT_EQ(e.edit->TabOrder, e.tabOrder) << e.caption;
            EXPECT_EQ(e.edit->Parent(), f.Panel2);
        }
        for (auto [button, caption, left] :
             {std::tuple{f.btnUpdate, "Save", 214}, std::tuple{f.btnSaveToFile, "Save to ...", 333},
              std::tuple{f.btnReset, "Refresh", 451}, std::tuple{f.btnClose, "Close", 758}}) {
            EXPECT_EQ(button->Caption, caption);
            EXPECT_EQ(button->BoundsRect(), (vcl::TRect{left, 13, 107, 39})) << caption;
        }
        shown = Shown();
    });
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(path_);
    EXPECT_EQ(shown, (std::vector<std::string>{"Monthly summary", "7", "42", "1234", "1",
                                               "2024-03-15 14:30:45", "2023-12-01", Sample().Template}));
    // Closing hides the form but does not destroy it, so Form() still works here. ExchangeFile
    // must be null by now, as the file it pointed to was open for that one call.
    EXPECT_FALSE(Form().Visible());
    EXPECT_EQ(Form().ExchangeFile, nullptr);
}

TEST_F(ExchangeFileEditorTest, RefreshAndCloseFollowTheRightEdgeWhenResized) {
    Then([&] { vcl::PostResize(Form(), 1000, 700); });
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(path_);
    EXPECT_EQ(Form().btnUpdate->Left(), 214);
    EXPECT_EQ(Form().btnSaveToFile->Left(), 333);
    // The designed width is 888, so a resize to 1000 moves the two right-hand buttons by 1000 -
    // 888 = 112. The two on the left stay where they were.
    EXPECT_EQ(Form().btnReset->Left(), 451 + 112);
    EXPECT_EQ(Form().btnClose->Left(), 758 + 112);
}

TEST_F(ExchangeFileEditorTest, SaveWithoutChangesWritesTheSameValues) {
    TZavaItemInfo withFraction = Sample();
    withFraction.Template = "object A: TppReport\nend";  // LF alone, no final break
    Write(path_, withFraction);
    Click(&TfrmExchangeFileEditor::btnUpdate);
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(path_);
    TZavaItemInfo expected = withFraction;
    // Reading puts CR LF after each line, the last one too, so the lone LF and the missing final
    // break both come back as CR LF.
    expected.Template = "object A: TppReport\r\nend\r\n";
    ExpectSameRecord(Read(path_), expected);
    // Close came right after a save, so there was nothing to ask about.
    EXPECT_TRUE(ws_->Boxes().empty());
}

TEST_F(ExchangeFileEditorTest, AChangedFolderIdIsSavedAndTheRestKept) {
    Edit(&TfrmExchangeFileEditor::EditFolderId, "12");
    Click(&TfrmExchangeFileEditor::btnUpdate);
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(path_);
    // Saving takes the dates back from the text of their edits. Comparing the whole record shows
    // that changing one number did not shift them, nor anything else.
    TZavaItemInfo expected = Sample();
    expected.FolderId = 12;
    ExpectSameRecord(Read(path_), expected);
}

// A file that ends in a fragment shorter than a header (here one line break) reads as the file
// without it; saving it keeps it readable: the fragment goes.
TEST_F(ExchangeFileEditorTest, SavingAFileThatEndsInAFragmentKeepsItReadable) {
    const std::string whole = Bytes(path_);
    // The extra byte makes the file differ from anything a save writes, so the result is compared
    // as a record and not byte by byte.
    WriteBytes(path_, whole + "\n");
    Edit(&TfrmExchangeFileEditor::EditFolderId, "12");
    Click(&TfrmExchangeFileEditor::btnUpdate);
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(path_);
    TZavaItemInfo expected = Sample();
    expected.FolderId = 12;
    ExpectSameRecord(Read(path_), expected);
}

TEST_F(ExchangeFileEditorTest, TextThatDoesNotConvertWritesNothing) {
    struct Case {
        vcl::TEdit* TfrmExchangeFileEditor::*edit;
        const char* text;
    };
    for (const Case& c :
         {Case{&TfrmExchangeFileEditor::EditFolderId, "abc"}, Case{&TfrmExchangeFileEditor::EditSize, "12x"},
          Case{&TfrmExchangeFileEditor::EditModified, "yesterday"},
          Case{&TfrmExchangeFileEditor::EditDeleted, "2024-02-30"}}) {
        // Each turn starts from the file the turn before must have left alone, so one case that
        // wrote something would show here at once.
        const std::string before = Bytes(path_);
        std::vector<std::string> errors;
        // With a handler set, the error ends here instead of leaving EditExchangeFile, and the
        // script goes on. The handler is replaced on each turn because it refers to that turn's
        // own list of errors.
        vcl::Application().OnException = [&](const rtl::Exception& e) {
            EXPECT_NE(dynamic_cast<const rtl::EConvertError*>(&e), nullptr) << e.Message();
            errors.push_back(e.Message());
        };
        // A valid change goes in beside the bad one. If the save wrote values as it converted
        // them, the new name could reach the file before the error, and the byte comparison below
        // would fail.
        Edit(&TfrmExchangeFileEditor::EditItemName, "Renamed");
        Edit(c.edit, c.text);
        Click(&TfrmExchangeFileEditor::btnUpdate);
        bool stillOpen = false;
        // Runs after the failed save and before Escape, so it tells whether the error alone closed
        // the window.
        Then([&] { stillOpen = Form().Visible(); });
        Escape();
        ws_->QueueBoxAnswer(vcl::mrNo);  // the changes are given up
        component_.EditExchangeFile(path_);
        ASSERT_EQ(errors.size(), 1u) << c.text;
        // The message has to quote the text that was typed, so the user can tell which edit is
        // wrong.
        EXPECT_NE(errors[0].find(c.text), std::string::npos) << errors[0];
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(Bytes(path_), before) << c.text;
    }
}

// A save that the file system cuts off half way (here the file-size limit, in a child process)
// leaves the file as it was and no temporary file beside it; the values already taken out of the
// old file are not lost.
TEST_F(ExchangeFileEditorTest, ASaveThatFailsHalfWayLosesNothing) {
    const std::string before = Bytes(path_);
    // The size limit cannot be confined to one call, so the save runs in a child process and the
    // test program itself keeps its own limits.
    const pid_t pid = fork();
    if (pid == 0) {
        // By default SIGXFSZ ends the process. Ignored, the write that crosses the limit fails
        // with an error instead, and that error is what the editor has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // The old contents plus 40 bytes fit, but the 5000 characters typed below do not, so the
        // write starts and then breaks off.
        const rlimit limit{static_cast<rlim_t>(before.size() + 40), static_cast<rlim_t>(before.size() + 40)};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool failed = false;
        vcl::Application().OnException = [&](const rtl::Exception&) { failed = true; };
        Then([this] { vcl::PostEdit(*Form().MemoReport, std::string(5000, 'x')); });
        Click(&TfrmExchangeFileEditor::btnUpdate);
        Then([this] { vcl::PostKeyDown(*Form().EditItemName, vcl::VK_ESCAPE); });
        ws_->QueueBoxAnswer(vcl::mrNo);
        try {
            component_.EditExchangeFile(path_);
        } catch (...) {
            // _exit leaves at once. Returning from the child would carry on with a second copy of
            // the test program, teardown and remaining tests included.
            _exit(2);
        }
        // The exit code is all the parent learns: 0 when the handler saw an error, 1 when the save
        // reported none, 2 when an exception left EditExchangeFile.
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Bytes(path_), before);
    // One entry means just the exchange file itself: a temporary file left by the broken save
    // would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// As an ordinary user: the file is made read-only while the window shows it. "Save" then fails;
// the error, naming the file, reaches the application's handler, the window stays open and can be
// closed, and the file is unchanged.
TEST_F(ExchangeFileEditorTest, SavingAFileMadeReadOnlyReportsTheErrorAndKeepsTheWindow) {
    GiveToOrdinaryUser(dir_.Path());
    GiveToOrdinaryUser(path_);
    const std::string before = Bytes(path_);
    // Permission bits do not stop root, so as root the save would go through and the test would
    // prove nothing. The result comes back as a code: 1 for a missing, repeated or unnamed error,
    // 2 for a window that closed after the save.
    const int code = RunAsOrdinaryUser([this] {
        std::vector<std::string> errors;
        vcl::Application().OnException = [&](const rtl::Exception& e) { errors.push_back(e.Message()); };
        bool openAfterSave = false;
        // Queued rather than done up front, so the file still opens normally and turns read-only
        // only once the window shows it.
        Then([this] { chmod(path_.c_str(), 0444); });
        Edit(&TfrmExchangeFileEditor::EditFolderId, "12");
        Click(&TfrmExchangeFileEditor::btnUpdate);
        // ExchangeFile still being set shows that the window not only stays visible but keeps hold
        // of its file.
        Then([&] { openAfterSave = Form().Visible() && Form().ExchangeFile != nullptr; });
        Click(&TfrmExchangeFileEditor::btnClose);
        ws_->QueueBoxAnswer(vcl::mrNo);
        component_.EditExchangeFile(path_);
        if (errors.size() != 1 || errors[0].find(path_) == std::string::npos) {
            return 1;
        }
        return openAfterSave ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Bytes(path_), before);
    chmod(path_.c_str(), 0644);
}

// As an ordinary user, in a directory that user may not write into: "Save" writes the file in
// place (the same file, in full), since no new file can take its place.
TEST_F(ExchangeFileEditorTest, SaveWritesInPlaceWhereTheDirectoryTakesNoNewFile) {
    GiveToOrdinaryUser(path_);
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);
    // Without write permission on the directory no entry can be created, renamed or removed in it,
    // while the file in it can still be written. The permissions are put back below before
    // anything else has to change the directory.
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms(0555));
    const int code = RunAsOrdinaryUser([this] {
        bool failed = false;
        vcl::Application().OnException = [&](const rtl::Exception&) { failed = true; };
        Then([this] { vcl::PostEdit(*Form().MemoReport, std::string(3000, 'x')); });
        Edit(&TfrmExchangeFileEditor::EditFolderId, "12");
        Click(&TfrmExchangeFileEditor::btnUpdate);
        Click(&TfrmExchangeFileEditor::btnClose);
        component_.EditExchangeFile(path_);
        return failed ? 1 : 0;
    });
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms(0755));
    EXPECT_EQ(code, 0);
    TZavaItemInfo expected = Sample();
    expected.FolderId = 12;
    // The memo's single line of 3000 characters gains a CR LF when it is read back.
    expected.Template = std::string(3000, 'x') + "\r\n";
    ExpectSameRecord(Read(path_), expected);
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    // The same inode number proves that the bytes went into the existing file. A new file renamed
    // over it would have a number of its own.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
}

TEST_F(ExchangeFileEditorTest, WithoutApplicationHandlingTheErrorReachesTheCallerAndTheWindowCloses) {
    // No handler is set and no closing step is queued: the conversion error itself has to end the
    // call, hide the window and let go of the file.
    Edit(&TfrmExchangeFileEditor::EditItemId, "4x2");
    Click(&TfrmExchangeFileEditor::btnUpdate);
    EXPECT_THROW(component_.EditExchangeFile(path_), rtl::EConvertError);
    EXPECT_FALSE(Form().Visible());
    EXPECT_EQ(Form().ExchangeFile, nullptr);
    ExpectSameRecord(Read(path_), Sample());
}

TEST_F(ExchangeFileEditorTest, AMissingPathIsCreatedEmptyAndCanBeFilled) {
    const std::string fresh = dir_.File("fresh.vav");
    std::vector<std::string> shown;
    // Taken before the edits below, to see what the window shows for a file that holds no record
    // yet.
    Then([&] { shown = Shown(); });
    Edit(&TfrmExchangeFileEditor::EditItemName, "Fresh");
    Edit(&TfrmExchangeFileEditor::EditFolderId, "3");
    Edit(&TfrmExchangeFileEditor::EditItemId, "9");
    Edit(&TfrmExchangeFileEditor::EditSize, "10");
    Edit(&TfrmExchangeFileEditor::EditItemType, "1");
    // Each number and date edit has to be filled, since the texts they start with do not convert.
    // The dates are written by the editor's own function and so fit whatever formats are in force:
    // 45000.5 is noon of its day, and 0 is midnight on 30 December 1899.
    Edit(&TfrmExchangeFileEditor::EditModified, DateTimeToEditText(45000.5));
    Edit(&TfrmExchangeFileEditor::EditDeleted, DateTimeToEditText(0));
    Then([&] { vcl::PostEdit(*Form().MemoReport, "object Fresh: TppReport\r\nend"); });
    Click(&TfrmExchangeFileEditor::btnUpdate);
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(fresh);
    // With no record to show, the edits keep the texts they were designed with. These are mostly
    // the edits' own names, but the ItemId edit says "EditFolder" and the Deleted edit says
    // "EditModified".
    EXPECT_EQ(shown, (std::vector<std::string>{"EditItemName", "EditFolderId", "EditFolder", "EditSize",
                                               "EditItemType", "EditModified", "EditModified", ""}));
    const TZavaItemInfo read = Read(fresh);
    EXPECT_EQ(read.ItemName, "Fresh");
    EXPECT_EQ(read.FolderId, 3);
    EXPECT_EQ(read.ItemId, 9);
    EXPECT_EQ(read.ItemSize, 10);
    EXPECT_EQ(read.ItemType, 1);
    EXPECT_DOUBLE_EQ(read.Modified, 45000.5);
    EXPECT_DOUBLE_EQ(read.Deleted, 0);
    EXPECT_EQ(read.Template, "object Fresh: TppReport\r\nend\r\n");
}

TEST_F(ExchangeFileEditorTest, SaveToAnotherFileReplacesItsValuesAndLeavesTheEditedOne) {
    const std::string other = dir_.File("other.vav");
    TZavaItemInfo otherInfo = Sample();
    otherInfo.ItemName = "Other";
    otherInfo.ItemId = 5;
    Write(other, otherInfo);
    {
        TDataFile file(other);
        file.Password = component_.PasswordPatern;
        // A value outside the report's two sections, written under the component's own key. It
        // must outlive the save, which shows that "Save to ..." puts the record into the existing
        // file and does not start a new one.
        file.WriteString("Notes", "Author", "kept");
    }
    const std::string before = Bytes(path_);
    component_.ImportDirectory = dir_.Path();
    Edit(&TfrmExchangeFileEditor::EditFolderId, "99");
    Click(&TfrmExchangeFileEditor::btnSaveToFile);
    ws_->QueueFileAnswer(std::nullopt);  // cancelled first: nothing happens
    Click(&TfrmExchangeFileEditor::btnSaveToFile);
    ws_->QueueFileAnswer(other);
    ws_->QueueBoxAnswer(vcl::mrYes);  // replace its report
    Escape();
    ws_->QueueBoxAnswer(vcl::mrNo);  // the edited file itself was not saved
    component_.EditExchangeFile(path_);
    // Two clicks give two dialogs, but the cancelled one leads to no box: the three boxes below
    // are the question about replacing, the message that it was saved, and the question on
    // closing.
    ASSERT_EQ(ws_->Dialogs().size(), 2u);
    EXPECT_EQ(ws_->Dialogs()[0].kind, "open");
    EXPECT_EQ(ws_->Dialogs()[0].initialDir, dir_.Path());
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{
                  "\"" + other + "\" already exists. Do you want to replace its report with this one?",
                  "Echange data saved to: " + other,
                  "The exchange file has been changed. Do you want to save it?"}));
    TZavaItemInfo expected = Sample();
    // The other file receives the edited values, with its old name "Other" and id 5 replaced by
    // those of the report on show.
    expected.FolderId = 99;
    ExpectSameRecord(Read(other), expected);
    TDataFile file(other, TDataFileAccess::ReadOnly);
    file.Password = component_.PasswordPatern;
    EXPECT_EQ(file.ReadString("Notes", "Author", ""), "kept");
    EXPECT_EQ(Bytes(path_), before);
}

TEST_F(ExchangeFileEditorTest, RefreshShowsTheFileAgain) {
    std::vector<std::string> afterEdit;
    std::vector<std::string> afterRefresh;
    Edit(&TfrmExchangeFileEditor::EditItemName, "Changed");
    Edit(&TfrmExchangeFileEditor::EditSize, "1");
    Then([&] { afterEdit = Shown(); });
    Click(&TfrmExchangeFileEditor::btnReset);
    Then([&] { afterRefresh = Shown(); });
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(path_);
    EXPECT_EQ(afterEdit[0], "Changed");
    EXPECT_EQ(afterRefresh[0], "Monthly summary");
    // Index 3 is the size. Both changed edits must go back, not just the first.
    EXPECT_EQ(afterRefresh[3], "1234");
    // Refresh also gives up the unsaved changes, so Close has nothing to ask.
    EXPECT_TRUE(ws_->Boxes().empty());
}

// The file changes while the window shows it; Refresh shows the file as it is now. The window's
// own "Save to ..." onto the file, and another writer replacing it (as an export over it does):
// the edits show the new values, not the old file's. A file that is gone: the error reaches the
// host and the window keeps what it shows.
TEST_F(ExchangeFileEditorTest, RefreshShowsTheFileAsItIsNow) {
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* folderIdAfterRefresh;
        std::size_t errors;
    };
    // Builds a complete exchange file in memory and then puts it at the path in one go, the way
    // another program would while the window has the old file open.
    const auto replaceWithFolder12 = [this] {
        TZavaItemInfo info = Sample();
        info.FolderId = 12;
        auto memory = std::make_unique<rtl::TMemoryStream>();
        // The reference is taken before the stream moves into the TDataFile, which owns it from
        // then on. The bytes therefore have to be read while that object is alive, and after the
        // record has been written.
        const rtl::TMemoryStream& bytes = *memory;
        TDataFile file(path_, std::move(memory));
        ASSERT_TRUE(component_.SaveExchangeData(&file, &info));
        rtl::WriteFileReplacing(path_, bytes.View());
    };
    const Case cases[] = {
        {"saved to under its own name",
         [this] {
             Edit(&TfrmExchangeFileEditor::EditFolderId, "12");
             Click(&TfrmExchangeFileEditor::btnSaveToFile);
             ws_->QueueFileAnswer(path_);
             ws_->QueueBoxAnswer(vcl::mrYes);
         },
         "12", 0},
        {"replaced by another writer", [&] { Then(replaceWithFolder12); }, "12", 0},
        {"removed", [this] { Then([this] { std::filesystem::remove(path_); }); }, "55", 1},
    };
    component_.ImportDirectory = dir_.Path();
    for (const Case& c : cases) {
        // Puts folder id 7 back, since the case before may have left 12 in the file.
        Write(path_, Sample());
        std::vector<std::string> errors;
        vcl::Application().OnException = [&](const rtl::Exception& e) { errors.push_back(e.Message()); };
        std::vector<std::string> shown;
        c.change();
        // Typed after the change and just before Refresh, so each outcome has its own number: 12
        // comes from the file as it is now, 7 would be the old contents, and 55 means that Refresh
        // left the edits alone, as it must when the file is gone.
        Edit(&TfrmExchangeFileEditor::EditFolderId, "55");
        Click(&TfrmExchangeFileEditor::btnReset);
        Then([&] { shown = Shown(); });
        Escape();
        if (c.errors > 0) {
            ws_->QueueBoxAnswer(vcl::mrNo);  // the refresh failed: the edit is still there to give up
        }
        component_.EditExchangeFile(path_);
        // Stops the test before the indexing below if the script never reached the step that fills
        // this.
        ASSERT_EQ(shown.size(), 8u) << c.what;
        EXPECT_EQ(shown[1], c.folderIdAfterRefresh) << c.what;
        EXPECT_EQ(shown[0], "Monthly summary") << c.what;
        ASSERT_EQ(errors.size(), c.errors) << c.what;
        if (c.errors > 0) {
            EXPECT_NE(errors[0].find(path_), std::string::npos) << errors[0];
        }
    }
}

// Escape and Close with changes not saved ask first: Yes saves and closes, No gives the changes up,
// Cancel (or a box closed without a choice) keeps the window open with them. The caption names the
// file, with " *" while there are such changes.
TEST_F(ExchangeFileEditorTest, ClosingWithChangesAsksWhetherToSaveThem) {
    const struct {
        bool escape;
        std::vector<vcl::TModalResult> answers;
        const char* nameAfter;
    } cases[] = {
        {true, {vcl::mrNo}, "Monthly summary"},
        {false, {vcl::mrYes}, "Changed"},
        {true, {vcl::mrCancel, vcl::mrNo}, "Monthly summary"},
    };
    for (const auto& c : cases) {
        Write(path_, Sample());
        // The widgetset keeps boxes from earlier cases, so each case counts its own by difference.
        const std::size_t boxesBefore = ws_->Boxes().size();
        std::vector<std::string> captions;
        bool openAfterFirst = false;
        Then([&] { captions.push_back(Form().Caption); });
        Edit(&TfrmExchangeFileEditor::EditItemName, "Changed");
        Then([&] { captions.push_back(Form().Caption); });
        // One attempt to close for each answer: {mrCancel, mrNo} tries twice, as the first answer
        // keeps the window open.
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            if (c.escape) {
                Then([this] {
                    // Ctrl is held and the memo has the key, so this also shows that Escape closes
                    // from there and with that modifier.
                    vcl::PostKeyDown(*Form().MemoReport, vcl::VK_ESCAPE, {vcl::TShiftStateItem::ssCtrl});
                });
            } else {
                Click(&TfrmExchangeFileEditor::btnClose);
            }
            ws_->QueueBoxAnswer(c.answers[i]);
            if (i == 0 && c.answers.size() > 1) {
                // Queued between the first and second attempts. With a single answer it is never
                // queued and the flag stays false, which is what the comparison below expects.
                Then([&] { openAfterFirst = Form().Visible() && Form().MemoReport->Visible(); });
            }
        }
        component_.EditExchangeFile(path_);
        EXPECT_FALSE(Form().Visible());
        EXPECT_EQ(captions,
                  (std::vector<std::string>{"Reports#Monthly summary.vav", "Reports#Monthly summary.vav *"}));
        EXPECT_EQ(ws_->Boxes().size() - boxesBefore, c.answers.size());
        EXPECT_EQ(ws_->Boxes().back().text, "The exchange file has been changed. Do you want to save it?");
        EXPECT_EQ(
            ws_->Boxes().back().buttons,
            (vcl::TMsgDlgButtons{vcl::TMsgDlgBtn::mbYes, vcl::TMsgDlgBtn::mbNo, vcl::TMsgDlgBtn::mbCancel}));
        EXPECT_EQ(openAfterFirst, c.answers.size() > 1);
        EXPECT_EQ(Read(path_).ItemName, c.nameAfter);
    }
    // Unchanged, or saved: closing asks nothing, and the caption loses its mark.
    std::string captionAfterSave;
    // The last case ended with No, so the file still holds the sample record and this run starts
    // without changes.
    Edit(&TfrmExchangeFileEditor::EditFolderId, "12");
    Click(&TfrmExchangeFileEditor::btnUpdate);
    Then([&] { captionAfterSave = Form().Caption; });
    const std::size_t boxes = ws_->Boxes().size();
    Escape();
    component_.EditExchangeFile(path_);
    EXPECT_EQ(captionAfterSave, "Reports#Monthly summary.vav");
    EXPECT_EQ(ws_->Boxes().size(), boxes);
    EXPECT_EQ(Read(path_).FolderId, 12);
}

// "Save to ..." onto a file that is there asks first; No writes nothing.
TEST_F(ExchangeFileEditorTest, SaveToAnExistingFileAsksBeforeReplacingItsReport) {
    const std::string other = dir_.File("other.vav");
    TZavaItemInfo otherInfo = Sample();
    otherInfo.ItemName = "Other";
    Write(other, otherInfo);
    const std::string before = Bytes(other);
    Edit(&TfrmExchangeFileEditor::EditFolderId, "99");
    Click(&TfrmExchangeFileEditor::btnSaveToFile);
    ws_->QueueFileAnswer(other);
    ws_->QueueBoxAnswer(vcl::mrNo);
    Click(&TfrmExchangeFileEditor::btnClose);
    // A refused "Save to ..." saves nothing, so the changes are still pending and closing asks
    // about them: that is the second box.
    ws_->QueueBoxAnswer(vcl::mrNo);
    component_.EditExchangeFile(path_);
    EXPECT_EQ(Bytes(other), before);
    ASSERT_EQ(ws_->Boxes().size(), 2u);
    EXPECT_EQ(ws_->Boxes()[0].type, vcl::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ws_->Boxes()[0].text,
              "\"" + other + "\" already exists. Do you want to replace its report with this one?");
}

TEST_F(ExchangeFileEditorTest, TypingIsHeldToTheEditsMaximumLengths) {
    const std::string many(80, 'x');
    std::vector<std::string> shown;
    for (vcl::TEdit* TfrmExchangeFileEditor::*edit :
         {&TfrmExchangeFileEditor::EditItemName, &TfrmExchangeFileEditor::EditFolderId,
          &TfrmExchangeFileEditor::EditItemId, &TfrmExchangeFileEditor::EditItemType,
          &TfrmExchangeFileEditor::EditSize}) {
        // Empties the edit first, so the lengths counted below come from the 80 typed characters
        // alone.
        Then([this, edit] { (Form().*edit)->SetText(""); });
        Then([this, edit, many] { vcl::PostTyping(*(Form().*edit), many); });
    }
    Then([&] { shown = Shown(); });
    Click(&TfrmExchangeFileEditor::btnClose);
    ws_->QueueBoxAnswer(vcl::mrNo);
    component_.EditExchangeFile(path_);
    EXPECT_EQ(shown[0].size(), 75u);
    EXPECT_EQ(shown[1].size(), 75u);
    EXPECT_EQ(shown[2].size(), 75u);
    // Shown() follows the window's order, not this loop's: index 4 is the type, held to one
    // character, and index 3 the size, which has no limit and keeps all 80.
    EXPECT_EQ(shown[4], "x");
    EXPECT_EQ(shown[3].size(), 80u);
}

TEST_F(ExchangeFileEditorTest, AFileOfAnotherKindRaisesAndIsLeftAlone) {
    const std::string notes = dir_.File("notes.vav");
    std::ofstream out(notes, std::ios::binary);
    // Twenty lines of 52 bytes make 1040, far more than the single stray byte that
    // SavingAFileThatEndsInAFragmentKeepsItReadable lets pass, so this must be refused rather than
    // read as an empty file.
    for (int i = 0; i < 20; ++i) {
        out << "These are plain notes, not an exchange file at all.\n";
    }
    // Closing flushes the text, so that the copy taken next holds all of it.
    out.close();
    const std::string before = Bytes(notes);
    try {
        component_.EditExchangeFile(notes);
        // Caught by hand rather than with EXPECT_THROW, because the message is checked as well as
        // the type.
        ADD_FAILURE() << "no error";
    } catch (const rtl::EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Invalid file format.");
    }
    EXPECT_FALSE(Form().Visible());
    EXPECT_EQ(Form().ExchangeFile, nullptr);
    // The designed text is still there: nothing from the refused file reached the edits.
    EXPECT_EQ(Form().EditItemName->Text(), "EditItemName");
    EXPECT_EQ(Bytes(notes), before);
    // The window stays usable for the next file.
    std::string name;
    Then([&] { name = Form().EditItemName->Text(); });
    Click(&TfrmExchangeFileEditor::btnClose);
    component_.EditExchangeFile(path_);
    EXPECT_EQ(name, "Monthly summary");
}

TEST_F(ExchangeFileEditorTest, DestroyingTheComponentReleasesTheWindows) {
    // A component of its own, since the fixture's lives until the test is over. The click below
    // therefore goes through this component and not through Form().
    auto component = std::make_unique<TVuzazuz>(nullptr);
    component->SetReportExplorer(&explorer_);
    ws_->QueueUserAction([&] { vcl::PostClick(*component->ExchangeFileEditorForm->btnClose); });
    component->EditExchangeFile(path_);
    ASSERT_NE(component->ExchangeFileEditorForm, nullptr);
    component.reset();
    // Runs whatever destroying the component has left in the queue. None of it may touch the freed
    // form, and nothing may remain afterwards.
    vcl::Application().ProcessMessages();
    EXPECT_EQ(vcl::Application().PendingMessages(), 0u);
}

// The date edits' text in several regional formats: what is shown reads back to the same second.
struct DateCase {
    const char* date;
    const char* time;
    rtl::DateTimeParts value;
    const char* shown;
};

class DateTextTest : public ::testing::TestWithParam<DateCase> {};

// Each case goes both ways. With "%I:%M:%S %p", 14:30:45 shows as "02:30:45 PM", and reading it
// must use the PM to get back to 14 and not 2.
TEST_P(DateTextTest, ShowsTheLocaleFormAndReadsItBack) {
    const DateCase& c = GetParam();
    const FormatsAs formats(c.date, c.time);
    const rtl::TDateTime value = rtl::EncodeDateTime(c.value);
    const std::string text = DateTimeToEditText(value);
    EXPECT_EQ(text, c.shown);
    EXPECT_DOUBLE_EQ(EditTextToDateTime(text), value);
}

// The cases include both ends of the time part: midnight drops it, while one second past midnight
// must keep it. 30 December 1899 is day zero of a TDateTime, so that case is worth just 1/86400,
// and the 1850 date is below zero.
INSTANTIATE_TEST_SUITE_P(
    Formats, DateTextTest,
    ::testing::Values(DateCase{"%Y-%m-%d", "%H:%M:%S", {2024, 3, 15, 14, 30, 45, 0}, "2024-03-15 14:30:45"},
                      DateCase{"%Y-%m-%d", "%H:%M:%S", {2024, 3, 15, 0, 0, 0, 0}, "2024-03-15"},
                      DateCase{
                          "%m/%d/%Y", "%I:%M:%S %p", {2024, 3, 15, 14, 30, 45, 0}, "03/15/2024 02:30:45 PM"},
                      DateCase{"%d.%m.%Y", "%T", {1999, 12, 31, 23, 59, 59, 0}, "31.12.1999 23:59:59"},
                      // A two-digit year and a time without seconds would lose the value.
                      DateCase{"%d/%m/%y", "%H:%M", {1899, 12, 30, 0, 0, 1, 0}, "30/12/1899 00:00:01"},
                      DateCase{"%D", "%R", {1850, 6, 1, 12, 0, 0, 0}, "06/01/1850 12:00:00"}));

// The texts fail for different reasons: nothing to read, no thirteenth month, no 30 February even
// in a leap year, no hour 25, and a leftover after a complete date and time. Blanks around a valid
// date are accepted, as the last check shows.
TEST(DateText, RejectsWhatIsNoDateAndTime) {
    const FormatsAs iso("%Y-%m-%d", "%H:%M:%S");
    for (const char* text :
         {"", "abc", "2024-13-01", "2024-02-30", "2024-03-15 25:00:00", "2024-03-15 10:00:00 x"}) {
        EXPECT_THROW((void)EditTextToDateTime(text), rtl::EConvertError) << text;
    }
    EXPECT_DOUBLE_EQ(EditTextToDateTime("  2024-03-15  "), rtl::EncodeDateTime({2024, 3, 15, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace vuzazuz::testing
