// TComponent: the base of every component, with an owner.
//
// A component created with an owner is owned by it: the owner's destructor destroys what it owns,
// newest first, and a component destroyed earlier leaves its owner's list by itself. Components
// created without an owner belong to whoever created them (hold them in a std::unique_ptr). Raises
// nothing. User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Export.h"

namespace vcl {

class VUZAZUZ_API TComponent {
  public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    [[nodiscard]] TComponent* Owner() const { return owner_; }
    [[nodiscard]] int ComponentCount() const { return static_cast<int>(components_.size()); }
    [[nodiscard]] TComponent* Components(int index) const {
        return components_.at(static_cast<std::size_t>(index));
    }

    std::string Name;

  private:
    void Insert(TComponent* child);
    void Remove(TComponent* child);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    bool destroying_ = false;
};

// Creates a component owned by owner; the owner destroys it.
template <class T, class... Args>
T* CreateOwned(TComponent* owner, Args&&... args) {
    return new T(owner, std::forward<Args>(args)...);
}

}  // namespace vcl
