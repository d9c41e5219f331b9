/*
 * Hands the icon bytes compiled into the program to the resource registry by name.
 */
#include "package/MainIcon.h"

#include <string_view>

#include "platform/vcl/Registry.h"

namespace vuzazuz {

namespace {

constexpr unsigned char kMainIcon[] = {
#include "package/MainIcon.inc"
};

}  // namespace

void RegisterMainIcon() {
    // A static's initialiser runs once, on the first call.
    static const bool registered = [] {
        vcl::RegisterResource("MAINICON",
                              std::string_view(reinterpret_cast<const char*>(kMainIcon), sizeof kMainIcon));
        return true;
    }();
    (void)registered;
}

}  // namespace vuzazuz
