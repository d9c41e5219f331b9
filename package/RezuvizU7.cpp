// The package: registers TVuzazuz on the "RBuilder" palette page and carries its palette bitmap.
#include "component/Vuzazuz.h"
#include "platform/vcl/Registry.h"

namespace vuzazuz {

namespace {

constexpr unsigned char kPaletteBitmap[] = {
#include "package/PaletteBitmap.inc"
};

// The bitmap is findable by name as soon as the library is loaded, as a linked-in resource is.
const bool kBitmapRegistered = [] {
    vcl::RegisterResource(
        "TVUZAZUZ", std::string_view(reinterpret_cast<const char*>(kPaletteBitmap), sizeof kPaletteBitmap));
    return true;
}();

}  // namespace

void Register() {
    (void)kBitmapRegistered;
    vcl::RegisterComponents("RBuilder", {"TVuzazuz"});
}

}  // namespace vuzazuz
