// The template editor driven headless on a real explorer database: what the window shows, the
// confirmation before closing and refreshing, the write-back, and the ".rtm" saves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "database/ExplorerFixture.h"
#include "editors/TemplateEditor.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/ObjectStream.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/OrdinaryUser.h"
#include "support/TempDir.h"

namespace vuzazuz::testing {
namespace {

// Scripts a user's session with the template editor and checks what is left behind. A test first
// queues edits, clicks, key presses and answers on the headless widgetset, then calls
// EditTemplate, which runs the modal window and works through the queue until an action closes it.
// What is true only while the window is open is therefore read inside queued actions, while the
// stored row, the message boxes and the saved files are compared after the call returns. The last
// suite drops the window and the database and calls the component's memo writers directly.
constexpr const char* kTemplate =
    "object ppReport1: TppReport\r\n"
    "  PrinterSetup.PaperName = 'A4'\r\n"
    "  Caption = 'Sales'\r\n"
    "end\r\n";
// The closing and the refreshing path ask this same question, so the tests tell them apart by how
// many boxes appeared and in what order.
constexpr const char* kAsk = "Template has been changed. Do you want to save to database?";

// Reads in binary mode so that CR LF pairs arrive as they lie in the file. A path that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the test's body with the process in another directory, coming back on every path.
class CurrentDirectory {
  public:
    // The old directory is stored before the change. If changing throws, the object was never
    // completed, its destructor does not run, and the process is still where it was.
    explicit CurrentDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Uses the error_code form because an exception must not leave a destructor; a failed return
    // shows up as a test failure instead. The tests declare this object after the TempDir it
    // points into, so it is destroyed first and the process has left the directory by the time the
    // TempDir goes.
    ~CurrentDirectory() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        EXPECT_FALSE(ec) << "coming back to " << old_ << ": " << ec.message();
    }
    // A copy would change the directory back a second time, at whatever moment it happened to die.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  private:
    std::filesystem::path old_;
};

class TemplateEditorTest : public ExplorerTest {
  protected:
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here; otherwise the folder and item would be added without a usable database.
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        // A borrowed pointer: the widgetset belongs to the library once it is handed over, and ws_
        // dangles after TearDown replaces it.
        ws_ = vcl::HeadlessWidgetset::Current();
        folder_ = AddFolder("Reports", 0);
        item_ = AddItem(folder_, "Sales", std::string(kTemplate));
    }
    // The order matters. The exception handler goes first, since a test may have installed a
    // lambda that refers to its own locals. The component and the window it owns go next, while a
    // widgetset still exists, then the messages left over are processed, and the widgetset is
    // removed last.
    void TearDown() override {
        vcl::Application().OnException = nullptr;
        component_.reset();
        vcl::Application().ProcessMessages();
        (void)vcl::SetWidgetset(nullptr);
    }

    // Follows the component's pointer at the moment of the call. Edit, Click and Escape call it
    // inside the queued action, not while queueing, so they can be used before EditTemplate has
    // made the form.
    TfrmTemplateEditor& Form() { return *component_->TemplateEditorForm; }

    // What the user does, in order, each time the window waits for them.
    void Then(std::function<void()> action) { ws_->QueueUserAction(std::move(action)); }
    // The text is captured by value because the action runs later, inside EditTemplate, when the
    // caller's string may be gone.
    void Edit(const std::string& text) {
        Then([this, text] { vcl::PostEdit(*Form().MemoReport, text); });
    }
    // Takes a pointer to member so that a test can name a button before there is a window; the
    // actual button is looked up when the action runs.
    void Click(vcl::TButton* TfrmTemplateEditor::*button) {
        Then([this, button] { vcl::PostClick(*(Form().*button)); });
    }
    // The key goes to the memo, not to the form. KeyPreview, which the window test checks, is what
    // lets a VCL form see a key ahead of the control that has the focus.
    void Escape() {
        Then([this] { vcl::PostKeyDown(*Form().MemoReport, vcl::VK_ESCAPE); });
    }

    // Reads the row itself, so a test sees what was really written and not what the memo or the
    // form still holds.
    std::string StoredTemplate(std::int32_t item) {
        return Select("SELECT Template FROM RBITEM WHERE ItemId = :I", {item})
            .FieldByName("Template")
            .AsString();
    }
    // Lists the boxes in the order shown since the test began. They add up over several
    // EditTemplate calls, which is why the loops below expect the texts of both rounds together.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : ws_->Boxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    vcl::HeadlessWidgetset* ws_ = nullptr;
    std::int32_t folder_ = 0;
    std::int32_t item_ = 0;
};

// The checks run in a queued action because the window is visible and modal only during
// EditTemplate. Without the checked flag, a lambda that was never run would leave its expectations
// unnoticed.
TEST_P(TemplateEditorTest, WindowAsDesignedShowsTheTemplate) {
    bool checked = false;
    Then([&] {
        TfrmTemplateEditor& f = Form();
        EXPECT_EQ(f.Name, "frmTemplateEditor");
        EXPECT_TRUE(f.Visible());
        EXPECT_TRUE(f.Modal());
        EXPECT_EQ(f.Caption, "Sales");
        // The four values are left, top, width and height, as Panel1's rectangle below shows with
        // its height of 62 in last place. The window thus opens at 220, 214 with exactly its
        // minimum size of 800 by 600.
        EXPECT_EQ(f.BoundsRect(), (vcl::TRect{220, 214, 800, 600}));
        EXPECT_EQ(f.Constraints.MinWidth, 800);
        EXPECT_EQ(f.Constraints.MinHeight, 600);
        EXPECT_EQ(f.BorderIcons,
                  (vcl::TBorderIcons{vcl::TBorderIcon::biMinimize, vcl::TBorderIcon::biMaximize}));
        EXPECT_TRUE(f.KeyPreview);
        EXPECT_EQ(f.Font.Name(), "MS Sans Serif");
        EXPECT_EQ(f.Font.Height(), -11);
        EXPECT_EQ(f.MemoReport->Text(), kTemplate);
        // Filling the memo on opening must not count as an edit, or closing an untouched window
        // would bring up the question.
        EXPECT_FALSE(f.MemoReport->Modified);
        EXPECT_EQ(f.MemoReport->SelStart, 0);
        EXPECT_EQ(f.MemoReport->TopLine(), 0);
        EXPECT_EQ(f.MemoReport->Color, vcl::clInfoBk);
        EXPECT_EQ(f.MemoReport->Font.Name(), "Courier New");
        EXPECT_EQ(f.MemoReport->Font.Height(), -12);
        EXPECT_EQ(f.MemoReport->Font.Style(), vcl::fsBold);
        EXPECT_EQ(f.MemoReport->ScrollBars, vcl::TScrollStyle::ssVertical);
        EXPECT_FALSE(f.MemoReport->WordWrap);
        EXPECT_FALSE(f.MemoReport->HideSelection);
        // The memo fills the client area above the 62-pixel panel.
        EXPECT_EQ(f.Panel1->BoundsRect(), (vcl::TRect{0, f.ClientHeight() - 62, f.ClientWidth(), 62}));
        EXPECT_EQ(f.MemoReport->BoundsRect(), (vcl::TRect{0, 0, f.ClientWidth(), f.ClientHeight() - 62}));
        const std::vector<vcl::TControl*> order = f.TabOrderedControls();
        // The five buttons are children of Panel1, so the form itself has two entries. A failed
        // assertion here returns from the lambda alone; checked then stays false and the test
        // fails at the end as well.
        ASSERT_EQ(order.size(), 2u);
        EXPECT_EQ(order[0], f.Panel1);
        EXPECT_EQ(order[1], f.MemoReport);
        struct Expected {
            vcl::TButton* button;
            const char* caption;
            int left;
            int tabOrder;
        };
        // Tab order is not the order on screen: the button at left 320 comes last, with 4. With a
        // width of 107 the first save button ends at 307, 13 pixels before the second begins.
        for (const Expected& e :
             {Expected{f.btnUpdate, "Update to database", 8, 0},
              Expected{f.btnSaveToFile, "Save to ascii file", 200, 1},
              Expected{f.btnSaveToFile2, "Save to ascii file 2", 320, 4},
              Expected{f.btnReset, "Refresh", 512, 2}, Expected{f.btnClose, "Close", 680, 3}}) {
            EXPECT_EQ(e.button->Caption, e.caption);
            EXPECT_EQ(e.button->BoundsRect(), (vcl::TRect{e.left, 13, 107, 39})) << e.caption;
            EXPECT_EQ(e.button->TabOrder, e.tabOrder) << e.caption;
            EXPECT_EQ(e.button->Parent(), f.Panel1);
        }
        checked = true;
    });
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    EXPECT_TRUE(checked);
    EXPECT_FALSE(Form().Visible());
    EXPECT_TRUE(ws_->Boxes().empty());
    // Closing hides the form and does not destroy it. The component owns it, which is why Form()
    // may still be used after EditTemplate has returned.
    EXPECT_EQ(Form().Owner(), component_.get());
}

// Opened at a line (a search's hit), the caret is at the start of that line, in view; Refresh shows
// the text from its start as ever, and the next opening without a line starts at the top again.
TEST_P(TemplateEditorTest, OpenedAtALineShowsThatLine) {
    std::string text = "object ppReport1: TppReport\r\n";
    for (int i = 2; i < 200; ++i) {
        text += "  Line" + std::to_string(i) + " = 'x'\r\n";
    }
    text += "end\r\n";
    const std::int32_t item = AddItem(folder_, "Long", text);
    struct Seen {
        int caretLine = -1;
        int selStart = -1;
        int topLine = -1;
    };
    std::vector<Seen> seen;
    const auto look = [&] {
        Then([&] {
            const vcl::TMemo& memo = *Form().MemoReport;
            seen.push_back({memo.CaretLine(), memo.SelStart, memo.TopLine()});
        });
    };
    look();
    Click(&TfrmTemplateEditor::btnReset);
    look();
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item, "Long", 150);
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].caretLine, 149);
    // Characters before the line, each CR LF counting two.
    EXPECT_EQ(seen[0].selStart, static_cast<int>(text.find("  Line150 ")));
    // How many lines fit in the memo is left open. A top line from 101 to 149 shows that the memo
    // scrolled and that the caret's line is not above the visible part.
    EXPECT_GT(seen[0].topLine, 100);
    EXPECT_LE(seen[0].topLine, 149);
    EXPECT_EQ(seen[1].caretLine, 0);
    EXPECT_EQ(seen[1].topLine, 0);

    // Opens the same item in the same form without a line, to show that the 150 of the earlier
    // call is not remembered.
    seen.clear();
    look();
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item, "Long");
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].caretLine, 0);
    EXPECT_EQ(seen[0].topLine, 0);
}

// Escape and Close go the same way through the confirmation.
enum class CloseBy { Escape, CloseButton };

class TemplateEditorCloseTest : public TemplateEditorTest {
  protected:
    // Queues the closing and returns; nothing happens to the window until EditTemplate runs.
    void CloseWindow(CloseBy how) {
        if (how == CloseBy::Escape) {
            Escape();
        } else {
            Click(&TfrmTemplateEditor::btnClose);
        }
    }
};

// Both rounds use the same item. The second is a fair repeat because the first leaves the row as
// it was, and opening again loads the stored text over the rejected edit.
TEST_P(TemplateEditorCloseTest, AnsweringNoClosesWithoutWriting) {
    for (CloseBy how : {CloseBy::Escape, CloseBy::CloseButton}) {
        Edit("object Changed: TppReport\r\nend\r\n");
        CloseWindow(how);
        ws_->QueueBoxAnswer(vcl::mrNo);
        component_->EditTemplate(item_, "Sales");
        EXPECT_FALSE(Form().Visible());
        EXPECT_EQ(StoredTemplate(item_), kTemplate);
    }
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAsk, kAsk}));
    EXPECT_EQ(ws_->Boxes()[0].type, vcl::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ws_->Boxes()[0].buttons, (vcl::TMsgDlgButtons{vcl::TMsgDlgBtn::mbYes, vcl::TMsgDlgBtn::mbNo}));
}

TEST_P(TemplateEditorCloseTest, AnsweringYesWritesAndCloses) {
    for (CloseBy how : {CloseBy::Escape, CloseBy::CloseButton}) {
        // The text differs by round, "Changed0" for Escape and "Changed1" for the button, so the
        // second round cannot pass on what the first one stored.
        const std::string edited = "object Changed" + std::to_string(static_cast<int>(how)) +
                                   ": TppReport\r\n  Caption = 'New'\r\nend\r\n";
        Edit(edited);
        CloseWindow(how);
        ws_->QueueBoxAnswer(vcl::mrYes);
        component_->EditTemplate(item_, "Sales");
        EXPECT_FALSE(Form().Visible());
        EXPECT_EQ(StoredTemplate(item_), edited);
    }
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAsk, kAsk}));
}

TEST_P(TemplateEditorCloseTest, AFailedWriteKeepsTheWindowOpen) {
    for (CloseBy how : {CloseBy::Escape, CloseBy::CloseButton}) {
        // A new item for each round, Doomed0 and Doomed1, because the test deletes its row. The
        // row is found by id; the name given to EditTemplate need not match the stored one.
        const std::int32_t doomed =
            AddItem(folder_, "Doomed" + std::to_string(static_cast<int>(how)), std::string(kTemplate));
        Edit("object Changed: TppReport\r\nend\r\n");
        // The row goes away behind the editor's back, so the write-back changes nothing.
        Then([&] { Exec("DELETE FROM RBITEM WHERE ItemId = :I", {doomed}); });
        CloseWindow(how);
        ws_->QueueBoxAnswer(vcl::mrYes);
        bool stillOpen = false;
        // The failed write must leave the text marked as modified. That is what makes the second
        // closing ask again, where No lets the window go.
        Then([&] { stillOpen = Form().Visible() && Form().Modal() && Form().MemoReport->Modified; });
        CloseWindow(how);
        ws_->QueueBoxAnswer(vcl::mrNo);
        component_->EditTemplate(doomed, "Doomed");
        EXPECT_TRUE(stillOpen);
        EXPECT_FALSE(Form().Visible());
    }
    // Three boxes per round: the question answered with Yes, the failure message, and the question
    // answered with No.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{kAsk, "Update failed...", kAsk, kAsk, "Update failed...", kAsk}));
}

// The box offers Yes and No, but dismissing it yields mrCancel. That counts as neither answer, so
// the window stays until a second Escape is answered with No.
TEST_P(TemplateEditorCloseTest, ABoxClosedWithoutChoiceKeepsTheWindowOpen) {
    Edit("changed");
    Escape();
    ws_->QueueBoxAnswer(vcl::mrCancel);
    bool stillOpen = false;
    Then([&] { stillOpen = Form().Visible(); });
    Escape();
    ws_->QueueBoxAnswer(vcl::mrNo);
    component_->EditTemplate(item_, "Sales");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAsk, kAsk}));
}

TEST_P(TemplateEditorTest, UpdateToDatabaseStoresTheTextAndClosingAsksNothing) {
    const std::string edited = "object Changed: TppReport\r\nend\r\n";
    Edit(edited);
    bool clean = false;
    Click(&TfrmTemplateEditor::btnUpdate);
    Then([&] { clean = !Form().MemoReport->Modified; });
    // No box answer is queued: a question here would fail the test.
    Escape();
    component_->EditTemplate(item_, "Sales");
    EXPECT_TRUE(clean);
    EXPECT_EQ(StoredTemplate(item_), edited);
    // TemplateText keeps the text as loaded even after a successful update. Refresh goes back to
    // that text, not to the row.
    EXPECT_EQ(Form().TemplateText, kTemplate);
    EXPECT_TRUE(ws_->Boxes().empty());
}

// An id without a row opens an empty window and raises no error. The update then finds nothing to
// change, and closing asks nothing because the memo was not edited.
TEST_P(TemplateEditorTest, UpdateOfAnUnknownItemShowsTheFailure) {
    Then([&] { EXPECT_EQ(Form().MemoReport->Text(), ""); });
    Click(&TfrmTemplateEditor::btnUpdate);
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_ + 100, "Nobody");
    // Four dots here, three in the message of a failed write on closing. The texts are compared
    // whole, so the two must not be merged.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Update failed...."}));
}

TEST_P(TemplateEditorTest, RefreshAnsweringNoRestoresTheLoadedText) {
    std::string shown;
    // Starts as true so that the check below passes only if the queued action really ran and found
    // the flag cleared.
    bool modified = true;
    Edit("changed");
    Click(&TfrmTemplateEditor::btnReset);
    ws_->QueueBoxAnswer(vcl::mrNo);
    Then([&] {
        shown = Form().MemoReport->Text();
        modified = Form().MemoReport->Modified;
    });
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    EXPECT_EQ(shown, kTemplate);
    EXPECT_FALSE(modified);
    EXPECT_EQ(StoredTemplate(item_), kTemplate);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAsk}));
}

// The write comes first and the reset second, so afterwards the two differ: the row holds the
// edited text while the memo shows the text loaded on opening.
TEST_P(TemplateEditorTest, RefreshAnsweringYesWritesThenRestoresTheLoadedText) {
    const std::string edited = "object Changed: TppReport\r\nend\r\n";
    std::string shown;
    Edit(edited);
    Click(&TfrmTemplateEditor::btnReset);
    ws_->QueueBoxAnswer(vcl::mrYes);
    Then([&] { shown = Form().MemoReport->Text(); });
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    EXPECT_EQ(StoredTemplate(item_), edited);
    EXPECT_EQ(shown, kTemplate);
}

TEST_P(TemplateEditorTest, ABinaryTemplateIsEditedInItsTextForm) {
    rtl::TStringStream text(kTemplate);
    rtl::TMemoryStream binary;
    rtl::ObjectTextToBinary(text, binary);
    const std::int32_t item = AddItem(folder_, "Binary", std::string(binary.View()));
    // Makes sure the row really holds the binary signature; with a text row the rest would pass
    // without any conversion having been tested.
    ASSERT_EQ(StoredTemplate(item).substr(0, 4), "TPF0");
    std::string shown;
    Then([&] { shown = Form().MemoReport->Text(); });
    Click(&TfrmTemplateEditor::btnUpdate);
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item, "Binary");
    EXPECT_EQ(shown.substr(0, 6), "object");
    EXPECT_NE(shown.find("Caption = 'Sales'"), std::string::npos);
    // Update writes the memo's text although nothing was edited, so the row changes from the
    // binary form to the text form.
    EXPECT_EQ(StoredTemplate(item), shown);
}

// 8-bit text, not UTF-8: shown in Windows-1252, and written back in it, byte for byte where the
// user left it alone.
TEST_P(TemplateEditorTest, AnEightBitTemplateIsWrittenBackInItsCodePage) {
    std::string eightBit = "object ppReport1: TppReport\r\n";
    // The counter is an int because an 8-bit one could not get past 0xFF and the loop would not
    // end. The 224 values from 0x20 to 0xFF are broken into 14 rows of 16, so 0x80 to 0x8F share a
    // line.
    for (int b = 0x20; b <= 0xFF; ++b) {
        eightBit += static_cast<char>(b);
        if (b % 16 == 15) {
            eightBit += "\r\n";
        }
    }
    eightBit += "end\r\n";
    // The name is the caller's (the host's), 8-bit here too; the table keeps names as its engine does.
    const std::int32_t item = AddItem(folder_, "Eight bit", eightBit);
    std::string caption;
    Then([&] {
        caption = Form().Caption;
        // Looks for the row 0x80 to 0x8F in UTF-8. Windows-1252 assigns no character to 0x81, 0x8D
        // and 0x8F, and these must come through as the control characters of the same number, or
        // they could not be written back.
        EXPECT_NE(Form().MemoReport->DisplayText().find("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F"),
                  std::string::npos);
    });
    Click(&TfrmTemplateEditor::btnUpdate);
    Then([&] { vcl::PostEdit(*Form().MemoReport, "½" + Form().MemoReport->DisplayText()); });
    Click(&TfrmTemplateEditor::btnUpdate);
    Click(&TfrmTemplateEditor::btnClose);
    // The literal is split because a hex escape takes in all hex digits that follow: written in
    // one piece, "\xDFe" would be read as the single escape DFE.
    component_->EditTemplate(item,
                             "Gr\xFC\xDF"
                             "e");
    // The inserted half sign is two bytes in the UTF-8 edit but the one byte BD in the row, and
    // the text behind it is unchanged.
    EXPECT_EQ(StoredTemplate(item), "\xBD" + eightBit);
    EXPECT_EQ(caption,
              "Gr\xFC\xDF"
              "e");
    EXPECT_TRUE(ws_->Boxes().empty());
}

TEST_P(TemplateEditorTest, ASecondCallReusesTheWindowWithTheNewItem) {
    const std::int32_t other = AddItem(folder_, "Other", std::string("object Other: TppReport\r\nend\r\n"));
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    TfrmTemplateEditor* first = component_->TemplateEditorForm;
    std::string caption;
    std::string shown;
    Then([&] {
        caption = Form().Caption;
        shown = Form().MemoReport->Text();
    });
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(other, "Other");
    // The form is made once and then filled anew, so a pointer to it stays good from one call to
    // the next.
    EXPECT_EQ(component_->TemplateEditorForm, first);
    EXPECT_EQ(caption, "Other");
    EXPECT_EQ(shown, "object Other: TppReport\r\nend\r\n");
}

TEST_P(TemplateEditorTest, AnErrorWhileLoadingReachesTheCallerAndShowsNoWindow) {
    // A binary form whose first object is cut off after its class name.
    const std::int32_t broken = AddItem(folder_, "Broken", std::string("TPF0\x09TppReport\x03Rep", 17));
    EXPECT_THROW(component_->EditTemplate(broken, "Broken"), rtl::Exception);
    // The form already exists when loading fails, but it has not been shown. The exception goes to
    // the caller of EditTemplate because no window is running yet to handle it.
    ASSERT_NE(component_->TemplateEditorForm, nullptr);
    EXPECT_FALSE(Form().Visible());
    EXPECT_EQ(ws_->PendingUserActions(), 0u);
}

TEST_P(TemplateEditorTest, SaveToAsciiFileWritesIntoTheCurrentDirectory) {
    testing::TempDir dir;
    const CurrentDirectory cd(dir.Path());
    Click(&TfrmTemplateEditor::btnSaveToFile);
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    // Built from current_path() and not from dir.Path(), because the two can be spelled
    // differently when the temporary directory is reached through a symbolic link, and the message
    // is compared exactly.
    const std::string path = (std::filesystem::current_path() / "Sales.rtm").string();
    EXPECT_EQ(ReadFile(path), kTemplate);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Report template exported to: " + path}));
}

TEST_P(TemplateEditorTest, SaveToAsciiFileKeepsAReportNameWithDelimitersInTheCurrentDirectory) {
    testing::TempDir dir;
    // Works one level down so that the parent is a test directory too, where a file that escaped
    // through the ".." of the name could be seen.
    std::filesystem::create_directory(dir.File("sub"));
    const CurrentDirectory cd(dir.File("sub"));
    Click(&TfrmTemplateEditor::btnSaveToFile);
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "../Sales\\2024");
    EXPECT_TRUE(std::filesystem::exists(dir.File("sub/.._Sales_2024.rtm")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Sales_2024.rtm")));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.File("sub"))->path().filename(), ".._Sales_2024.rtm");
}

// Where the host keeps an export directory, "Save to ascii file" writes there; a file that is
// there already is replaced only when the user says so.
TEST_P(TemplateEditorTest, SaveToAsciiFileWritesIntoTheExportDirectoryAndAsksBeforeReplacing) {
    testing::TempDir elsewhere;
    const CurrentDirectory cd(elsewhere.Path());
    testing::TempDir dir;
    component_->ExportDirectory = dir.Path();
    const std::string path = dir.File("Sales.rtm");
    Click(&TfrmTemplateEditor::btnSaveToFile);
    // The export just made is overwritten with other content. Without this, a refused replacement
    // would look the same as one that wrote the same template again.
    Then([&] { std::ofstream(path) << "older"; });
    Click(&TfrmTemplateEditor::btnSaveToFile);
    ws_->QueueBoxAnswer(vcl::mrNo);
    Then([&] { EXPECT_EQ(ReadFile(path), "older"); });
    Click(&TfrmTemplateEditor::btnSaveToFile);
    ws_->QueueBoxAnswer(vcl::mrYes);
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    EXPECT_EQ(ReadFile(path), kTemplate);
    const std::string exported = "Report template exported to: " + path;
    const std::string ask = "\"" + path + "\" already exists. Do you want to replace it?";
    // The first save meets no file and reports at once; the second asks and, after No, reports
    // nothing; the third asks and reports.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{exported, ask, ask, exported}));
    EXPECT_EQ(ws_->Boxes()[1].buttons, (vcl::TMsgDlgButtons{vcl::TMsgDlgBtn::mbYes, vcl::TMsgDlgBtn::mbNo}));
    // The process stands in another directory during the test, so a file written to the current
    // directory by mistake would be found here.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

// The save dialog asks before it replaces a file, as the platform's does; No goes back to it.
TEST_P(TemplateEditorTest, SaveToAsciiFile2AsksBeforeReplacingAFile) {
    testing::TempDir dir;
    component_->ExportDirectory = dir.Path();
    std::ofstream(dir.File("Old.rtm")) << "older";
    Click(&TfrmTemplateEditor::btnSaveToFile2);
    ws_->QueueFileAnswer(dir.File("Old.rtm"));
    // One click uses two file answers: No returns to the dialog, which then takes New.rtm.
    ws_->QueueBoxAnswer(vcl::mrNo);
    ws_->QueueFileAnswer(dir.File("New.rtm"));
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    EXPECT_TRUE(ws_->Dialogs()[0].options.contains(vcl::TOpenOption::ofOverwritePrompt));
    EXPECT_EQ(ReadFile(dir.File("Old.rtm")), "older");
    EXPECT_EQ(ReadFile(dir.File("New.rtm")), kTemplate);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{vcl::HeadlessWidgetset::OverwritePrompt(dir.File("Old.rtm")),
                                        "Report template exported to: " + dir.File("New.rtm")}));
}

TEST_P(TemplateEditorTest, SaveToAsciiFile2UsesTheDialogAtTheExportDirectory) {
    testing::TempDir dir;
    component_->ExportDirectory = dir.Path();
    // First cancelled: nothing written, no message.
    Click(&TfrmTemplateEditor::btnSaveToFile2);
    ws_->QueueFileAnswer(std::nullopt);
    Click(&TfrmTemplateEditor::btnSaveToFile2);
    ws_->QueueFileAnswer(dir.File("Chosen.rtm"));
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    ASSERT_EQ(ws_->Dialogs().size(), 2u);
    EXPECT_EQ(ws_->Dialogs()[0].kind, "save");
    EXPECT_EQ(ws_->Dialogs()[0].title, "Saving report template definition");
    EXPECT_EQ(ws_->Dialogs()[0].initialDir, dir.Path());
    EXPECT_EQ(ws_->Dialogs()[0].fileName, "Sales");
    EXPECT_EQ(ws_->Dialogs()[0].defaultExt, "*.rtm");
    EXPECT_EQ(ReadFile(dir.File("Chosen.rtm")), kTemplate);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Report template exported to: " + dir.File("Chosen.rtm")}));
    // A single entry shows that the cancelled dialog created no file, not even an empty one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_P(TemplateEditorTest, AFailingSaveReachesTheApplicationAndTheWindowStays) {
    testing::TempDir dir;
    std::vector<std::string> errors;
    // An error raised in a button's handler while the window is open goes to the application's
    // handler and not to the caller of EditTemplate, unlike an error during loading.
    vcl::Application().OnException = [&](const rtl::Exception& e) { errors.push_back(e.Message()); };
    Click(&TfrmTemplateEditor::btnSaveToFile2);
    ws_->QueueFileAnswer(dir.File("missing/dir/Sales.rtm"));
    bool stillOpen = false;
    Then([&] { stillOpen = Form().Visible(); });
    Click(&TfrmTemplateEditor::btnClose);
    component_->EditTemplate(item_, "Sales");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Sales.rtm"), std::string::npos);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(ws_->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, TemplateEditorTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);
// The derived fixture is a suite of its own to GoogleTest, and its tests run only when it is
// instantiated under its own name.
INSTANTIATE_TEST_SUITE_P(Engines, TemplateEditorCloseTest,
                         ::testing::ValuesIn(vuzazuz::testing::AllEngines()), EngineName);

// The memo writers on their own: no window, no database.
class SaveMemoToFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        ws_ = vcl::HeadlessWidgetset::Current();
        // Mixes a bare LF, CR LF and an empty line, and has no line end after "last", so the
        // written file shows whether line ends are made uniform.
        memo_.SetText("first\nsecond\r\n\r\nlast");
    }
    void TearDown() override { (void)vcl::SetWidgetset(nullptr); }

    TempDir dir_;
    TVuzazuz component_{nullptr};
    vcl::TMemo memo_{nullptr};
    vcl::HeadlessWidgetset* ws_ = nullptr;
};

TEST_F(SaveMemoToFileTest, WritesEveryLineWithCrLfAndReplacesAnOldFile) {
    const std::string path = dir_.File("t.rtm");
    // These 54 bytes are longer than the 23 that replace them, so a write that did not truncate
    // would leave a tail.
    std::ofstream(path) << "an older and much longer content that must go entirely";
    EXPECT_TRUE(component_.SaveMemoToFile(memo_, path));
    EXPECT_EQ(ReadFile(path), "first\r\nsecond\r\n\r\nlast\r\n");
    // One entry in the directory means that no helper file was left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
}

// No lines means no line ends: the file is made with zero bytes, not with a lone CR LF.
TEST_F(SaveMemoToFileTest, AnEmptyMemoGivesAnEmptyFile) {
    vcl::TMemo empty(nullptr);
    EXPECT_TRUE(component_.SaveMemoToFile(empty, dir_.File("e.rtm")));
    EXPECT_EQ(ReadFile(dir_.File("e.rtm")), "");
}

TEST_F(SaveMemoToFileTest, AFileThatCannotBeCreatedRaisesAnInputOutputError) {
    EXPECT_THROW((void)component_.SaveMemoToFile(memo_, dir_.File("no/such/dir/t.rtm")), rtl::EInOutError);
    // Here the target is itself a directory. It must be refused with the same kind of error and
    // must still be there afterwards.
    EXPECT_THROW((void)component_.SaveMemoToFile(memo_, dir_.Path()), rtl::EInOutError);
    EXPECT_TRUE(std::filesystem::is_directory(dir_.Path()));
}

// A directory its user may not write into, holding a template file that user may write: the file
// is written in place, in full.
TEST_F(SaveMemoToFileTest, WritesInPlaceWhereTheDirectoryTakesNoNewFile) {
    const std::string path = dir_.File("t.rtm");
    std::ofstream(path) << "an older and much longer content that must go entirely";
    GiveToOrdinaryUser(path);
    // Without write permission on the directory, files in it can be opened but none created,
    // renamed or removed. The superuser is not held by these bits, hence the run as an ordinary
    // user.
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms(0555));
    const int code = RunAsOrdinaryUser([&] { return component_.SaveMemoToFile(memo_, path) ? 0 : 1; });
    // Write permission is given back before the checks so that the directory can be emptied again
    // when the test ends.
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms(0755));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(path), "first\r\nsecond\r\n\r\nlast\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
}

TEST_F(SaveMemoToFileTest, TheMemoOnlyOverloadReusesTheDialogAsLeft) {
    component_.ExportDirectory = dir_.Path();
    ws_->QueueFileAnswer(dir_.File("a.rtm"));
    EXPECT_TRUE(component_.SaveMemoToFile2(memo_, "Proposed"));
    ws_->QueueFileAnswer(std::nullopt);
    // A cancelled dialog returns false and leaves the memo unwritten; it is not an error.
    EXPECT_FALSE(component_.SaveMemoToFile(memo_));
    ws_->QueueFileAnswer(dir_.File("b.rtm"));
    EXPECT_TRUE(component_.SaveMemoToFile(memo_));
    ASSERT_EQ(ws_->Dialogs().size(), 3u);
    EXPECT_EQ(ws_->Dialogs()[0].fileName, "Proposed");
    // Nothing is preset: the dialog shows what the previous use left.
    EXPECT_EQ(ws_->Dialogs()[1].initialDir, dir_.Path());
    EXPECT_EQ(ws_->Dialogs()[1].fileName, dir_.File("a.rtm"));
    EXPECT_EQ(ReadFile(dir_.File("b.rtm")), "first\r\nsecond\r\n\r\nlast\r\n");
    // The writers themselves show no message, so the "exported to" box of the editor tests does
    // not come from these calls.
    EXPECT_TRUE(ws_->Boxes().empty());
}

}  // namespace
}  // namespace vuzazuz::testing
