// TMemoTools: what both editor windows give their memo beyond their buttons: the caret's line
// and column shown in the button panel, Find (Ctrl+F, again with F3), Go to line (Ctrl+G), and the
// keys that call them and the window's own save (Ctrl+S).
//
// Made by the window, which owns it and, through TComponent ownership, the label it puts on the
// panel. Find looks for the text asked for (letter case aside) from the end of the selection, round
// to the start, and selects it; Go to line puts the caret at the start of the line asked for. Both
// ask through InputQuery and say through a message box when the text is not there or the answer is
// no line of the text. Raises nothing of its own. User-interface thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace vuzazuz::editors {

// Where a text is found in another, in characters (see vcl::TCustomEdit), or none: the first match
// at or after from, else the first one before it (the search goes round). Letter case aside.
[[nodiscard]] std::optional<std::size_t> FindText(std::string_view text, std::string_view wanted,
                                                  std::size_t from);

class TMemoTools {
  public:
    // lblCaret goes onto the panel at left, in the free room between the buttons, width wide; save is
    // what Ctrl+S does (the window's button that writes what it holds).
    TMemoTools(vcl::TForm& form, vcl::TPanel& panel, vcl::TMemo& memo, int left, int width,
               std::function<void()> save);

    // "12:5": the caret's line and column, both from 1.
    void ShowCaret();
    // Ctrl+F, F3, Ctrl+G and Ctrl+S; true (and key cleared, so that the memo does not see it) for one
    // of them.
    [[nodiscard]] bool KeyDown(vcl::TKey& key, const vcl::TShiftState& shift);
    // Asks for the text to find, then finds it.
    void Find();
    // Finds the text asked for last again after the selection; asks when none was asked yet.
    void FindNext();
    // Asks for a line number, then puts the caret at that line's start.
    void GoToLine();

    vcl::TLabel* lblCaret = nullptr;  // owned by the form

  private:
    vcl::TMemo& memo_;
    std::function<void()> save_;
    std::string wanted_;  // what Find asked for last
};

}  // namespace vuzazuz::editors
