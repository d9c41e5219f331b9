/*
 * Each function wraps one user action in a closure and posts it under the control concerned;
 * whatever state is tested is tested inside the closure, so it counts as of dispatch. The control
 * is captured by reference, so the closure must not run once it is gone.
 */
#include "platform/vcl/UserInput.h"

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {

void PostClick(TControl& control) {
    Application().Post(&control, [&control] {
        if (control.Enabled && control.Showing()) {
            control.Click();
        }
    });
}

void PostKeyDown(TWinControl& target, TKey key, TShiftState shift) {
    Application().Post(&target, [&target, key, shift] {
        // The captured key is const here, so the handlers get a copy to change; zero from the
        // form's handler stops the target's.
        TKey pressed = key;
        TForm* form = target.ParentForm();
        // A form that is itself the target is left out, or its handler would run twice for one
        // press.
        if (form != nullptr && form != &target && form->KeyPreview && form->OnKeyDown) {
            form->OnKeyDown(form, pressed, shift);
        }
        if (pressed != 0 && target.OnKeyDown) {
            target.OnKeyDown(&target, pressed, shift);
        }
    });
}

void PostTyping(TCustomEdit& edit, std::string_view typed) {
    // The view's characters may be gone by dispatch, so the closure owns a copy.
    Application().Post(&edit, [&edit, text = std::string(typed)] { edit.UserType(text); });
}

void PostEdit(TCustomEdit& edit, std::string_view text) {
    Application().Post(&edit, [&edit, whole = std::string(text)] { edit.UserEdit(whole); });
}

void PostSelect(TCustomEdit& edit, int selStart, int selLength) {
    Application().Post(&edit, [&edit, selStart, selLength] { edit.UserSelect(selStart, selLength); });
}

void PostCloseBox(TForm& form) {
    Application().Post(&form, [&form] {
        if (form.Visible() && form.BorderIcons.contains(TBorderIcon::biSystemMenu)) {
            form.Close();
        }
    });
}

void PostResize(TForm& form, int width, int height) {
    // Left and Top are read at dispatch, so a move made meanwhile is kept.
    Application().Post(&form,
                       [&form, width, height] { form.SetBounds(form.Left(), form.Top(), width, height); });
}

}  // namespace vcl
