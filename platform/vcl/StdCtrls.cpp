/*
 * Text controls that store bytes but deal with the user in UTF-8 characters. A program's SetText
 * drops the cached coding and stores the bytes as given; a user's edit is cut to MaxLength,
 * encoded with the cached coding and only then stored, so both ways end in StoreText. Caret and
 * selection count characters, and the memo's methods convert them to byte offsets whenever they
 * search the text. A refused character leads to a message box posted through the application's
 * queue.
 */
#include "platform/vcl/StdCtrls.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgetset.h"

namespace vcl {

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

void TButton::Click() {
    TWinControl::Click();
    // Read after the base Click, so a change to ModalResult made during the click counts.
    if (ModalResult == mrNone) {
        return;
    }
    if (TForm* form = ParentForm(); form != nullptr) {
        form->ModalResult = ModalResult;
    }
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    Color = clWindow;
}

void TCustomEdit::SetText(std::string_view text) {
    coding_.reset();
    StoreText(text);
}

rtl::TTextCoding TCustomEdit::Coding() const {
    // Chosen once and then cached. Choosing again after each edit could find another coding in the
    // new bytes and show the untouched part of the text differently.
    if (!coding_) {
        coding_ = rtl::TTextCoding::Of(Text());
    }
    return *coding_;
}

std::string TCustomEdit::DisplayText() const {
    return Coding().Decode(Text());
}

void TCustomEdit::UserEdit(std::string_view text) {
    if (ReadOnly) {
        return;
    }
    if (MaxLength > 0) {
        // MaxLength counts characters while substr counts bytes, so the limit is converted first
        // and the cut does not split a character.
        text = text.substr(0, rtl::Utf8PrefixBytes(text, static_cast<std::size_t>(MaxLength)));
    }
    TakeUserText(text);
}

void TCustomEdit::UserType(std::string_view typed) {
    if (ReadOnly) {
        return;
    }
    std::string text = DisplayText();
    if (MaxLength > 0) {
        const std::size_t have = rtl::Utf8CharCount(text);
        const auto limit = static_cast<std::size_t>(MaxLength);
        // The program may have set a longer text than MaxLength. With 12 characters and a limit of
        // 10, the unsigned subtraction would wrap to a huge room instead of 0.
        const std::size_t room = have >= limit ? 0 : limit - have;
        typed = typed.substr(0, rtl::Utf8PrefixBytes(typed, room));
    }
    text += typed;
    TakeUserText(text);
}

void TCustomEdit::UserSelect(int selStart, int selLength) {
    const int length = static_cast<int>(rtl::Utf8CharCount(DisplayText()));
    SelStart = std::clamp(selStart, 0, length);
    // Limited by what is left after the clamped start: in a text of 10 characters, a start of 8
    // and a length of 5 select 2.
    SelLength = std::clamp(selLength, 0, length - SelStart);
    if (OnSelectionChange) {
        OnSelectionChange(this);
    }
}

void TCustomEdit::TakeUserText(std::string_view text) {
    const rtl::TTextCoding coding = Coding();
    std::string bytes;
    char32_t refused = 0;
    // Encoding goes into a separate string, so a refusal leaves the text, caret and Modified
    // untouched and OnChange silent.
    if (!coding.TryEncode(text, bytes, refused)) {
        ShowRefusal(refused);
        return;
    }
    StoreText(bytes);
    SelStart = static_cast<int>(rtl::Utf8CharCount(text));
    SelLength = 0;
    Modified = true;
    if (OnChange) {
        OnChange(this);
    }
}

void TCustomEdit::ShowRefusal(char32_t refused) {
    // Built now rather than in the posted message, because the coding may have changed by the time
    // that runs.
    const std::string message = "The character " + rtl::DescribeCharacter(refused) +
                                " was not entered: this text is kept in the code page " + Coding().Name() +
                                ", which has no such character.";
    // After the messages already queued (the widget's own about this edit), so that the display
    // shows the text as it stayed while the box is up.
    Application().Post(this, [this, message] {
        if (TForm* form = ParentForm(); form != nullptr && form->Peer() != nullptr) {
            form->Peer()->Sync();
        }
        (void)MessageDlg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
    });
}

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {}

std::string TMemo::Text() const {
    std::string text;
    for (int i = 0; i < Lines.Count(); ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        text += Lines[i];
    }
    // Joining puts breaks only between lines. The flag restores the last one, so "a\r\nb\r\n"
    // comes back whole and not as "a\r\nb".
    if (trailingBreak_ && Lines.Count() > 0) {
        text += "\r\n";
    }
    return text;
}

void TMemo::StoreText(std::string_view bytes) {
    Lines.SetText(bytes);
    trailingBreak_ = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

void TMemo::Clear() {
    Lines.Clear();
    trailingBreak_ = false;
    // Lines are emptied here without SetText, so the coding of the old text has to be dropped
    // separately.
    ForgetCoding();
    SelStart = 0;
    SelLength = 0;
}

int TMemo::CaretLine() const {
    return CaretPos().Y;
}

TPoint TMemo::CaretPos() const {
    const std::string text = DisplayText();
    const std::string_view head(text.data(),
                                rtl::Utf8PrefixBytes(text, static_cast<std::size_t>(std::max(SelStart, 0))));
    // Only the text before the caret matters: the last line feed in it starts the caret's line,
    // and the number of line feeds is Y. In "ab\r\ncd" with SelStart 5, the head is "ab\r\nc",
    // which gives X 1, Y 1.
    const std::size_t lineStart = head.rfind('\n');
    const std::string_view line = lineStart == std::string_view::npos ? head : head.substr(lineStart + 1);
    return {static_cast<int>(rtl::Utf8CharCount(line)),
            static_cast<int>(std::count(head.begin(), head.end(), '\n'))};
}

void TMemo::SetCaretPos(TPoint pos) {
    const std::string text = DisplayText();
    const int start = LineStart(std::max(pos.Y, 0));
    const std::size_t from = rtl::Utf8PrefixBytes(text, static_cast<std::size_t>(start));
    std::size_t to = text.find('\n', from);
    to = to == std::string::npos ? text.size() : to;
    if (to > from && text[to - 1] == '\r') {
        --to;
    }
    const std::string_view line(text.data() + from, to - from);
    SelStart = start + static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(pos.X, 0)),
                                                              rtl::Utf8CharCount(line)));
    SelLength = 0;
}

int TMemo::LineStart(int line) const {
    const std::string text = DisplayText();
    std::size_t at = 0;
    for (int passed = 0; passed < line && at < text.size(); ++passed) {
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return static_cast<int>(rtl::Utf8CharCount(std::string_view(text).substr(0, at)));
}

void TMemo::ScrollCaret() {
    // Lines of the memo's font that fit its height; the classic 13-pixel line of an 8-point font
    // stands in where no display measures it.
    const int lineHeight = std::max(std::abs(Font.Height()) + 2, 1);
    const int visibleLines = std::max(Height() / lineHeight, 1);
    const int line = CaretLine();
    if (line < topLine_) {
        topLine_ = line;
    } else if (line >= topLine_ + visibleLines) {
        topLine_ = line - visibleLines + 1;
    }
    // Counted even when the top line stays the same, so that a peer comparing the number still
    // notices the request.
    ++scrollRequests_;
}

}  // namespace vcl
