/*
 * Clamps the position on reading and stepping, with Min as upper bound where Max is smaller, since
 * std::clamp needs ordered bounds.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

namespace vcl {

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    TabStop = false;
}

int TProgressBar::Position() const {
    return std::clamp(position_, Min, std::max(Min, Max));
}

void TProgressBar::StepIt() {
    const int top = std::max(Min, Max);
    position_ = std::clamp(Position() + Step, Min, top);
}

}  // namespace vcl
