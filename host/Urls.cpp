#include "host/Urls.h"

#include <algorithm>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/Driver.h"

namespace vuzazuz::host {

std::string ShownUrl(std::string_view url) {
    return ado::DescribeConnection(url);
}

std::string WithoutPassword(std::string_view message, std::string_view url) {
    return ado::WithoutPassword(message, url);
}

std::string LastingUrl(std::string_view url) {
    return ado::LastingConnectionString(url);
}

bool CreatesDatabase(std::string_view url) {
    return ado::EngineOf(url).CreatesDatabase;
}

bool NamesDatabase(std::string_view message, std::string_view url) {
    std::vector<std::string> forms{std::string(url), ado::DescribeConnection(url)};
    // The engines' own messages name what follows the scheme (a file's path).
    if (const std::string_view scheme = ado::SchemeOf(url); !scheme.empty()) {
        std::string_view rest = url.substr(scheme.size() + 1);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
        }
        forms.emplace_back(rest);
    }
    return std::any_of(forms.begin(), forms.end(), [&](const std::string& form) {
        return !form.empty() && message.find(form) != std::string_view::npos;
    });
}

std::string UrlForms() {
    std::string forms;
    for (const ado::TEngine* engine : ado::Engines()) {
        forms += "  " + std::string(engine->Name) + ": " + std::string(engine->Form) + "\n";
    }
    return forms;
}

}  // namespace vuzazuz::host
