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

namespace vcl {

void RegisterComponents(const std::string& page, const std::vector<std::string>& classNames);
[[nodiscard]] std::vector<std::string> PalettePages();
[[nodiscard]] std::vector<std::string> PaletteComponents(const std::string& page);

void RegisterResource(const std::string& name, std::string_view bytes);
[[nodiscard]] std::optional<std::string_view> FindResource(std::string_view name);

}  // namespace vcl
