// The user's actions as messages: what a click, typing, a key or the title bar's close box does to
// a window, queued in Application() and carried out only when messages are dispatched.
//
// The Qt widgetset posts these for what happens on its real widgets; a headless test or script
// posts them itself (directly, or from a scripted action that a waiting modal loop runs). Each is
// carried out as the user would meet it at that moment: a click on a hidden or disabled control,
// or typing into a read-only one, does nothing. Raises what the handlers raise, when dispatched.
// User-interface thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Export.h"
#include "platform/vcl/Controls.h"

namespace vcl {

class TCustomEdit;
class TForm;

// A click on control.
VUZAZUZ_API void PostClick(TControl& control);
// A key pressed while target has the focus: the form's OnKeyDown first when it has KeyPreview,
// then target's own unless a handler cleared the key.
VUZAZUZ_API void PostKeyDown(TWinControl& target, TKey key, TShiftState shift = {});
// Characters typed at the end of an edit's text (held to its MaxLength).
VUZAZUZ_API void PostTyping(TCustomEdit& edit, std::string_view typed);
// The user's edit leaving the whole text as given (held to its MaxLength).
VUZAZUZ_API void PostEdit(TCustomEdit& edit, std::string_view text);
// The user moving the caret of an edit, or selecting selLength characters from selStart.
VUZAZUZ_API void PostSelect(TCustomEdit& edit, int selStart, int selLength = 0);
// The close box of the title bar; a form without a system menu has none and ignores it.
VUZAZUZ_API void PostCloseBox(TForm& form);
// The user resizing a form's outer frame.
VUZAZUZ_API void PostResize(TForm& form, int width, int height);

}  // namespace vcl
