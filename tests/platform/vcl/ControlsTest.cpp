// Text controls and the progress bar: what the program sets, what the user types.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"

namespace vcl {
namespace {

// The 12 characters set by the program stay despite a limit of 1 and leave Modified false.
TEST(EditTest, TypingIsHeldToMaxLengthButSetTextIsNot) {
    TComponent owner(nullptr);
    auto* edit = CreateOwned<TEdit>(&owner);
    edit->MaxLength = 1;
    edit->SetText("EditItemType");
    EXPECT_EQ(edit->Text(), "EditItemType");
    EXPECT_FALSE(edit->Modified);
    // Posted input waits in the queue until ProcessMessages(). The text is emptied first, which
    // makes room for one of the two typed characters.
    PostEdit(*edit, "");
    PostTyping(*edit, "12");
    Application().ProcessMessages();
    EXPECT_EQ(edit->Text(), "1");
    EXPECT_TRUE(edit->Modified);

    edit->MaxLength = 75;
    PostEdit(*edit, std::string(80, 'x'));
    Application().ProcessMessages();
    EXPECT_EQ(edit->Text().size(), 75u);
}

TEST(EditTest, MaxLengthCountsCharacters) {
    TComponent owner(nullptr);
    auto* edit = CreateOwned<TEdit>(&owner);
    edit->MaxLength = 3;
    // Eight bytes go in and six stay, which is three whole letters; a limit counted in bytes would
    // split the second one.
    edit->UserType("\xC5\xBE\xC4\x8D\xC5\xA1\xC4\x87");  // four two-byte letters
    EXPECT_EQ(edit->Text(), "\xC5\xBE\xC4\x8D\xC5\xA1");
    edit->ReadOnly = true;
    edit->UserEdit("x");
    EXPECT_EQ(edit->Text(), "\xC5\xBE\xC4\x8D\xC5\xA1");
}

TEST(MemoTest, TextRoundTrips) {
    TComponent owner(nullptr);
    auto* memo = CreateOwned<TMemo>(&owner);
    // Covers text with and without a final line end, which must stay distinct, and empty lines.
    for (const std::string text : {"", "one", "a\r\nb", "a\r\nb\r\n", "a\r\n\r\n", "\r\n"}) {
        memo->SetText(text);
        EXPECT_EQ(memo->Text(), text) << text;
    }
    memo->SetText("a\nb\n");
    EXPECT_EQ(memo->Text(), "a\r\nb\r\n");
    // The final line end closes the second line and does not open a third.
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
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 3);
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 3);
    // Lowering the maximum pulls the position down at once, without another step.
    bar->Max = 1;
    EXPECT_EQ(bar->Position(), 1);
    // With both limits at 0 the range is empty, and a step must leave the position there.
    bar->Max = 0;
    bar->StepIt();
    EXPECT_EQ(bar->Position(), 0);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->Position(), 0);
}

TEST(ControlTest, DestroyedControlLeavesItsParentAndItsMessages) {
    TComponent owner(nullptr);
    auto* form = CreateOwned<TForm>(&owner);
    // Made without an owner so that the test itself can destroy it while the form lives on.
    auto button = std::make_unique<TButton>(nullptr);
    button->SetParent(form);
    form->ActiveControl = button.get();
    EXPECT_EQ(form->ControlCount(), 1);
    // Leaves a click in the queue. Destroying the button must remove it, or it would later be
    // delivered to a control that is gone.
    PostClick(*button);
    button.reset();
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_EQ(form->ActiveControl, nullptr);
    EXPECT_EQ(Application().PendingMessages(), 0u);
}

}  // namespace
}  // namespace vcl
