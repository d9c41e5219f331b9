/*
 * A form's life on screen and the message queue that drives it. Show settles position and focus
 * before it creates the handle; Close either runs the closing questions at once or, for a modal
 * form, only sets ModalResult, which the loop in ShowModal then acts on. That loop alternates
 * between looking at the form's state and letting the application handle one message. Handlers may
 * hide, release or destroy the form at such points, so the flags modal_, releasing_, destroyed_
 * and the shared alive_ are set before the code that could re-enter.
 */
#include "platform/vcl/Forms.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/vcl/Widgetset.h"

namespace vcl {

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // A form starts hidden; Show or ShowModal brings it up.
    TControl::SetVisible(false);
    TabStop = false;
}

TForm::~TForm() {
    *alive_ = false;
    // Does nothing when a derived destructor has already called it. By now the derived members are
    // gone, so a handler that needs them relies on that earlier call.
    DoDestroy();
}

void TForm::DoCreate() {
    if (OnCreate) {
        OnCreate(this);
    }
}

void TForm::DoDestroy() noexcept {
    if (destroyed_) {
        return;
    }
    // Set before the handler runs, so that OnDestroy cannot fire twice even if the handler leads
    // back here.
    destroyed_ = true;
    if (!OnDestroy) {
        return;
    }
    try {
        OnDestroy(this);
    } catch (const rtl::Exception& error) {
        if (Application().OnException) {
            try {
                Application().OnException(error);
            } catch (...) {
                // The application's own handler failed; the window goes all the same.
            }
        }
    } catch (...) {
        // Nothing a destructor could pass on; the window goes all the same.
    }
}

int TForm::ClientWidth() const {
    const int frame = BorderStyle == TFormBorderStyle::bsNone ? 0 : 2 * FrameWidth;
    return std::max(Width() - frame, 0);
}

int TForm::ClientHeight() const {
    // With a border the frame takes 2 * 4 + 19 = 27 pixels, so a height of 100 leaves 73. A form
    // smaller than its frame has a client height of 0, not a negative one.
    const int frame = BorderStyle == TFormBorderStyle::bsNone ? 0 : 2 * FrameWidth + CaptionHeight;
    return std::max(Height() - frame, 0);
}

void TForm::SetClientSize(int width, int height) {
    // The frame is taken as the outer size less the client size. For a bordered form larger than
    // its frame, a client area of 300 by 200 asks for 308 by 227, which SetBounds then holds to
    // Constraints.
    SetBounds(Left(), Top(), width + (Width() - ClientWidth()), height + (Height() - ClientHeight()));
}

void TForm::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, Constraints.MinWidth);
    height = std::max(height, Constraints.MinHeight);
    // The maximum is applied after the minimum, so it wins where the two conflict.
    if (Constraints.MaxWidth > 0) {
        width = std::min(width, Constraints.MaxWidth);
    }
    if (Constraints.MaxHeight > 0) {
        height = std::min(height, Constraints.MaxHeight);
    }
    TWinControl::SetBounds(left, top, width, height);
    if (Peer() != nullptr) {
        Peer()->Sync();
    }
}

void TForm::SetVisible(bool visible) {
    if (visible) {
        Show();
    } else {
        Hide();
    }
}

void TForm::Repaint() {
    if (Peer() != nullptr) {
        Peer()->Repaint();
    }
}

void TForm::Centre() {
    const TRect screen = CurrentWidgetset().ScreenRect();
    // Calls the base version, since the size stays the same: no constraints are applied and the
    // peer is not synced. On a screen 1920 wide starting at 0, a form 400 wide gets Left 760.
    TWinControl::SetBounds(screen.Left + (screen.Width - Width()) / 2,
                           screen.Top + (screen.Height - Height()) / 2, Width(), Height());
}

void TForm::Show() {
    if (Visible()) {
        Repaint();
        return;
    }
    if (Position == TPosition::poScreenCenter) {
        Centre();
    }
    // Runs while Visible() is still false and before focus is chosen, so an ActiveControl set by
    // the handler is kept by the search below.
    if (OnShow) {
        OnShow(this);
    }
    TControl::SetVisible(true);
    if (ActiveControl == nullptr) {
        for (TControl* control : TabOrderedControls()) {
            auto* win = dynamic_cast<TWinControl*>(control);
            if (win != nullptr && win->TabStop && win->CanFocus()) {
                ActiveControl = win;
                break;
            }
        }
    }
    CreateHandle();
}

void TForm::Hide() {
    if (!Visible()) {
        return;
    }
    // Cleared before OnHide, so a handler that calls Hide again returns at once.
    TControl::SetVisible(false);
    if (OnHide) {
        OnHide(this);
    }
    if (Peer() != nullptr) {
        Peer()->Sync();
    }
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    return canClose;
}

void TForm::Close() {
    // Only records the wish to close. The modal loop sees the result on its next pass and asks
    // OnCloseQuery and OnClose there, so they are not asked twice.
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) {
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    ApplyClose(action);
}

void TForm::ApplyClose(TCloseAction action) {
    switch (action) {
        case TCloseAction::caHide:
            Hide();
            break;
        case TCloseAction::caFree:
            Hide();
            // Release only queues the deletion, so ShowModal can still read ModalResult after a
            // modal form closes this way.
            Release();
            break;
        case TCloseAction::caNone:
        case TCloseAction::caMinimize:
            break;
    }
}

bool TForm::CloseModal() {
    if (!CloseQuery()) {
        // Without this reset the modal loop would find the old result and ask again on every pass.
        ModalResult = mrNone;
        return false;
    }
    TCloseAction action = TCloseAction::caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    if (action == TCloseAction::caNone || action == TCloseAction::caMinimize) {
        ModalResult = mrNone;
        return false;
    }
    modal_ = false;
    ApplyClose(action);
    return true;
}

bool TForm::CloseModalHandlingErrors() {
    try {
        return CloseModal();
    } catch (const rtl::Exception& error) {
        // As an error of a message handler: the application hears of it and the window stays.
        if (!Application().OnException) {
            // Goes on to the catch block in ShowModal, which closes the form and passes the error
            // to its caller.
            throw;
        }
        ModalResult = mrNone;
        Application().OnException(error);
        return false;
    }
}

void TForm::CloseAfterError() noexcept {
    modal_ = false;
    try {
        TCloseAction action = TCloseAction::caHide;
        if (OnClose) {
            OnClose(this, action);
        }
    } catch (...) {
        // The error that ended the modal loop is the one the caller hears of.
    }
    try {
        Hide();
    } catch (...) {
        // Hide can throw from OnHide or from the peer. This function is noexcept, so an escaping
        // error would end the process.
        TControl::SetVisible(false);
    }
}

TModalResult TForm::ShowModal() {
    if (modal_ || Visible()) {
        throw rtl::EInvalidOperation("Cannot make a visible window modal");
    }
    // A copy held on the stack outlives the form, so the loop can ask whether the form still
    // exists without touching its members.
    const std::shared_ptr<bool> alive = alive_;
    ModalResult = mrNone;
    modal_ = true;
    try {
        // Inside the try block, so that an error from OnShow also clears modal_ and leaves the
        // form able to be shown again.
        Show();
        while (true) {
            if (!Visible()) {
                // Hidden by a handler: the loop ends as a cancel would end it.
                modal_ = false;
                if (ModalResult == mrNone) {
                    ModalResult = mrCancel;
                }
                break;
            }
            // Looked at before waiting for a message, so a ModalResult set in OnShow closes the
            // form without any user action.
            if (ModalResult != mrNone && CloseModalHandlingErrors()) {
                break;
            }
            Application().HandleMessage("window \"" + Caption + "\"");
            // The message just handled may have destroyed this form. From here on no member may be
            // read, hence the fixed answer instead of ModalResult.
            if (!*alive) {
                return mrCancel;
            }
        }
    } catch (...) {
        if (*alive) {
            CloseAfterError();
        }
        throw;
    }
    return ModalResult;
}

void TForm::Release() {
    if (releasing_) {
        return;
    }
    // A second Release must not queue a second delete of the same form.
    releasing_ = true;
    // The owner mechanism's deferred half: the queue destroys the form, and the form leaves its
    // owner's list as it goes.
    Application().Post(this, [this] { delete this; });
}

void TApplication::Post(TComponent* target, TMessage message) {
    queue_.push_back({target, std::move(message)});
}

void TApplication::RemoveMessages(const TComponent* target) {
    std::erase_if(queue_, [target](const TQueued& queued) { return queued.target == target; });
}

bool TApplication::DispatchOne() {
    if (queue_.empty()) {
        return false;
    }
    // The message is taken off the queue before it runs, because it may post or remove messages,
    // or start a modal loop that dispatches from this same queue.
    TMessage message = std::move(queue_.front().message);
    queue_.pop_front();
    try {
        message();
    } catch (const rtl::Exception& error) {
        if (!OnException) {
            throw;
        }
        OnException(error);
    }
    return true;
}

void TApplication::ProcessMessages() {
    CurrentWidgetset().ProcessEvents();
    // Messages posted by the handlers are dispatched in this same call, so one that keeps posting
    // itself would keep the loop from ending.
    while (DispatchOne()) {
    }
}

void TApplication::HandleMessage(std::string_view waiting) {
    CurrentWidgetset().ProcessEvents();
    // At most one message is handled per call, which lets a modal loop check its form between any
    // two messages.
    if (DispatchOne()) {
        return;
    }
    if (!CurrentWidgetset().WaitForUserAction()) {
        throw rtl::EInvalidOperation("The " + std::string(waiting) +
                                     " waits for the user, but no user action is queued");
    }
}

TApplication& Application() {
    static TApplication application = [] {
        TApplication app;
        app.Title = program_invocation_short_name;
        return app;
    }();
    return application;
}

}  // namespace vcl
