/*
 * Two function-local statics hold everything registered: an ordered list of pages with their class
 * names, and a map from upper-cased names to byte views. Both are built on first use, so a static
 * initialiser elsewhere can register without depending on initialisation order. Palette queries
 * return copies; FindResource returns a view of the registered bytes.
 */
#include "platform/vcl/Registry.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace vcl {

namespace {

std::vector<std::pair<std::string, std::vector<std::string>>>& Pages() {
    static std::vector<std::pair<std::string, std::vector<std::string>>> pages;
    return pages;
}

std::map<std::string, std::string_view>& Resources() {
    static std::map<std::string, std::string_view> resources;
    return resources;
}

}  // namespace

void RegisterComponents(const std::string& page, const std::vector<std::string>& classNames) {
    auto& pages = Pages();
    auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.first == page; });
    if (it == pages.end()) {
        pages.emplace_back(page, std::vector<std::string>{});
        // Adding a page may reallocate the vector, so the iterator is taken afresh.
        it = pages.end() - 1;
    }
    for (const auto& name : classNames) {
        // Registering A, B and then B, C on one page leaves A, B, C.
        if (std::find(it->second.begin(), it->second.end(), name) == it->second.end()) {
            it->second.push_back(name);
        }
    }
}

std::vector<std::string> PalettePages() {
    std::vector<std::string> names;
    for (const auto& p : Pages()) {
        names.push_back(p.first);
    }
    return names;
}

std::vector<std::string> PaletteComponents(const std::string& page) {
    for (const auto& p : Pages()) {
        if (p.first == page) {
            return p.second;
        }
    }
    return {};
}

void RegisterResource(const std::string& name, std::string_view bytes) {
    // Registering a name again replaces its view.
    Resources()[rtl::UpperCase(name)] = bytes;
}

std::optional<std::string_view> FindResource(std::string_view name) {
    const auto it = Resources().find(rtl::UpperCase(name));
    if (it == Resources().end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace vcl
