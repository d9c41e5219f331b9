/*
 * Lays controls out inside their parents and keeps the peers in step with the parent tree. Changes
 * of parent, bounds, alignment or visibility are stored first and then passed to the parent's
 * AlignControls where they affect it. That layout writes bounds through PlaceBy, which leaves the
 * anchor distances alone, and goes down into child containers. Peers are created from the parent
 * down and destroyed from the children up. Parent links are separate from ownership, so the
 * destructors here undo them on their own.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgetset.h"

namespace vcl {

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    Application().RemoveMessages(this);
    // Done while parent_ is still set, because ParentForm climbs through it. Otherwise the form
    // would be left pointing at a destroyed control.
    if (TForm* form = ParentForm(); form != nullptr && form != this && form->ActiveControl == this) {
        form->ActiveControl = nullptr;
    }
    // By now the object is only a TControl, so the cast inside DestroyHandle finds no children;
    // ~TWinControl has already released them.
    DestroyHandle();
    if (parent_ != nullptr) {
        parent_->RemoveControl(this);
        parent_ = nullptr;
    }
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) {
        return;
    }
    // The peer belongs inside the old parent's peer, so it goes before the move.
    DestroyHandle();
    if (parent_ != nullptr) {
        parent_->RemoveControl(this);
    }
    parent_ = parent;
    if (parent_ == nullptr) {
        return;
    }
    parent_->InsertControl(this);
    // The distances must be taken against the new parent before it lays out, or AlignControls
    // would place the control by those of the old one.
    CaptureAnchors();
    parent_->AlignControls();
    // If the parent has no peer yet, this control gets its own later, when the parent's
    // CreateHandle goes through its children.
    if (parent_->HandleAllocated()) {
        CreateHandle();
    }
}

TForm* TControl::ParentForm() {
    TControl* control = this;
    while (control->parent_ != nullptr) {
        control = control->parent_;
    }
    // Null if the topmost control is not a form; a form without a parent gets itself.
    return dynamic_cast<TForm*>(control);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Negative sizes become 0. Anchors are captured after placing, since an explicit move sets new
    // distances to keep.
    PlaceBy({left, top, std::max(width, 0), std::max(height, 0)});
    CaptureAnchors();
    if (parent_ != nullptr && align_ != TAlign::alNone) {
        parent_->AlignControls();
    }
}

// Does not capture anchors: a layout pass must keep the distances from the last explicit
// placement, or they would drift with each resize.
void TControl::PlaceBy(const TRect& rect) {
    bounds_ = rect;
}

void TControl::CaptureAnchors() {
    if (parent_ == nullptr) {
        return;
    }
    rightDistance_ = parent_->ClientWidth() - (bounds_.Left + bounds_.Width);
    bottomDistance_ = parent_->ClientHeight() - (bounds_.Top + bounds_.Height);
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    if (parent_ != nullptr) {
        parent_->AlignControls();
    }
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = std::move(anchors);
    CaptureAnchors();
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    // An aligned control gives up its space when hidden, so its siblings are laid out again.
    if (parent_ != nullptr && align_ != TAlign::alNone) {
        parent_->AlignControls();
    }
}

bool TControl::Showing() const {
    for (const TControl* control = this; control != nullptr; control = control->parent_) {
        if (!control->visible_) {
            return false;
        }
    }
    return true;
}

void TControl::Repaint() {
    if (peer_) {
        peer_->Repaint();
    }
}

void TControl::Click() {
    if (OnClick) {
        OnClick(this);
    }
}

void TControl::CreateHandle() {
    // An existing peer is kept, so a repeated call only fills in missing ones. Children come after
    // it because their peers live inside it, and Sync runs once they are done.
    if (!peer_) {
        peer_ = CurrentWidgetset().CreatePeer(*this);
    }
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        for (TControl* child : container->controls_) {
            child->CreateHandle();
        }
    }
    if (peer_) {
        peer_->Sync();
    }
}

void TControl::DestroyHandle() {
    if (auto* container = dynamic_cast<TWinControl*>(this)) {
        for (TControl* child : container->controls_) {
            child->DestroyHandle();
        }
    }
    peer_.reset();
}

TWinControl::~TWinControl() {
    // The children are destroyed later by their owner; their peers live inside this one's and go first.
    for (TControl* child : controls_) {
        child->DestroyHandle();
        // Cleared so that the child's own destructor does not reach for this parent once it is
        // gone.
        child->parent_ = nullptr;
    }
    controls_.clear();
}

std::vector<TControl*> TWinControl::TabOrderedControls() const {
    std::vector<TControl*> ordered = controls_;
    // Negative orders sort last, and the stable sort keeps equal ones as inserted: 2, -1, 0
    // becomes 0, 2, -1.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
        const auto key = [](const TControl* c) { return c->TabOrder < 0 ? INT32_MAX : c->TabOrder; };
        return key(a) < key(b);
    });
    return ordered;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    AlignControls();
}

void TWinControl::AlignControls() {
    // Ignores calls that come back to this container during its own layout. Each container has its
    // own flag, so the descent into children still works.
    if (aligning_) {
        return;
    }
    aligning_ = true;
    // What is still free; each edge pass takes its strip from it. In a 200 by 100 area, a top
    // control of height 20 and a left one of width 50 leave the client control 150 by 80 at (50,
    // 20).
    TRect rest{0, 0, ClientWidth(), ClientHeight()};
    const auto place = [&](TAlign which) {
        for (TControl* child : controls_) {
            if (child->align_ != which || !child->visible_) {
                continue;
            }
            const TRect& b = child->bounds_;
            TRect r = rest;
            switch (which) {
                case TAlign::alTop:
                    // Limited to what is left, so the free area never becomes negative.
                    r.Height = std::min(b.Height, rest.Height);
                    rest.Top += r.Height;
                    rest.Height -= r.Height;
                    break;
                case TAlign::alBottom:
                    r.Height = std::min(b.Height, rest.Height);
                    r.Top = rest.Top + rest.Height - r.Height;
                    rest.Height -= r.Height;
                    break;
                case TAlign::alLeft:
                    r.Width = std::min(b.Width, rest.Width);
                    rest.Left += r.Width;
                    rest.Width -= r.Width;
                    break;
                case TAlign::alRight:
                    r.Width = std::min(b.Width, rest.Width);
                    r.Left = rest.Left + rest.Width - r.Width;
                    rest.Width -= r.Width;
                    break;
                case TAlign::alClient:
                case TAlign::alNone:
                    break;
            }
            child->PlaceBy(r);
            if (auto* container = dynamic_cast<TWinControl*>(child)) {
                container->AlignControls();
            }
        }
    };
    // The order decides the corners: top and bottom take the full width, left and right the height
    // between them. Client controls come last and do not use up the area, so several of them cover
    // each other.
    place(TAlign::alTop);
    place(TAlign::alBottom);
    place(TAlign::alLeft);
    place(TAlign::alRight);
    place(TAlign::alClient);

    for (TControl* child : controls_) {
        if (child->align_ != TAlign::alNone) {
            continue;
        }
        const bool left = child->anchors_.contains(TAnchorKind::akLeft);
        const bool right = child->anchors_.contains(TAnchorKind::akRight);
        const bool top = child->anchors_.contains(TAnchorKind::akTop);
        const bool bottom = child->anchors_.contains(TAnchorKind::akBottom);
        TRect r = child->bounds_;
        // Say a control at 20 with width 80 was placed in a width of 200, a distance of 100. At a
        // width of 300 the edge is 200: anchored left and right it becomes 180 wide, anchored
        // right only it moves to 120.
        const int rightEdge = ClientWidth() - child->rightDistance_;
        const int bottomEdge = ClientHeight() - child->bottomDistance_;
        if (right && left) {
            r.Width = std::max(rightEdge - r.Left, 0);
        } else if (right) {
            r.Left = rightEdge - r.Width;
        }
        if (bottom && top) {
            r.Height = std::max(bottomEdge - r.Top, 0);
        } else if (bottom) {
            r.Top = bottomEdge - r.Height;
        }
        // An unchanged control is skipped, which spares laying out everything below it.
        if (!(r == child->bounds_)) {
            child->PlaceBy(r);
            if (auto* container = dynamic_cast<TWinControl*>(child)) {
                container->AlignControls();
            }
        }
    }
    aligning_ = false;
}

bool TWinControl::CanFocus() const {
    return Enabled && Showing();
}

void TWinControl::SetFocus() {
    // The form itself is left out, so it never becomes its own active control.
    if (TForm* form = ParentForm(); form != nullptr && form != this) {
        form->ActiveControl = this;
    }
    if (Peer() != nullptr) {
        Peer()->Sync();
    }
}

bool TWinControl::Focused() {
    TForm* form = ParentForm();
    return form != nullptr && form->ActiveControl == this;
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

}  // namespace vcl
