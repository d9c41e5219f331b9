// The parts both editor windows are built from: the form's common settings, the button panel along
// the bottom, the report memo and its push buttons; and the question both ask before a save
// replaces a file.
//
// Every control made here is owned by the form and placed on the parent given. Raises nothing.
// User-interface thread only.
#pragma once

#include <string>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace vuzazuz::editors {

// Name, bounds, an 800 x 600 minimum, minimise and maximise boxes only, a blank caption, button-face
// colour, "MS Sans Serif" -11 in window-text colour, and key preview for the Escape key.
void SetUpEditorForm(vcl::TForm& form, const char* name, int left, int top, int width, int height);

// Panel1: 62 pixels along the bottom, first in tab order.
[[nodiscard]] vcl::TPanel* MakeButtonPanel(vcl::TForm& form);

// MemoReport: fills the client area; bold "Courier New" -12 on the colour given, a vertical scroll
// bar, no word wrap, the selection kept visible; second in tab order.
[[nodiscard]] vcl::TMemo* MakeReportMemo(vcl::TForm& form, vcl::TColor color);

// A 107 x 39 push button 13 pixels down the panel.
[[nodiscard]] vcl::TButton* MakeButton(vcl::TForm& form, vcl::TPanel& panel, const char* name,
                                       const char* caption, int left, int tabOrder, vcl::TNotifyEvent onClick,
                                       vcl::TAnchors anchors = {vcl::TAnchorKind::akLeft,
                                                                vcl::TAnchorKind::akTop});

// Whether a save may go on to path: yes where no file is there, else what the user answers when
// asked whether to replace it.
[[nodiscard]] bool MayReplace(const std::string& path, const std::string& question = {});

}  // namespace vuzazuz::editors
