// The component palette of the development environment and the named resources of the program.
//
// RegisterComponents lists component classes on a palette page; RegisterResource makes a block of
// bytes (a bitmap, say) findable by its name, compared without regard to letter case. Both live for
// the whole process; the bytes registered must outlive it (static data). Raises nothing.
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Export.h"

namespace vcl {

VUZAZUZ_API void RegisterComponents(const std::string& page, const std::vector<std::string>& classNames);
[[nodiscard]] VUZAZUZ_API std::vector<std::string> PalettePages();
[[nodiscard]] VUZAZUZ_API std::vector<std::string> PaletteComponents(const std::string& page);

VUZAZUZ_API void RegisterResource(const std::string& name, std::string_view bytes);
[[nodiscard]] VUZAZUZ_API std::optional<std::string_view> FindResource(std::string_view name);

}  // namespace vcl
