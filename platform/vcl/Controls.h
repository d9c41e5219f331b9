// TControl and TWinControl: the visual components that windows are made of, with the types their
// properties and events share.
//
// A control is owned like every component (its owner, usually the form, destroys it) and shown
// inside its parent, a TWinControl, which only refers to its children: a child destroyed first leaves
// its parent's list, a parent destroyed first forgets its children. Bounds are in pixels relative to
// the parent's client area. A parent lays out its aligned children (top, bottom, left, right, then
// the client rest) and keeps anchored children at their distance from its right or bottom edge
// when it is resized; the distances are taken when a child's bounds are set or it is put in its
// parent, so windows are built outside in.
//
// The widgetset realises a control through a peer (see Widgetset.h) once its form is first shown;
// the headless widgetset gives none, so every property lives here and the window logic reads the
// same values under every widgetset. Destroying a control removes the messages still queued for it.
// Raises nothing of its own. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/Export.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Graphics.h"

namespace vcl {

class TControlPeer;
class TForm;
class TWinControl;

// Events take the component that raised them.
using TNotifyEvent = std::function<void(TComponent* sender)>;

using TKey = std::uint16_t;
inline constexpr TKey VK_BACK = 8;
inline constexpr TKey VK_TAB = 9;
inline constexpr TKey VK_RETURN = 13;
inline constexpr TKey VK_ESCAPE = 27;
inline constexpr TKey VK_F3 = 114;

enum class TShiftStateItem { ssShift, ssAlt, ssCtrl };
using TShiftState = std::set<TShiftStateItem>;
// A handler that sets key to 0 keeps the key from the controls after it.
using TKeyEvent = std::function<void(TComponent* sender, TKey& key, const TShiftState& shift)>;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = std::set<TAnchorKind>;
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// A place in text or on screen: X across (a column), Y down (a line).
struct VUZAZUZ_API TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct VUZAZUZ_API TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

class VUZAZUZ_API TControl : public TComponent {
  public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    [[nodiscard]] TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);
    // The form this control sits in (itself for a form), or null.
    [[nodiscard]] TForm* ParentForm();

    [[nodiscard]] int Left() const { return bounds_.Left; }
    [[nodiscard]] int Top() const { return bounds_.Top; }
    [[nodiscard]] int Width() const { return bounds_.Width; }
    [[nodiscard]] int Height() const { return bounds_.Height; }
    [[nodiscard]] const TRect& BoundsRect() const { return bounds_; }
    void SetLeft(int left) { SetBounds(left, bounds_.Top, bounds_.Width, bounds_.Height); }
    void SetTop(int top) { SetBounds(bounds_.Left, top, bounds_.Width, bounds_.Height); }
    void SetWidth(int width) { SetBounds(bounds_.Left, bounds_.Top, width, bounds_.Height); }
    void SetHeight(int height) { SetBounds(bounds_.Left, bounds_.Top, bounds_.Width, height); }
    virtual void SetBounds(int left, int top, int width, int height);
    [[nodiscard]] virtual int ClientWidth() const { return bounds_.Width; }
    [[nodiscard]] virtual int ClientHeight() const { return bounds_.Height; }

    [[nodiscard]] TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    [[nodiscard]] const TAnchors& Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    [[nodiscard]] bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    // Visible, and so are all its parents.
    [[nodiscard]] bool Showing() const;

    // Brings the peer up to date with the properties and paints it at once.
    virtual void Repaint();
    // Fires OnClick; a user's click arrives here through the message queue.
    virtual void Click();

    [[nodiscard]] TControlPeer* Peer() const { return peer_.get(); }
    // Realises this control (and, for a parent, its children) on the current widgetset.
    void CreateHandle();
    [[nodiscard]] bool HandleAllocated() const { return peer_ != nullptr; }

    std::string Caption;
    bool Enabled = true;
    TColor Color = clBtnFace;
    TFont Font;
    // Shown in the parent's font rather than its own.
    bool ParentFont = true;
    // Position in the parent's tab order; -1 keeps the creation order after the numbered ones.
    int TabOrder = -1;
    // What assistive tools (a screen reader) say of the control: its name (empty: the caption or
    // text the widgetset shows) and what it is for.
    std::string AccessibleName;
    std::string AccessibleDescription;
    TNotifyEvent OnClick;

  protected:
    // Moves without capturing anchor distances; the parent's layout uses it.
    void PlaceBy(const TRect& rect);
    void DestroyHandle();

  private:
    friend class TWinControl;
    void CaptureAnchors();

    TWinControl* parent_ = nullptr;
    TRect bounds_;
    TAlign align_ = TAlign::alNone;
    TAnchors anchors_ = {TAnchorKind::akLeft, TAnchorKind::akTop};
    bool visible_ = true;
    // Distances to the parent's right and bottom client edges when last placed by hand.
    int rightDistance_ = 0;
    int bottomDistance_ = 0;
    std::unique_ptr<TControlPeer> peer_;
};

class VUZAZUZ_API TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* owner) : TControl(owner) {}
    ~TWinControl() override;

    [[nodiscard]] int ControlCount() const { return static_cast<int>(controls_.size()); }
    [[nodiscard]] TControl* Controls(int index) const {
        return controls_.at(static_cast<std::size_t>(index));
    }
    // Children in tab order (TabOrder, then creation order).
    [[nodiscard]] std::vector<TControl*> TabOrderedControls() const;

    void SetBounds(int left, int top, int width, int height) override;
    // Lays out the aligned children and moves the anchored ones.
    void AlignControls();

    [[nodiscard]] bool CanFocus() const;
    // Makes this control its form's focused control.
    void SetFocus();
    [[nodiscard]] bool Focused();

    bool TabStop = true;
    TKeyEvent OnKeyDown;

  private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> controls_;
    bool aligning_ = false;
};

}  // namespace vcl
