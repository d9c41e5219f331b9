// TPanel: a container control with a raised edge, usually aligned to an edge of its form.
//
// It owns nothing beyond what every component owns; its children are shown inside it. Raises
// nothing. User-interface thread only.
#pragma once

#include "platform/rtl/Export.h"
#include "platform/vcl/Controls.h"

namespace vcl {

class VUZAZUZ_API TPanel : public TWinControl {
  public:
    explicit TPanel(TComponent* owner) : TWinControl(owner) { TabStop = false; }
};

}  // namespace vcl
