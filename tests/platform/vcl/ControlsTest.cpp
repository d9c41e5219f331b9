// Text controls and the progress bar: what the program sets, what the user types.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Utf8.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"

namespace vcl {
namespace {

// MaxLength limits only what arrives as user input. SetText, the program's path, stores all twelve
// characters of "EditItemType" under a limit of 1 and leaves Modified false.
TEST(EditTest, TypingIsHeldToMaxLengthButSetTextIsNot) {
    TComponent owner(nullptr);
    auto* edit = CreateOwned<TEdit>(&owner);
    edit->MaxLength = 1;
    edit->SetText("EditItemType");
    EXPECT_EQ(edit->Text(), "EditItemType");
    EXPECT_FALSE(edit->Modified);
    // PostEdit hands over the whole new text, so the box is emptied first. With twelve characters
    // already in it there would be no room for typing, and "12" could not show the cut to "1".
    PostEdit(*edit, "");
    PostTyping(*edit, "12");
    Application().ProcessMessages();
    EXPECT_EQ(edit->Text(), "1");
    EXPECT_TRUE(edit->Modified);

    edit->MaxLength = 75;
    // A replacement of the whole text is cut as well, not just typed letters: 80 characters come
    // in and 75 stay.
    PostEdit(*edit, std::string(80, 'x'));
    Application().ProcessMessages();
    EXPECT_EQ(edit->Text().size(), 75u);
}

TEST(EditTest, MaxLengthCountsCharacters) {
    TComponent owner(nullptr);
    auto* edit = CreateOwned<TEdit>(&owner);
    edit->MaxLength = 3;
    // The limit counts letters, not bytes: of these eight bytes the first six stay, which are
    // three letters. Counting bytes would cut the second letter in half.
    edit->UserType("\xC5\xBE\xC4\x8D\xC5\xA1\xC4\x87");  // four two-byte letters
    EXPECT_EQ(edit->Text(), "\xC5\xBE\xC4\x8D\xC5\xA1");
    edit->ReadOnly = true;
    edit->UserEdit("x");
    EXPECT_EQ(edit->Text(), "\xC5\xBE\xC4\x8D\xC5\xA1");
}

// 8-bit text meets the user as characters in its code page, and what the user leaves alone keeps
// its bytes; a character the page has no byte for is not taken, and a box says so.
class CodePageEditTest : public ::testing::Test {
  protected:
    // Current() is asked only after SetWidgetset, because ws_ merely borrows the widgetset that
    // was handed over. The tests read the recorded boxes through it.
    void SetUp() override {
        (void)SetWidgetset(std::make_unique<HeadlessWidgetset>());
        ws_ = HeadlessWidgetset::Current();
    }
    void TearDown() override {
        // The code page is shared by the whole program, so it is put back here. The tests below
        // that choose no page rely on windows-1252.
        rtl::SetAnsiCodePage(rtl::TCodePage::Windows1252());
        (void)SetWidgetset(nullptr);
    }

    // The owner is destroyed after TearDown has run, so the controls it owns go when the widgetset
    // is already gone.
    TComponent owner_{nullptr};
    HeadlessWidgetset* ws_ = nullptr;
};

TEST_F(CodePageEditTest, TheUsersEditIsWrittenBackInTheCodingTheTextWasReadIn) {
    // shown and typed are UTF-8, while bytes and stored are what Text() holds before and after the
    // typing. Some literals are split because a hex escape takes in every hex digit that follows:
    // in "\xDFe" the letter e would become part of the escape.
    const struct {
        const char* bytes;
        const char* page;
        const char* shown;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"Gr\xFC\xDF"
         "e \xBD",
         "windows-1252", "Grüße ½", "é",
         "Gr\xFC\xDF"
         "e \xBD\xE9"},
        {"\x81\x8D\x8F\x90\x9D", "windows-1252", "\u0081\u008D\u008F\u0090\u009D", "€",
         "\x81\x8D\x8F\x90\x9D\x80"},
        {"\x8A\xB9", "windows-1250", "Šą", "ł", "\x8A\xB9\xB3"},
        // valid UTF-8 stays UTF-8, whatever the page
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "windows-1252", "Grüße", "ŋ",
         "Gr\xC3\xBC\xC3\x9F"
         "e\xC5\x8B"},
    };
    for (const auto& c : cases) {
        rtl::SetAnsiCodePage(rtl::TCodePage::Named(c.page));
        auto* edit = CreateOwned<TEdit>(&owner_);
        edit->SetText(c.bytes);
        EXPECT_EQ(edit->DisplayText(), c.shown) << c.bytes;
        // Handing back exactly what is shown must give the old bytes again, even for 0x81, which
        // is shown as U+0081.
        PostEdit(*edit, edit->DisplayText());
        Application().ProcessMessages();
        EXPECT_EQ(edit->Text(), c.bytes) << "an edit that changes nothing: " << c.bytes;
        PostTyping(*edit, c.typed);
        Application().ProcessMessages();
        EXPECT_EQ(edit->Text(), c.stored) << c.bytes;
        // The caret counts shown characters, not stored bytes: in the last case "Grüßeŋ" puts it
        // at 6, although the text takes nine bytes.
        EXPECT_EQ(edit->SelStart, static_cast<int>(rtl::Utf8CharCount(edit->DisplayText()))) << c.bytes;
        EXPECT_TRUE(edit->Modified);
    }
    EXPECT_TRUE(ws_->Boxes().empty());
}

TEST_F(CodePageEditTest, ACharacterThePageLacksIsRefusedWithAMessage) {
    auto* memo = CreateOwned<TMemo>(&owner_);
    memo->SetText("caf\xE9\r\n");
    // The edit is refused as a whole. The added space exists in the page, but it is not taken
    // either, and Modified stays false.
    PostEdit(*memo, "café ŋ\r\n");
    Application().ProcessMessages();
    EXPECT_EQ(memo->Text(), "caf\xE9\r\n");
    EXPECT_FALSE(memo->Modified);
    ASSERT_EQ(ws_->Boxes().size(), 1u);
    EXPECT_EQ(ws_->Boxes()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(ws_->Boxes()[0].text,
              "The character \"ŋ\" (U+014B) was not entered: this text is kept in the code page "
              "windows-1252, which has no such character.");
    // What the page holds is taken as before.
    PostTyping(*memo, "½");
    Application().ProcessMessages();
    EXPECT_EQ(memo->Text(), "caf\xE9\r\n\xBD");
}

// Each 0xE9 byte counts as one character, so two of the three places are taken. Of the typed "éé"
// one letter fits, whatever its length in UTF-8.
TEST_F(CodePageEditTest, MaxLengthCountsTheCharactersOfEightBitText) {
    auto* edit = CreateOwned<TEdit>(&owner_);
    edit->MaxLength = 3;
    edit->SetText("\xE9\xE9");
    PostTyping(*edit, "éé");
    Application().ProcessMessages();
    EXPECT_EQ(edit->Text(), "\xE9\xE9\xE9");
}

TEST_F(CodePageEditTest, EveryByteOfAMemoSurvivesAnEditThatLeavesItAlone) {
    std::string bytes;
    // The counter is an int because a char could not run past 0xFF and end the loop. A line break
    // follows every sixteenth byte, the last one included, which gives 14 lines.
    for (int b = 0x20; b <= 0xFF; ++b) {
        bytes += static_cast<char>(b);
        if (b % 16 == 15) {
            bytes += "\r\n";
        }
    }
    for (const char* page : {"windows-1252", "iso-8859-2", "koi8-r"}) {
        rtl::SetAnsiCodePage(rtl::TCodePage::Named(page));
        auto* memo = CreateOwned<TMemo>(&owner_);
        memo->SetText(bytes);
        EXPECT_EQ(memo->Coding().Name(), page);
        // The X in front makes this a real change that has to be written back, while all the bytes
        // after it must come out as they were.
        PostEdit(*memo, "X" + memo->DisplayText());
        Application().ProcessMessages();
        EXPECT_EQ(memo->Text(), "X" + bytes) << page;
    }
}

TEST(MemoTest, TextRoundTrips) {
    TComponent owner(nullptr);
    auto* memo = CreateOwned<TMemo>(&owner);
    for (const std::string text : {"", "one", "a\r\nb", "a\r\nb\r\n", "a\r\n\r\n", "\r\n"}) {
        memo->SetText(text);
        EXPECT_EQ(memo->Text(), text) << text;
    }
    // Bare line feeds are stored as CR LF. The last break ends the second line and does not begin
    // a third, so Count() is 2.
    memo->SetText("a\nb\n");
    EXPECT_EQ(memo->Text(), "a\r\nb\r\n");
    EXPECT_EQ(memo->Lines.Count(), 2);
    EXPECT_EQ(memo->Lines.Text(), "a\r\nb\r\n");
    memo->Clear();
    EXPECT_EQ(memo->Text(), "");
}

TEST(MemoTest, ScrollCaretBringsTheCaretLineIntoView) {
    TComponent owner(nullptr);
    auto* memo = CreateOwned<TMemo>(&owner);
    memo->SetBounds(0, 0, 300, 130);
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    memo->SetText(text);
    memo->SelStart = static_cast<int>(text.find("line 50"));
    memo->ScrollCaret();
    EXPECT_EQ(memo->CaretLine(), 50);
    EXPECT_GT(memo->TopLine(), 40);
    EXPECT_LE(memo->TopLine(), 50);
    memo->SelStart = 0;
    memo->ScrollCaret();
    EXPECT_EQ(memo->TopLine(), 0);
}

TEST(ProgressBarTest, StepItNeverPassesTheMaximum) {
    TComponent owner(nullptr);
    auto* bar = CreateOwned<TProgressBar>(&owner);
    bar->Min = 0;
    bar->Max = 3;
    bar->Step = 2;
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 2);
    // 2 + 2 would be 4, so the position stops at Max, 3. Lowering Max later pulls the position
    // down with it, and a value below Min ends at Min.
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 3);
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 3);
    bar->Max = 1;
    EXPECT_EQ(bar->Position(), 1);
    bar->Max = 0;
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 0);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->Position(), 0);
}

TEST(ControlTest, DestroyedControlLeavesItsParentAndItsMessages) {
    TComponent owner(nullptr);
    auto* form = CreateOwned<TForm>(&owner);
    // The button has no owner, so the unique_ptr alone decides when it dies. Its destructor must
    // leave the parent's list, clear ActiveControl and withdraw the queued click, or each of them
    // would still refer to a dead button.
    auto button = std::make_unique<TButton>(nullptr);
    button->SetParent(form);
    form->ActiveControl = button.get();
    EXPECT_EQ(form->ControlCount(), 1);
    PostClick(*button);
    button.reset();
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_EQ(form->ActiveControl, nullptr);
    EXPECT_EQ(Application().PendingMessages(), 0u);
}

}  // namespace
}  // namespace vcl
