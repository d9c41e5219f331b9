// The standard controls: TLabel, TButton, and the text controls TEdit (one line) and TMemo (lines).
//
// Text is bytes as rtl keeps them; the display and the user meet it as characters, read in the
// text's coding (rtl::TTextCoding: UTF-8 where the whole text the program set is valid UTF-8, else
// the process's single-byte code page). A program sets texts as they stand; the user's edits arrive
// as messages (UserInput.h) in characters, are held to MaxLength, written back in the same coding
// and mark the control Modified, so that what the user left alone keeps its bytes. An edit holding
// a character the coding cannot write is not taken: the text stays as it was and a message box says
// which character and why. Lengths and caret positions count characters of the text as the display
// shows it (DisplayText), a line break (CR LF) as two. The user's moves of the caret and the
// selection arrive as messages too. A memo keeps its lines in Lines and whether its text ends with a
// line break, so that Text() gives back the text it was set to, with its breaks as CR LF; its caret
// also reads as a line and a column (CaretPos). Raises nothing of its own. User-interface thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Export.h"
#include "platform/vcl/Controls.h"

namespace vcl {

class VUZAZUZ_API TLabel : public TControl {
  public:
    explicit TLabel(TComponent* owner);

    TAlignment Alignment = TAlignment::taLeftJustify;
    // Kept for the window's design; the label is laid out at its given bounds either way.
    bool AutoSize = true;
};

class VUZAZUZ_API TButton : public TWinControl {
  public:
    explicit TButton(TComponent* owner) : TWinControl(owner) {}

    // A click also ends its form's modal loop with this result when it is not mrNone.
    void Click() override;

    TModalResult ModalResult = mrNone;
};

class VUZAZUZ_API TCustomEdit : public TWinControl {
  public:
    explicit TCustomEdit(TComponent* owner);

    [[nodiscard]] virtual std::string Text() const = 0;
    // The program's text, as bytes; its coding is chosen anew from it.
    void SetText(std::string_view text);
    // The coding the text is shown in: chosen from the program's text when the display or the
    // user first meets it, and kept through the user's edits.
    [[nodiscard]] rtl::TTextCoding Coding() const;
    // The text as the display shows it: characters, in UTF-8.
    [[nodiscard]] std::string DisplayText() const;
    // The user's edit: the whole new text (characters, UTF-8), cut to MaxLength, marking the
    // control modified; refused as a whole where the coding cannot write a character of it.
    void UserEdit(std::string_view text);
    // The user's typing (characters, UTF-8) at the end of the text; what would pass MaxLength is
    // not taken.
    void UserType(std::string_view typed);
    // The user moving the caret, or selecting: held to the text, then OnSelectionChange.
    void UserSelect(int selStart, int selLength);

    // Most characters the user may type; 0 for no limit. Texts the program sets are not cut.
    int MaxLength = 0;
    bool Modified = false;
    bool ReadOnly = false;
    bool HideSelection = true;
    // Caret position (start of the selection) and selection length, in characters.
    int SelStart = 0;
    int SelLength = 0;
    // After the user's edit was taken (not for texts the program sets).
    TNotifyEvent OnChange;
    // After the user moved the caret or changed the selection.
    TNotifyEvent OnSelectionChange;

  protected:
    // Keeps bytes as the control's text, leaving the coding as it is.
    virtual void StoreText(std::string_view bytes) = 0;
    // The program replaced the text other than through SetText: the coding is chosen again.
    void ForgetCoding() { coding_.reset(); }

  private:
    // Writes the user's characters back in the text's coding and takes them, or refuses them.
    void TakeUserText(std::string_view text);
    // Says which character was not taken, once the display shows the text as it stayed.
    void ShowRefusal(char32_t refused);

    mutable std::optional<rtl::TTextCoding> coding_;
};

class VUZAZUZ_API TEdit : public TCustomEdit {
  public:
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}

    [[nodiscard]] std::string Text() const override { return text_; }

  protected:
    void StoreText(std::string_view bytes) override { text_ = std::string(bytes); }

  private:
    std::string text_;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class VUZAZUZ_API TMemo : public TCustomEdit {
  public:
    explicit TMemo(TComponent* owner);

    // The lines joined by CR LF, ending with one when the text it was set to did.
    [[nodiscard]] std::string Text() const override;
    void Clear();

    // First visible line, kept by ScrollCaret.
    [[nodiscard]] int TopLine() const { return topLine_; }
    // The line of the caret, from 0.
    [[nodiscard]] int CaretLine() const;
    // The caret as a column (X) and a line (Y), both from 0; setting it puts the caret there (held
    // to the lines there are, and to the line's end) with nothing selected.
    [[nodiscard]] TPoint CaretPos() const;
    void SetCaretPos(TPoint pos);
    // The caret position (in characters, a CR LF counting two) where the line (from 0) begins; the
    // end of the text for a line past the last.
    [[nodiscard]] int LineStart(int line) const;
    // Scrolls the caret into view.
    void ScrollCaret();
    // How many times ScrollCaret ran; a peer follows it when it changes.
    [[nodiscard]] unsigned ScrollRequests() const { return scrollRequests_; }

    rtl::TStringList Lines;
    TScrollStyle ScrollBars = TScrollStyle::ssNone;
    bool WordWrap = true;

  protected:
    void StoreText(std::string_view bytes) override;

  private:
    bool trailingBreak_ = false;
    int topLine_ = 0;
    unsigned scrollRequests_ = 0;
};

}  // namespace vcl
