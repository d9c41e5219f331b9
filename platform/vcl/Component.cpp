/*
 * Keeps owner and owned components linked: construction enters a component in its owner's list,
 * destruction first deletes what it owns and then leaves that list.
 */
#include "platform/vcl/Component.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_ != nullptr) {
        owner_->Insert(this);
    }
}

TComponent::~TComponent() {
    destroying_ = true;
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        // Cleared first so that the child's destructor does not call back into this list.
        child->owner_ = nullptr;
        delete child;
    }
    if (owner_ != nullptr) {
        owner_->Remove(this);
    }
}

void TComponent::Insert(TComponent* child) {
    components_.push_back(child);
}

void TComponent::Remove(TComponent* child) {
    if (destroying_) {
        return;
    }
    components_.erase(std::remove(components_.begin(), components_.end(), child), components_.end());
}

}  // namespace vcl
