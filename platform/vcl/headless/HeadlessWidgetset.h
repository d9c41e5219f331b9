// The headless widgetset: no display. A test or script queues the user's answers and actions
// beforehand; every dialog and box asked for is recorded, with its settings or text, in the order
// asked.
//
// Windows get no peer: their properties live in the controls alone. A modal loop with no message
// to dispatch runs the next queued user action (which posts the user's messages, UserInput.h).
// A dialog, a box that offers a choice, or a modal loop waiting for the user while nothing is
// queued raises EInvalidOperation naming it, so that a script that runs out of answers fails
// instead of hanging. A box whose only button is OK needs no answer: it is recorded and answers
// mrOk, without using up the queued answers. A save dialog with ofOverwritePrompt whose answer
// names a file that exists asks, as a real one does, whether to replace it (a box, recorded, that
// takes a queued answer); No goes back to the dialog, which takes the next queued file answer.
// User-interface thread only.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Widgetset.h"

namespace vcl {

class HeadlessWidgetset : public Widgetset {
  public:
    // What a dialog was asked with.
    struct DialogRecord {
        std::string kind;  // "open", "save" or "directory"
        std::string title;
        std::string filter;
        std::string defaultExt;
        std::string initialDir;
        std::string fileName;
        TOpenOptions options;
    };
    // A box shown, and what it answered.
    struct BoxRecord {
        TMsgDlgType type;
        std::string caption;
        std::string text;
        TMsgDlgButtons buttons;
        TModalResult answer;
    };
    using UserAction = std::function<void()>;

    // Queues the answer of the next file dialog or directory browser: a path, or nullopt for Cancel.
    void QueueFileAnswer(std::optional<std::string> answer) { fileAnswers_.push_back(std::move(answer)); }
    void QueueDirectoryAnswer(std::optional<std::string> answer) {
        directoryAnswers_.push_back(std::move(answer));
    }
    // Queues the button pressed in the next box that offers a choice (mrCancel: closed without one).
    void QueueBoxAnswer(TModalResult answer) { boxAnswers_.push_back(answer); }
    // Queues what the user does the next time a modal loop waits for them; the action typically
    // posts a click or a key (UserInput.h) on a window that may not exist yet when queued.
    void QueueUserAction(UserAction action) { userActions_.push_back(std::move(action)); }

    [[nodiscard]] const std::vector<DialogRecord>& Dialogs() const { return dialogs_; }
    [[nodiscard]] const std::vector<BoxRecord>& Boxes() const { return boxes_; }
    [[nodiscard]] std::size_t PendingUserActions() const { return userActions_.size(); }
    [[nodiscard]] std::size_t PendingBoxAnswers() const { return boxAnswers_.size(); }

    [[nodiscard]] bool ExecuteFileDialog(const TOpenDialog& dialog, std::string& chosen) override;
    [[nodiscard]] bool SelectDirectory(const std::string& caption, const std::string& root,
                                       std::string& directory) override;
    [[nodiscard]] TModalResult ShowMessageBox(const TMessageBoxRequest& request) override;
    [[nodiscard]] std::unique_ptr<TControlPeer> CreatePeer(TControl& control) override;
    void ProcessEvents() override {}
    [[nodiscard]] bool WaitForUserAction() override;
    // A 1024 x 768 screen.
    [[nodiscard]] TRect ScreenRect() const override { return {0, 0, 1024, 768}; }

    // The headless widgetset that is current, or null when another one is.
    [[nodiscard]] static HeadlessWidgetset* Current();
    // What a save dialog asks before it replaces the file at path.
    [[nodiscard]] static std::string OverwritePrompt(const std::string& path);

  private:
    std::deque<std::optional<std::string>> fileAnswers_;
    std::deque<std::optional<std::string>> directoryAnswers_;
    std::deque<TModalResult> boxAnswers_;
    std::deque<UserAction> userActions_;
    std::vector<DialogRecord> dialogs_;
    std::vector<BoxRecord> boxes_;
};

}  // namespace vcl
