// TForm, a window, and TApplication, the one application object with the message queue.
//
// A form is a component like any other: its owner destroys it, or Release() hands it to the queue,
// which destroys it once the messages queued before have been handled; a released form that its
// owner destroys first is destroyed once, by the owner, and its release message goes with it.
// Show() shows it modeless; ShowModal() shows it and dispatches messages until it closes, answering
// its ModalResult. Close() asks OnCloseQuery, then OnClose decides what closing does (hide, release,
// nothing). A form class builds its controls in its constructor and then calls DoCreate() (which
// fires OnCreate); its destructor calls DoDestroy() first (which fires OnDestroy while the derived
// members still live; TForm's own destructor fires it otherwise). An error of OnDestroy never
// leaves the destructor: it goes to Application().OnException when assigned.
//
// The user's actions (a click, typed text, a key, the title bar's close box) reach the window
// logic only as messages in Application()'s queue, dispatched by ProcessMessages() or a modal
// loop, whatever the widgetset. An rtl::Exception raised while a message is handled goes to
// Application().OnException when that is assigned (the loop goes on, the window stays); otherwise
// it leaves ProcessMessages() or ShowModal() to the caller, and a modal window is closed first
// (an error of OnCloseQuery or OnClose while a modal window closes is handled the same way)
// (without asking OnCloseQuery; OnClose still runs, and an error of that is dropped in favour of
// the first). A modal loop with nothing to dispatch waits for the user; the headless widgetset
// then runs the next scripted user action, and raises EInvalidOperation naming the window when
// none is left. ShowModal() of a visible or already modal form raises EInvalidOperation.
// User-interface thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/rtl/Errors.h"
#include "platform/rtl/Export.h"
#include "platform/vcl/Controls.h"

namespace vcl {

enum class TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = std::set<TBorderIcon>;
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TPosition { poDesigned, poDefault, poScreenCenter };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseQueryEvent = std::function<void(TComponent* sender, bool& canClose)>;
using TCloseEvent = std::function<void(TComponent* sender, TCloseAction& action)>;

struct VUZAZUZ_API TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;  // 0: no limit
    int MaxHeight = 0;
};

struct VUZAZUZ_API TControlScrollBar {
    bool Visible = true;
};

class VUZAZUZ_API TForm : public TWinControl {
  public:
    // The frame and title bar around the client area, as the windows were designed with.
    static constexpr int FrameWidth = 4;
    static constexpr int CaptionHeight = 19;

    explicit TForm(TComponent* owner);
    ~TForm() override;

    [[nodiscard]] int ClientWidth() const override;
    [[nodiscard]] int ClientHeight() const override;
    // Sizes the form so that its client area has the given size.
    void SetClientSize(int width, int height);
    // Keeps the size within Constraints.
    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool visible) override;
    void Repaint() override;

    void Show();
    [[nodiscard]] TModalResult ShowModal();
    void Hide();
    void Close();
    // Asks OnCloseQuery; true when the form may close.
    [[nodiscard]] bool CloseQuery();
    // Destroys the form once the messages queued before this call have been handled.
    void Release();
    [[nodiscard]] bool Modal() const { return modal_; }

    TBorderIcons BorderIcons = {TBorderIcon::biSystemMenu, TBorderIcon::biMinimize, TBorderIcon::biMaximize};
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TFormStyle FormStyle = TFormStyle::fsNormal;
    TPosition Position = TPosition::poDesigned;
    TSizeConstraints Constraints;
    TControlScrollBar HorzScrollBar;
    TControlScrollBar VertScrollBar;
    // The form sees every key before its focused control does.
    bool KeyPreview = false;
    // The focused control; focused when the form is shown.
    TWinControl* ActiveControl = nullptr;
    TModalResult ModalResult = mrNone;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;

  protected:
    void DoCreate();
    // Fires OnDestroy, once. It runs inside a destructor, where an error cannot go on: an
    // rtl::Exception of the handler goes to Application().OnException when that is assigned, and
    // is dropped otherwise, like any other.
    void DoDestroy() noexcept;

  private:
    // Closing at the end of a modal loop: false when OnCloseQuery or OnClose kept it open.
    [[nodiscard]] bool CloseModal();
    // The same; an rtl::Exception of OnCloseQuery or OnClose goes to Application().OnException
    // when that is assigned, and the window stays open, as after an error of a message handler.
    [[nodiscard]] bool CloseModalHandlingErrors();
    // Hides and applies the action that OnClose chose.
    void ApplyClose(TCloseAction action);
    void CloseAfterError() noexcept;
    void Centre();

    bool modal_ = false;
    bool destroyed_ = false;
    bool releasing_ = false;
    // Cleared by the destructor, so that a modal loop learns that its form went away.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class VUZAZUZ_API TApplication {
  public:
    using TMessage = std::function<void()>;

    // Queues a message for target; the message goes when target is destroyed first.
    void Post(TComponent* target, TMessage message);
    // Drops the messages queued for target.
    void RemoveMessages(const TComponent* target);
    // Lets the widgetset turn pending input into messages, then dispatches until the queue is empty.
    void ProcessMessages();
    // Dispatches one message, or waits for the user when none is queued; raises EInvalidOperation
    // naming `waiting` when no user can act (the headless widgetset out of scripted actions).
    void HandleMessage(std::string_view waiting);
    [[nodiscard]] std::size_t PendingMessages() const { return queue_.size(); }

    // Caption of ShowMessage boxes.
    std::string Title;
    std::function<void(const rtl::Exception&)> OnException;

  private:
    struct TQueued {
        const TComponent* target;
        TMessage message;
    };
    [[nodiscard]] bool DispatchOne();

    std::deque<TQueued> queue_;
};

// The one application object.
[[nodiscard]] VUZAZUZ_API TApplication& Application();

}  // namespace vcl
