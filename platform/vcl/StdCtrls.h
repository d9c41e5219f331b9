// The standard controls: TLabel, TButton, and the text controls TEdit (one line) and TMemo (lines).
//
// Text is bytes as rtl keeps them (UTF-8); lengths and caret positions count characters (code
// points). A program sets texts as they stand; the user's typing arrives as messages (UserInput.h)
// and is held to MaxLength and marks the control Modified. A memo keeps its lines in Lines and
// whether its text ends with a line break, so that Text() gives back the text it was set to, with
// its breaks as CR LF. Raises nothing of its own. User-interface thread only.
#pragma once

#include <string>

#include "platform/rtl/Classes.h"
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
    virtual void SetText(std::string_view text) = 0;
    // The user's edit: the whole new text, cut to MaxLength, marking the control modified.
    void UserEdit(std::string_view text);
    // The user's typing at the end of the text; what would pass MaxLength is not taken.
    void UserType(std::string_view typed);

    // Most characters the user may type; 0 for no limit. Texts the program sets are not cut.
    int MaxLength = 0;
    bool Modified = false;
    bool ReadOnly = false;
    bool HideSelection = true;
    // Caret position (start of the selection) and selection length, in characters.
    int SelStart = 0;
    int SelLength = 0;
};

class VUZAZUZ_API TEdit : public TCustomEdit {
  public:
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}

    [[nodiscard]] std::string Text() const override { return text_; }
    void SetText(std::string_view text) override { text_ = std::string(text); }

  private:
    std::string text_;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class VUZAZUZ_API TMemo : public TCustomEdit {
  public:
    explicit TMemo(TComponent* owner);

    // The lines joined by CR LF, ending with one when the text it was set to did.
    [[nodiscard]] std::string Text() const override;
    void SetText(std::string_view text) override;
    void Clear();

    // First visible line, kept by ScrollCaret.
    [[nodiscard]] int TopLine() const { return topLine_; }
    // Line and column of the caret.
    [[nodiscard]] int CaretLine() const;
    // Scrolls the caret into view.
    void ScrollCaret();
    // How many times ScrollCaret ran; a peer follows it when it changes.
    [[nodiscard]] unsigned ScrollRequests() const { return scrollRequests_; }

    rtl::TStringList Lines;
    TScrollStyle ScrollBars = TScrollStyle::ssNone;
    bool WordWrap = true;

  private:
    bool trailingBreak_ = false;
    int topLine_ = 0;
    unsigned scrollRequests_ = 0;
};

}  // namespace vcl
