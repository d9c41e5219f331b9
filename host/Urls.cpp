#include "host/Urls.h"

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

std::string UrlForms() {
    std::string forms;
    for (const ado::TEngine* engine : ado::Engines()) {
        forms += "  " + std::string(engine->Name) + ": " + std::string(engine->Form) + "\n";
    }
    return forms;
}

}  // namespace vuzazuz::host
