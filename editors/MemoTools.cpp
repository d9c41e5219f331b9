/*
 * Gives a memo a caret display, a text search that wraps round and a jump to a line, driven by the
 * key presses its window passes to KeyDown. Find keeps the text asked for in wanted_ and hands
 * over to FindNext, which searches from the end of the selection and selects the match. Positions
 * are counted in characters, not bytes, from FindText through to the memo's selection.
 */
#include "editors/MemoTools.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"
#include "platform/vcl/Dialogs.h"

namespace vuzazuz::editors {

namespace {

constexpr const char* kFindCaption = "Find";
constexpr const char* kFindPrompt = "Find what:";
constexpr const char* kGoToCaption = "Go to line";

// The characters of text, each folded to one letter case (a byte that is no character stays one).
std::u32string Folded(std::string_view text) {
    // DecodeUtf8 moves i on, so the loop has no step of its own. One decoded character gives
    // exactly one element, which keeps an index into the result equal to a character position in
    // the text.
    std::u32string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const long c = rtl::DecodeUtf8(text, i);
        folded.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))));
    }
    return folded;
}

// The modifiers must be Ctrl alone: Ctrl+Shift+F does not match 'F'.
bool IsKey(const vcl::TKey key, const vcl::TShiftState& shift, char letter) {
    return key == static_cast<vcl::TKey>(letter) && shift == vcl::TShiftState{vcl::TShiftStateItem::ssCtrl};
}

}  // namespace

std::optional<std::size_t> FindText(std::string_view text, std::string_view wanted, std::size_t from) {
    const std::u32string haystack = Folded(text);
    const std::u32string needle = Folded(wanted);
    if (needle.empty() || needle.size() > haystack.size()) {
        return std::nullopt;
    }
    // In "abcABC", "abc" from 1 is found at 3; from 4 nothing follows, so the second search starts
    // over and gives 0.
    std::size_t at = haystack.find(needle, std::min(from, haystack.size()));
    if (at == std::u32string::npos) {
        at = haystack.find(needle);
    }
    return at == std::u32string::npos ? std::nullopt : std::optional<std::size_t>(at);
}

TMemoTools::TMemoTools(vcl::TForm& form, vcl::TPanel& panel, vcl::TMemo& memo, int left, int width,
                       std::function<void()> save)
    : memo_(memo), save_(std::move(save)) {
    lblCaret = vcl::CreateOwned<vcl::TLabel>(&form);
    lblCaret->Name = "lblCaret";
    lblCaret->SetParent(&panel);
    // Level with the buttons' captions.
    lblCaret->SetBounds(left, 26, width, 13);
    lblCaret->Alignment = vcl::TAlignment::taCenter;
    lblCaret->AccessibleName = "Line and column";
    lblCaret->AccessibleDescription = "Where the caret is in the text: its line, then its column";
    // The handler holds this object's address, so the object must stay in place for as long as the
    // memo can call it.
    memo_.OnSelectionChange = [this](vcl::TComponent* /*sender*/) { ShowCaret(); };
    ShowCaret();
}

void TMemoTools::ShowCaret() {
    const vcl::TPoint caret = memo_.CaretPos();
    lblCaret->Caption = std::to_string(caret.Y + 1) + ":" + std::to_string(caret.X + 1);
}

bool TMemoTools::KeyDown(vcl::TKey& key, const vcl::TShiftState& shift) {
    if (IsKey(key, shift, 'F')) {
        Find();
    } else if (key == vcl::VK_F3 && shift.empty()) {
        FindNext();
    } else if (IsKey(key, shift, 'G')) {
        GoToLine();
    } else if (IsKey(key, shift, 'S') && save_) {
        // Cleared before the save runs, so the key is already taken even if save_ raises.
        key = 0;
        save_();
        return true;
    } else {
        return false;
    }
    key = 0;
    return true;
}

void TMemoTools::Find() {
    std::string wanted = wanted_;
    // Cancel or an empty answer leaves wanted_ alone, so F3 goes on with the earlier text.
    if (!vcl::InputQuery(kFindCaption, kFindPrompt, wanted) || wanted.empty()) {
        return;
    }
    wanted_ = wanted;
    // From the caret, so that a match right there is found first.
    memo_.SelLength = 0;
    FindNext();
}

void TMemoTools::FindNext() {
    if (wanted_.empty()) {
        Find();
        return;
    }
    // With 3 characters selected at 10 the search starts at 13, past the match found last.
    const auto from = static_cast<std::size_t>(std::max(memo_.SelStart + memo_.SelLength, 0));
    const std::optional<std::size_t> at = FindText(memo_.DisplayText(), wanted_, from);
    if (!at) {
        vcl::ShowMessage("Cannot find \"" + wanted_ + "\"");
        return;
    }
    memo_.SelStart = static_cast<int>(*at);
    memo_.SelLength = static_cast<int>(rtl::Utf8CharCount(wanted_));
    memo_.ScrollCaret();
    ShowCaret();
}

void TMemoTools::GoToLine() {
    const int lines = std::max(memo_.Lines.Count(), 1);
    std::string answer = std::to_string(memo_.CaretPos().Y + 1);
    if (!vcl::InputQuery(kGoToCaption, "Line number (1 to " + std::to_string(lines) + "):", answer)) {
        return;
    }
    int line = 0;
    if (!rtl::TryStrToInt(rtl::Trim(answer), line) || line < 1 || line > lines) {
        vcl::ShowMessage("\"" + answer + "\" is not a line number from 1 to " + std::to_string(lines));
        return;
    }
    memo_.SetCaretPos({0, line - 1});
    memo_.ScrollCaret();
    ShowCaret();
}

}  // namespace vuzazuz::editors
