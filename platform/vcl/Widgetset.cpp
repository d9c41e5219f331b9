/*
 * Keeps the current widgetset in a static slot, filled on first use and never left null, and
 * judges from environment variables whether a display exists.
 */
#include "platform/vcl/Widgetset.h"

#include <cstdlib>

#include "platform/vcl/headless/HeadlessWidgetset.h"

namespace vcl {

namespace {

std::unique_ptr<Widgetset>& Slot() {
    static std::unique_ptr<Widgetset> current = std::make_unique<HeadlessWidgetset>();
    return current;
}

}  // namespace

Widgetset& CurrentWidgetset() {
    return *Slot();
}

std::unique_ptr<Widgetset> SetWidgetset(std::unique_ptr<Widgetset> widgetset) {
    if (!widgetset) {
        widgetset = std::make_unique<HeadlessWidgetset>();
    }
    // After the swap the parameter holds the previous widgetset, whose ownership passes to the
    // caller.
    std::swap(Slot(), widgetset);
    return widgetset;
}

bool DisplayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset.
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace vcl
