// Forms, the message queue and modal loops under the headless widgetset.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Errors.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/UserInput.h"
#include "platform/vcl/headless/HeadlessWidgetset.h"

namespace vcl {
namespace {

// A small editor-like window: a memo above a bottom panel with two buttons, Escape closes.
class TTestForm : public TForm {
  public:
    // The form owns every control made here, while the parent set for each decides where it is
    // shown: the buttons belong to the form but sit in Panel1. DoCreate comes last, when all the
    // controls and handlers are in place.
    explicit TTestForm(TComponent* owner) : TForm(owner) {
        SetBounds(10, 10, 800, 600);
        Constraints.MinWidth = 800;
        Constraints.MinHeight = 600;
        Caption = "Test window";
        // With KeyPreview the form's OnKeyDown gets a key before the focused control does, so
        // Escape pressed in the memo still closes the window.
        KeyPreview = true;
        Panel1 = CreateOwned<TPanel>(this);
        Panel1->SetParent(this);
        Panel1->SetHeight(62);
        Panel1->SetAlign(TAlign::alBottom);
        btnOk = MakeButton(8, "OK");
        btnOk->ModalResult = mrOk;
        btnClose = MakeButton(680, "Close");
        // Anchored right and bottom but not left, the button moves with the right edge instead of
        // stretching. It ends at 680 + 107 = 787, five pixels short of the client width of 792.
        btnClose->SetAnchors({TAnchorKind::akRight, TAnchorKind::akBottom});
        btnClose->OnClick = [this](TComponent*) { Close(); };
        Memo = CreateOwned<TMemo>(this);
        Memo->SetParent(this);
        Memo->SetAlign(TAlign::alClient);
        OnKeyDown = [this](TComponent*, TKey& key, const TShiftState&) {
            if (key == VK_ESCAPE) {
                Close();
            }
        };
        DoCreate();
    }

    TButton* MakeButton(int left, const char* caption) {
        auto* button = CreateOwned<TButton>(this);
        button->SetParent(Panel1);
        button->SetBounds(left, 13, 107, 39);
        button->Caption = caption;
        return button;
    }

    // These pointers only borrow: the form owns the controls, so nothing here deletes them.
    TPanel* Panel1;
    TButton* btnOk;
    TButton* btnClose;
    TMemo* Memo;
};

class FormsTest : public ::testing::Test {
  protected:
    // Each test gets a new widgetset, so no queued user action, box answer or recorded box carries
    // over from the test before. The form is made only once the widgetset is in place.
    void SetUp() override {
        (void)SetWidgetset(std::make_unique<HeadlessWidgetset>());
        ws = HeadlessWidgetset::Current();
        form = CreateOwned<TTestForm>(&owner);
    }
    // Messages still queued, such as a pending release, are handled while the owner is alive,
    // because it is destroyed only after TearDown.
    void TearDown() override { Application().ProcessMessages(); }

    TComponent owner{nullptr};
    HeadlessWidgetset* ws = nullptr;
    // Tests that release the form leave this pointer dangling. After the messages are handled they
    // ask only the owner.
    TTestForm* form = nullptr;
};

TEST_F(FormsTest, AlignedAndAnchoredLayout) {
    // Client area 792 x 573: the panel takes the bottom 62 pixels, the memo the rest.
    EXPECT_EQ(form->Panel1->BoundsRect(), (TRect{0, 573 - 62, 792, 62}));
    // The four numbers are left, top, width and height. The client area is 8 pixels narrower and
    // 27 lower than the window, so a window width of 1000 gives the memo 992.
    EXPECT_EQ(form->Memo->BoundsRect(), (TRect{0, 0, 792, 573 - 62}));
    form->SetBounds(10, 10, 1000, 700);
    EXPECT_EQ(form->Memo->Width(), 992);
    EXPECT_EQ(form->btnClose->Left(), 680 + 200);  // keeps its distance to the right edge
    EXPECT_EQ(form->btnOk->Left(), 8);
    form->SetBounds(10, 10, 300, 200);  // the minimum size holds
    EXPECT_EQ(form->Width(), 800);
    EXPECT_EQ(form->Height(), 600);
    EXPECT_EQ(form->btnClose->Left(), 680);
}

TEST_F(FormsTest, ModalResultOfAButton) {
    // ShowModal returns only when the window closes, so what the user does is queued beforehand
    // and carried out inside the modal loop.
    ws->QueueUserAction([this] { PostClick(*form->btnOk); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Modal());
}

TEST_F(FormsTest, CloseAsksOnCloseQuery) {
    int asked = 0;
    // The first request makes asked 1, and 1 > 1 is false, so the window stays. The second makes
    // it 2 and may close. OnClose runs just for the request that was granted, hence closed is 1.
    form->OnCloseQuery = [&asked](TComponent*, bool& canClose) { canClose = ++asked > 1; };
    int closed = 0;
    form->OnClose = [&closed](TComponent*, TCloseAction&) { ++closed; };
    ws->QueueUserAction([this] { PostClick(*form->btnClose); });
    // Ctrl is held to show that the form's handler looks at the key alone and not at the shift
    // state.
    ws->QueueUserAction([this] { PostKeyDown(*form->Memo, VK_ESCAPE, {TShiftStateItem::ssCtrl}); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, KeyPreviewSeesTheKeyFirst) {
    std::vector<std::string> order;
    form->OnKeyDown = [&order](TComponent*, TKey& key, const TShiftState&) {
        order.push_back("form");
        // Setting the key to 0 uses it up, so the memo never sees X. A reaches both handlers,
        // which makes three entries in all.
        if (key == 'X') {
            key = 0;
        }
    };
    form->Memo->OnKeyDown = [&order](TComponent*, TKey&, const TShiftState&) { order.push_back("memo"); };
    PostKeyDown(*form->Memo, 'A');
    PostKeyDown(*form->Memo, 'X');
    Application().ProcessMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"form", "memo", "form"}));
}

// With no user action left the loop could never end, so the headless widgetset raises an error
// instead of waiting. The message carries the window's caption to tell which window was stuck, and
// the window is hidden and no longer modal afterwards.
TEST_F(FormsTest, ModalLoopOutOfUserActionsRaises) {
    try {
        (void)form->ShowModal();
        FAIL() << "a modal loop with no user left must not wait";
    } catch (const rtl::EInvalidOperation& e) {
        EXPECT_NE(std::string(e.what()).find("Test window"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Modal());
}

TEST_F(FormsTest, HandlerErrorReachesTheCallerAndClosesTheWindow) {
    int closed = 0;
    form->OnClose = [&closed](TComponent*, TCloseAction&) { ++closed; };
    // Without a modal result the click itself cannot close the window, so what closes it is the
    // error.
    form->btnOk->ModalResult = mrNone;
    form->btnOk->OnClick = [](TComponent*) {
        throw rtl::EConvertError("'abc' is not a valid integer value");
    };
    ws->QueueUserAction([this] { PostClick(*form->btnOk); });
    // No OnException is set here, so the error leaves the loop through ShowModal. The window is
    // still closed properly on the way, with OnClose run once.
    EXPECT_THROW((void)form->ShowModal(), rtl::EConvertError);
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(closed, 1);
    // The window can be shown again afterwards.
    ws->QueueUserAction([this] { PostClick(*form->btnClose); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
}

TEST_F(FormsTest, OnExceptionKeepsTheWindowOpen) {
    std::vector<std::string> reported;
    // Application() is shared by all the tests and this handler holds a reference to a local
    // vector, so it is taken off again before the test ends.
    Application().OnException = [&reported](const rtl::Exception& e) { reported.push_back(e.Message()); };
    form->btnOk->ModalResult = mrNone;
    form->btnOk->OnClick = [](TComponent*) { throw rtl::EInOutError("write failed"); };
    bool visibleAfterError = false;
    ws->QueueUserAction([this] { PostClick(*form->btnOk); });
    // The second action runs only if the loop went on after the error. It notes that the window is
    // still there and then closes it, so that the loop does not run out of actions.
    ws->QueueUserAction([this, &visibleAfterError] {
        visibleAfterError = form->Visible();
        PostClick(*form->btnClose);
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    Application().OnException = nullptr;
    EXPECT_EQ(reported, std::vector<std::string>{"write failed"});
    EXPECT_TRUE(visibleAfterError);
}

// Closing a modal window runs OnCloseQuery in the loop itself (Escape and Close only set the modal
// result): an error there is handled like one of a message handler, and the window stays open.
TEST_F(FormsTest, AnErrorWhileAModalWindowClosesKeepsItOpen) {
    std::vector<std::string> reported;
    Application().OnException = [&reported](const rtl::Exception& e) { reported.push_back(e.Message()); };
    int queries = 0;
    form->OnCloseQuery = [&queries](TComponent*, bool& canClose) {
        // The first query throws and the second one agrees. Two Escapes are therefore needed, and
        // the form must still be visible and modal in between.
        if (++queries == 1) {
            throw rtl::EConvertError("'abc' is not a valid integer value");
        }
        canClose = true;
    };
    bool visibleAfterError = false;
    ws->QueueUserAction([this] { PostKeyDown(*form->Memo, VK_ESCAPE); });
    ws->QueueUserAction([this, &visibleAfterError] {
        visibleAfterError = form->Visible() && form->Modal();
        PostKeyDown(*form->Memo, VK_ESCAPE);
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    Application().OnException = nullptr;
    EXPECT_EQ(reported, std::vector<std::string>{"'abc' is not a valid integer value"});
    EXPECT_TRUE(visibleAfterError);
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(form->Visible());
}

// A modal run has to show the window itself, so a form that is already visible is turned down with
// an error.
TEST_F(FormsTest, ShowModalOfAVisibleFormRaises) {
    form->Show();
    EXPECT_THROW((void)form->ShowModal(), rtl::EInvalidOperation);
    form->Hide();
}

TEST_F(FormsTest, MessagesWaitForDispatch) {
    int clicks = 0;
    // The button's usual mrOk is taken away so that a click does nothing but count.
    form->btnOk->ModalResult = mrNone;
    form->btnOk->OnClick = [&clicks](TComponent*) { ++clicks; };
    form->Show();
    PostClick(*form->btnOk);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(Application().PendingMessages(), 1u);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 1);
    // A click on a control that is no longer shown does nothing.
    form->Hide();
    PostClick(*form->btnOk);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 1);
}

TEST_F(FormsTest, CloseBoxNeedsASystemMenu) {
    form->Show();
    // The set lacks biSystemMenu, so the close box has no effect. Adding that one icon is enough
    // for the same request to hide the form.
    form->BorderIcons = {TBorderIcon::biMinimize, TBorderIcon::biMaximize};
    PostCloseBox(*form);
    Application().ProcessMessages();
    EXPECT_TRUE(form->Visible());
    form->BorderIcons.insert(TBorderIcon::biSystemMenu);
    PostCloseBox(*form);
    Application().ProcessMessages();
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, ReleaseDestroysOnceAfterQueuedMessages) {
    int destroyed = 0;
    int clicks = 0;
    form->OnDestroy = [&destroyed](TComponent*) { ++destroyed; };
    form->btnOk->ModalResult = mrNone;
    form->btnOk->OnClick = [&clicks](TComponent*) { ++clicks; };
    form->Show();
    PostClick(*form->btnOk);
    form->Release();
    // The second Release changes nothing: the form is destroyed once, and not before the messages
    // are handled. The click was queued ahead of the release and so still finds its button.
    form->Release();
    EXPECT_EQ(destroyed, 0);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 1);  // handled before the window went
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(FormsTest, OwnerDestroysAReleasedFormOnce) {
    int destroyed = 0;
    {
        TComponent localOwner(nullptr);
        auto* local = CreateOwned<TTestForm>(&localOwner);
        local->OnDestroy = [&destroyed](TComponent*) { ++destroyed; };
        // The release is still queued when the owner goes out of scope and takes the form with it.
        // The message must go too, or handling it later would reach a destroyed form.
        local->Release();
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Application().PendingMessages(), 0u);
}

// OnDestroy runs inside the destructor: its error goes to the application's handler (or nowhere),
// never out of the destructor, and the window goes all the same.
TEST_F(FormsTest, AnErrorOfOnDestroyDoesNotLeaveTheDestructor) {
    // With a handler the error is reported once. Without one it vanishes, and the empty list shows
    // that nothing was reported.
    for (const bool handled : {true, false}) {
        std::vector<std::string> reported;
        if (handled) {
            Application().OnException = [&reported](const rtl::Exception& e) {
                reported.push_back(e.Message());
            };
        }
        {
            TComponent localOwner(nullptr);
            auto* local = CreateOwned<TTestForm>(&localOwner);
            local->OnDestroy = [](TComponent*) { throw rtl::EInvalidOperation("cannot let go"); };
        }
        // The handler is removed only after the inner block, because the form is destroyed at the
        // end of that block and its error must still find the handler.
        Application().OnException = nullptr;
        EXPECT_EQ(reported, handled ? std::vector<std::string>{"cannot let go"} : std::vector<std::string>{});
    }
}

// caFree does not destroy the form inside Close: the owner still counts one component until the
// messages are handled, so the code that called Close can finish on a living form.
TEST_F(FormsTest, CloseActionFreeReleases) {
    form->OnClose = [](TComponent*, TCloseAction& action) { action = TCloseAction::caFree; };
    form->Show();
    form->Close();
    EXPECT_EQ(owner.ComponentCount(), 1);
    Application().ProcessMessages();
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST_F(FormsTest, ShowFocusesTheFirstControlInTabOrder) {
    // The panel comes first in tab order but cannot take the focus. The focus goes to the memo,
    // not to one of the buttons inside the panel.
    form->Panel1->TabOrder = 0;
    form->Memo->TabOrder = 1;
    form->Show();
    EXPECT_EQ(form->ActiveControl, form->Memo);  // the panel takes no focus
    form->Hide();
}

TEST_F(FormsTest, BoxesAreRecordedAndAnswered) {
    ShowMessage("Update failed....");
    // A question takes its answer from this queue, so the answer is queued before the question is
    // asked. ShowMessage needs none and is recorded with mrOk. A question with no answer left
    // raises an error instead of waiting, as the last line checks.
    ws->QueueBoxAnswer(mrNo);
    EXPECT_EQ(MessageDlg("Template has been changed. Do you want to save to database?",
                         TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}),
              mrNo);
    ws->QueueBoxAnswer(mrYes);
    EXPECT_EQ(MessageBox("Save?", "Editor", MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(ws->Boxes().size(), 3u);
    EXPECT_EQ(ws->Boxes()[0].text, "Update failed....");
    EXPECT_EQ(ws->Boxes()[0].answer, mrOk);
    EXPECT_EQ(ws->Boxes()[1].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ws->Boxes()[2].caption, "Editor");
    EXPECT_EQ(ws->Boxes()[2].buttons, (TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
    EXPECT_THROW((void)MessageBox("Again?", "Editor", MB_YESNO), rtl::EInvalidOperation);
}

TEST_F(FormsTest, DestroyingAFormDuringItsModalLoop) {
    // The form goes away while its own modal loop is running. ShowModal must still return, with
    // mrCancel, and the owner is left empty.
    ws->QueueUserAction([this] { form->Release(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(owner.ComponentCount(), 0);
}

}  // namespace
}  // namespace vcl
