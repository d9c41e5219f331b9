// What both editors give their memo, driven headless: the caret's line and column, Ctrl+F and F3
// (find), Ctrl+G (go to line), Ctrl+S (write or save), the template editor's modified mark in its
// caption, and the names and descriptions the controls give assistive tools.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/Vuzazuz.h"
#include "database/ExplorerFixture.h"
#include "datafile/DataFile.h"
#include "editors/ExchangeFileEditor.h"
#include "editors/MemoTools.h"
#include "editors/TemplateEditor.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"
#include "support/TempDir.h"

namespace vuzazuz::testing {
namespace {

constexpr const char* kTemplate =
    "object ppReport1: TppReport\r\n"
    "  Caption = 'Sales'\r\n"
    "  object ppLabel1: TppLabel\r\n"
    "    Caption = 'Total'\r\n"
    "  end\r\n"
    "end\r\n";

TEST(FindText, LetterCaseAsideFromThePlaceGivenThenRound) {
    const struct {
        const char* text;
        const char* wanted;
        std::size_t from;
        std::optional<std::size_t> at;
    } cases[] = {
        {"Caption = 'Sales'", "sales", 0, 11},
        {"ab AB ab", "ab", 1, 3},
        {"ab AB ab", "ab", 7, 0},                         // round to the start
        {"\xC5\xBD\xC3\xBAto caption", "CAPTION", 0, 5},  // characters, not bytes
        {"\xC5\xBD\xC3\xBAto", "\xC5\xBE", 1, 0},
        {"nothing", "else", 0, std::nullopt},
        {"text", "", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editors::FindText(c.text, c.wanted, c.from), c.at) << c.text << " / " << c.wanted;
    }
}

class EditorToolsTest : public ExplorerTest {
  protected:
    void SetUp() override {
        ExplorerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
        ws_ = vcl::HeadlessWidgetset::Current();
        item_ = AddItem(AddFolder("Reports", 0), "Sales", std::string(kTemplate));
    }
    void TearDown() override {
        component_.reset();
        vcl::Application().ProcessMessages();
        (void)vcl::SetWidgetset(nullptr);
    }

    TfrmTemplateEditor& Form() { return *component_->TemplateEditorForm; }
    void Then(std::function<void()> action) { ws_->QueueUserAction(std::move(action)); }
    // A key pressed in the memo, Ctrl held where ctrl says.
    void Key(vcl::TKey key, bool ctrl = true) {
        Then([this, key, ctrl] {
            vcl::PostKeyDown(*Form().MemoReport, key,
                             ctrl ? vcl::TShiftState{vcl::TShiftStateItem::ssCtrl} : vcl::TShiftState{});
        });
    }
    // Checks what the window shows at that moment of the script.
    void Check(std::function<void(TfrmTemplateEditor&)> check) {
        Then([this, check] { check(Form()); });
    }
    std::string StoredTemplate() {
        return Select("SELECT Template FROM RBITEM WHERE ItemId = :I", {item_})
            .FieldByName("Template")
            .AsString();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : ws_->Boxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    vcl::HeadlessWidgetset* ws_ = nullptr;
    std::int32_t item_ = 0;
};

// The caret's place shows as "line:column" and follows the user; Ctrl+F asks for a text and selects
// it (letter case aside), F3 finds the next, a text that is not there is said; Ctrl+G goes to a line,
// and an answer that is no line of the text is said.
TEST_P(EditorToolsTest, FindAndGoToLineInTheTemplate) {
    std::vector<std::string> caret;
    Check([&](TfrmTemplateEditor& f) { caret.push_back(f.lblCaret->Caption); });
    Then([this] { vcl::PostSelect(*Form().MemoReport, 32, 0); });  // the user clicks on line 2
    Check([&](TfrmTemplateEditor& f) { caret.push_back(f.lblCaret->Caption); });
    ws_->QueueInputAnswer("caption");
    Key('F');
    Check([&](TfrmTemplateEditor& f) {
        caret.push_back(f.lblCaret->Caption);
        EXPECT_EQ(f.MemoReport->SelLength, 7);
        EXPECT_EQ(f.MemoReport->DisplayText().substr(static_cast<std::size_t>(f.MemoReport->SelStart), 7),
                  "Caption");
    });
    Key(vcl::VK_F3, false);  // round to the first
    Check([&](TfrmTemplateEditor& f) { caret.push_back(f.lblCaret->Caption); });
    Key(vcl::VK_F3, false);
    Check([&](TfrmTemplateEditor& f) { caret.push_back(f.lblCaret->Caption); });
    ws_->QueueInputAnswer("Missing");
    Key('F');
    ws_->QueueInputAnswer("5");
    Key('G');
    Check([&](TfrmTemplateEditor& f) {
        caret.push_back(f.lblCaret->Caption);
        EXPECT_EQ(f.MemoReport->SelLength, 0);
        EXPECT_GE(f.MemoReport->TopLine(), 0);
    });
    ws_->QueueInputAnswer("99");
    Key('G');
    ws_->QueueInputAnswer(std::nullopt);  // cancelled: nothing moves
    Key('G');
    Check([&](TfrmTemplateEditor& f) { caret.push_back(f.lblCaret->Caption); });
    Then([this] { vcl::PostKeyDown(*Form().MemoReport, vcl::VK_ESCAPE); });
    component_->EditTemplate(item_, "Sales");

    EXPECT_EQ(caret, (std::vector<std::string>{"1:1", "2:4", "4:5", "2:3", "4:5", "5:1", "5:1"}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot find \"Missing\"",
                                                    "\"99\" is not a line number from 1 to 6"}));
    ASSERT_GE(ws_->Dialogs().size(), 2U);
    EXPECT_EQ(ws_->Dialogs()[0].kind, "input");
    EXPECT_EQ(ws_->Dialogs()[0].title, "Find");
    EXPECT_EQ(ws_->Dialogs().back().title, "Go to line");
    EXPECT_EQ(ws_->Dialogs().back().fileName, "Line number (1 to 6):");
}

// Ctrl+S writes the memo into the database as "Update to database" does; the caption carries " *"
// while there are changes not written.
TEST_P(EditorToolsTest, CtrlSWritesTheTemplateAndTheCaptionMarksChanges) {
    const std::string edited = std::string(kTemplate) + "\r\n";
    std::vector<std::string> captions;
    Check([&](TfrmTemplateEditor& f) { captions.push_back(f.Caption); });
    Then([this, edited] { vcl::PostEdit(*Form().MemoReport, edited); });
    Check([&](TfrmTemplateEditor& f) { captions.push_back(f.Caption); });
    Key('S');
    Check([&](TfrmTemplateEditor& f) {
        captions.push_back(f.Caption);
        EXPECT_FALSE(f.MemoReport->Modified);
        EXPECT_EQ(StoredTemplate(), f.MemoReport->Text());
    });
    Then([this] { vcl::PostKeyDown(*Form().MemoReport, vcl::VK_ESCAPE); });
    component_->EditTemplate(item_, "Sales");
    EXPECT_EQ(captions, (std::vector<std::string>{"Sales", "Sales *", "Sales"}));
    EXPECT_TRUE(ws_->Boxes().empty()) << "closing asked nothing: the changes were written";
}

TEST_P(EditorToolsTest, EveryControlIsNamedAndDescribed) {
    Check([&](TfrmTemplateEditor& f) {
        for (vcl::TControl* control :
             std::vector<vcl::TControl*>{f.MemoReport, f.btnUpdate, f.btnSaveToFile, f.btnSaveToFile2,
                                         f.btnReset, f.btnClose, f.lblCaret}) {
            EXPECT_FALSE(control->AccessibleDescription.empty()) << control->Name;
            EXPECT_FALSE(control->AccessibleName.empty() && control->Caption.empty()) << control->Name;
        }
    });
    Then([this] { vcl::PostKeyDown(*Form().MemoReport, vcl::VK_ESCAPE); });
    component_->EditTemplate(item_, "Sales");
}

INSTANTIATE_TEST_SUITE_P(Engines, EditorToolsTest, ::testing::ValuesIn(vuzazuz::testing::AllEngines()),
                         EngineName);

// The exchange file editor: Ctrl+S saves the fields into the file as "Save" does, and its memo has
// the same tools.
TEST(ExchangeFileEditorTools, CtrlSSavesAndTheTemplateHasTheTools) {
    (void)vcl::SetWidgetset(std::make_unique<vcl::HeadlessWidgetset>());
    vcl::HeadlessWidgetset& ws = *vcl::HeadlessWidgetset::Current();
    const TempDir dir;
    rb::TppReportExplorer explorer(nullptr);
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    const std::string path = dir.File("Reports#Sales.vav");
    {
        TDataFile file(path);
        TZavaItemInfo info;
        info.ItemName = "Sales";
        info.ItemType = 1;
        info.Template = kTemplate;
        ASSERT_TRUE(component.SaveExchangeData(&file, &info));
    }
    const auto form = [&component]() -> TfrmExchangeFileEditor& { return *component.ExchangeFileEditorForm; };
    const vcl::TShiftState ctrl{vcl::TShiftStateItem::ssCtrl};
    std::string caret;
    std::string described;
    ws.QueueUserAction([&] { vcl::PostEdit(*form().EditItemName, "Sales 2"); });
    ws.QueueUserAction([&] { vcl::PostKeyDown(*form().EditItemName, 'S', ctrl); });
    ws.QueueInputAnswer("3");
    ws.QueueUserAction([&] { vcl::PostKeyDown(*form().MemoReport, 'G', ctrl); });
    ws.QueueUserAction([&] {
        caret = form().lblCaret->Caption;
        described = form().EditFolderId->AccessibleName + ": " + form().EditFolderId->AccessibleDescription;
        vcl::PostKeyDown(*form().MemoReport, vcl::VK_ESCAPE);
    });
    component.EditExchangeFile(path);

    EXPECT_TRUE(ws.Boxes().empty()) << "saved: closing asked nothing";
    EXPECT_EQ(caret, "3:1");
    EXPECT_EQ(described, "FolderId: The id of the report's folder in the database it came from");
    TDataFile file(path, TDataFileAccess::ReadOnly);
    TZavaItemInfo saved;
    ASSERT_TRUE(component.ReadExchangeData(&file, &saved));
    EXPECT_EQ(saved.ItemName, "Sales 2");
    vcl::Application().ProcessMessages();
    (void)vcl::SetWidgetset(nullptr);
}

}  // namespace
}  // namespace vuzazuz::testing
