// TProgressBar: a bar showing a position between a minimum and a maximum.
//
// The position always reads within Min..Max, also after Min or Max changed; StepIt advances by
// Step and never beyond the maximum. Raises nothing. User-interface thread only.
#pragma once

#include "platform/rtl/Export.h"
#include "platform/vcl/Controls.h"

namespace vcl {

class VUZAZUZ_API TProgressBar : public TWinControl {
  public:
    explicit TProgressBar(TComponent* owner);

    [[nodiscard]] int Position() const;
    void SetPosition(int position) { position_ = position; }
    // Advances by Step, stopping at the maximum (or the minimum for a negative step).
    void StepIt();

    int Min = 0;
    int Max = 100;
    int Step = 10;

  private:
    int position_ = 0;
};

}  // namespace vcl
