/*
 * Answers dialogs and boxes from queues filled beforehand, front first, and keeps a record of each
 * request. A file or directory request is recorded before its answer is taken, so it stays on
 * record even when an empty queue throws; a box is recorded afterwards, because its record holds
 * the answer.
 */
#include "platform/vcl/headless/HeadlessWidgetset.h"

#include <filesystem>

#include "platform/rtl/Errors.h"

namespace vcl {

namespace {

// A queued nullopt is used up like a path, but gives false and leaves out as it was.
bool Answer(std::deque<std::optional<std::string>>& queue, const std::string& what, std::string& out) {
    if (queue.empty()) {
        throw rtl::EInvalidOperation("No answer queued for the " + what);
    }
    std::optional<std::string> answer = std::move(queue.front());
    queue.pop_front();
    if (!answer) {
        return false;
    }
    out = *answer;
    return true;
}

}  // namespace

bool HeadlessWidgetset::ExecuteFileDialog(const TOpenDialog& dialog, std::string& chosen) {
    const bool save = dialog.Kind() == TFileDialogKind::Save;
    dialogs_.push_back({save ? "save" : "open", dialog.Title, dialog.Filter, dialog.DefaultExt,
                        dialog.InitialDir, dialog.FileName, dialog.Options});
    const bool ask = save && dialog.Options.contains(TOpenOption::ofOverwritePrompt);
    // With a.txt (existing) and b.txt (new) queued and mrNo as box answer, the first pass asks and
    // is refused, the second returns b.txt: one dialog record, one box record. Had nullopt
    // followed a.txt, the result would be false with chosen still a.txt.
    while (Answer(fileAnswers_, "file dialog \"" + dialog.Title + "\"", chosen)) {
        // As a real dialog does: No goes back to the dialog, where the user names another file.
        std::error_code ec;
        // With ec given, exists reports a failed check as false instead of throwing, so such a
        // path is accepted unasked.
        if (!ask || !std::filesystem::exists(chosen, ec) ||
            ShowMessageBox({TMsgDlgType::mtWarning,
                            dialog.Title,
                            OverwritePrompt(chosen),
                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}}) == mrYes) {
            return true;
        }
    }
    return false;
}

std::string HeadlessWidgetset::OverwritePrompt(const std::string& path) {
    return path + " already exists.\nDo you want to replace it?";
}

bool HeadlessWidgetset::SelectDirectory(const std::string& caption, const std::string& root,
                                        std::string& directory) {
    dialogs_.push_back({"directory", caption, {}, {}, root, directory, {}});
    return Answer(directoryAnswers_, "directory browser \"" + caption + "\"", directory);
}

TModalResult HeadlessWidgetset::ShowMessageBox(const TMessageBoxRequest& request) {
    TModalResult answer = mrOk;
    // The whole set is compared, so an empty set of buttons also takes a queued answer.
    if (request.buttons != TMsgDlgButtons{TMsgDlgBtn::mbOK}) {
        if (boxAnswers_.empty()) {
            throw rtl::EInvalidOperation("No answer queued for the message box \"" + request.text + "\"");
        }
        answer = boxAnswers_.front();
        boxAnswers_.pop_front();
    }
    boxes_.push_back({request.type, request.caption, request.text, request.buttons, answer});
    return answer;
}

std::unique_ptr<TControlPeer> HeadlessWidgetset::CreatePeer(TControl& /*control*/) {
    return nullptr;
}

bool HeadlessWidgetset::WaitForUserAction() {
    if (userActions_.empty()) {
        return false;
    }
    // Taken off the queue before it runs: an action may queue others or wait in a modal loop of
    // its own, which must not find this one again.
    UserAction action = std::move(userActions_.front());
    userActions_.pop_front();
    action();
    return true;
}

HeadlessWidgetset* HeadlessWidgetset::Current() {
    return dynamic_cast<HeadlessWidgetset*>(&CurrentWidgetset());
}

}  // namespace vcl
