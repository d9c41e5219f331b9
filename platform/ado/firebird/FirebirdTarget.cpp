#include "platform/ado/firebird/FirebirdTarget.h"

#include <cctype>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/DataSet.h"
#include "platform/rtl/SysUtils.h"

namespace ado::firebird {

namespace {

constexpr std::string_view kScheme = "firebird:";

[[noreturn]] void Refuse(std::string_view why) {
    throw EDatabaseError("Firebird connection string " + std::string(why) +
                         " (firebird:PATH for a local file, firebird://USER:PASSWORD@HOST:PORT/DATABASE "
                         "for a server)");
}

bool IsDigits(std::string_view text) {
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return !text.empty();
}

// "HOST[:PORT]" as the client library writes a server: "HOST" or "HOST/PORT".
std::string ServerOf(std::string_view hostPort) {
    std::string_view host = hostPort;
    std::string_view port;
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos) {
            Refuse("has an IPv6 host without its closing ']'");
        }
        host = hostPort.substr(0, close + 1);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                Refuse("has something other than a port after its IPv6 host");
            }
            port = rest.substr(1);
        }
    } else if (const std::size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    if (host.empty()) {
        Refuse("names no host");
    }
    if (!port.empty() && !IsDigits(port)) {
        Refuse("has a port that is not a number: " + std::string(port));
    }
    return port.empty() ? std::string(host) : std::string(host) + "/" + std::string(port);
}

// The database part of a server URL as the server takes it: an alias, or a path made absolute.
std::string ServerDatabase(std::string_view path) {
    std::string database = PercentDecoded(path);
    const bool alias = database.find('/') == std::string::npos && database.find('\\') == std::string::npos;
    const bool drive = database.size() >= 2 && std::isalpha(static_cast<unsigned char>(database[0])) != 0 &&
                       database[1] == ':';
    if (!alias && !drive && !database.starts_with('/')) {
        database.insert(0, "/");
    }
    return database;
}

TFirebirdTarget ParseServer(std::string_view rest) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 >= rest.size()) {
        Refuse("names no database after its host");
    }
    if (rest.find('?') != std::string_view::npos) {
        Refuse("has parameters after '?', which it does not take");
    }
    const std::string_view authority = rest.substr(0, slash);
    TFirebirdTarget target;
    target.Embedded = false;
    std::string_view hostPort = authority;
    // The last '@' ends the user part: an '@' written in a password belongs to it.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        hostPort = authority.substr(at + 1);
        const std::size_t colon = user.find(':');
        target.User = PercentDecoded(user.substr(0, colon));
        if (colon != std::string_view::npos) {
            target.Password = PercentDecoded(user.substr(colon + 1));
        }
    }
    target.Database = ServerOf(hostPort) + ":" + ServerDatabase(rest.substr(slash + 1));
    return target;
}

}  // namespace

TFirebirdTarget ParseFirebirdTarget(std::string_view connectionString) {
    if (!rtl::StartsText(kScheme, connectionString)) {
        // A file's path given bare, which the engine list took for a Firebird file.
        if (connectionString.empty()) {
            Refuse("names no database file");
        }
        return {true, std::string(connectionString), {}, {}};
    }
    const std::string_view rest = connectionString.substr(kScheme.size());
    if (rest.starts_with("//")) {
        return ParseServer(rest.substr(2));
    }
    if (rest.empty()) {
        Refuse("names no database file");
    }
    TFirebirdTarget target;
    target.Database = std::string(rest);
    return target;
}

}  // namespace ado::firebird
