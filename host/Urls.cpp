#include "host/Urls.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/Driver.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::host {

namespace {

// Where a server URL's user information lies: after "SCHEME://", up to the last '@' before the
// first '/' or '?'; npos when it has none.
struct UserInfo {
    // Both are offsets into the whole URL, and callers test at against npos to learn whether there
    // is any user information.
    std::size_t start = std::string_view::npos;
    std::size_t at = std::string_view::npos;
};

UserInfo UserInfoOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || ado::SchemeOf(url).empty()) {
        return {};
    }
    const std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?", start);
    const std::string_view authority = url.substr(start, end == std::string_view::npos ? end : end - start);
    const std::size_t at = authority.rfind('@');
    return at == std::string_view::npos ? UserInfo{} : UserInfo{start, start + at};
}

// Whether the URL's engine is reached at a server by SCHEME://... (TEngine::ServerPort).
bool IsServerUrl(std::string_view url) {
    try {
        return ado::EngineOf(url).ServerPort != 0;
    } catch (const rtl::Exception&) {
        // A URL that no engine claims counts as no server URL instead of raising, so callers can
        // ask about any text.
        return false;
    }
}

// Where the pairs of a data source's URL (TEngine::DataSourcePairs) begin: after its scheme; npos
// for any other URL.
std::size_t DataSourcePairsAt(std::string_view url) {
    try {
        const std::string_view scheme = ado::SchemeOf(url);
        // The added 1 steps over the colon after the scheme: "s:DSN=x" gives 2.
        return !scheme.empty() && ado::EngineOf(url).DataSourcePairs ? scheme.size() + 1
                                                                     : std::string_view::npos;
    } catch (const rtl::Exception&) {
        return std::string_view::npos;
    }
}

// Where the PWD value of a data source's URL stands (in the whole URL); nothing where it has none.
std::optional<ado::TPairValue> PasswordPair(std::string_view url) {
    const std::size_t at = DataSourcePairsAt(url);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<ado::TPairValue> pwd = ado::PairValue(url.substr(at), "PWD");
    if (pwd) {
        // PairValue counts from the start of the pairs, so both ends are shifted by the scheme's
        // length. In "s:DSN=x;PWD=y" the value lies at 10 to 11 within the pairs and at 12 to 13
        // in the URL; Last is one past the end.
        pwd->First += at;
        pwd->Last += at;
    }
    return pwd;
}

}  // namespace

std::string ShownUrl(std::string_view url) {
    return ado::DescribeConnection(url);
}

std::string WithoutPassword(std::string_view message, std::string_view url) {
    return ado::WithoutPassword(message, url);
}

std::string LastingUrl(std::string_view url) {
    return ado::LastingConnectionString(url);
}

std::string DatabaseTitle(std::string_view url) {
    // An engine may take both a file and a server's SCHEME://...: the form tells.
    if (!CreatesDatabase(url) || (IsServerUrl(url) && url.find("://") != std::string_view::npos)) {
        return ShownUrl(url);
    }
    // The scheme below is a view into this string, so it has to be a named local that lives until
    // the return.
    const std::string lasting = LastingUrl(url);
    const std::string_view scheme = ado::SchemeOf(lasting);
    return scheme.empty() ? lasting : lasting.substr(scheme.size() + 1);
}

bool TakesPassword(std::string_view url) {
    return ado::TakesPassword(url);
}

std::string WithPassword(std::string_view url, std::string_view password) {
    return ado::WithPassword(url, password);
}

// Unlike IsServerUrl, this lets the error for an unknown engine through, and so does
// DatabaseTitle, which calls it first.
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
        // An empty form, as "s:" leaves after its scheme, must be skipped: an empty string is
        // found in every message and would make the answer always true.
        return !form.empty() && message.find(form) != std::string_view::npos;
    });
}

std::string FileUrl(std::string_view path) {
    // A relative path is taken from the current directory, and "." and ".." are resolved on the
    // text alone, so the file need not exist and symbolic links are not followed.
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

std::string DatabaseFileFilter() {
    std::string patterns;
    for (const ado::TEngine* engine : ado::Engines()) {
        // Engines without file patterns are passed over so that they leave no stray spaces in the
        // filter.
        if (!engine->FilePatterns.empty()) {
            patterns += (patterns.empty() ? "" : " ") + std::string(engine->FilePatterns);
        }
    }
    return "Database files (" + patterns + ");;All files (*)";
}

std::string UrlForms() {
    std::string forms;
    for (const ado::TEngine* engine : ado::Engines()) {
        forms += "  " + std::string(engine->Name) + ": " + std::string(engine->Form) + "\n";
    }
    return forms;
}

}  // namespace vuzazuz::host

namespace vuzazuz::host {

std::vector<ServerEngine> ServerEngines() {
    std::vector<ServerEngine> servers;
    for (const ado::TEngine* engine : ado::Engines()) {
        // The check for schemes also guards front(), which must not be called on an empty list.
        if ((engine->ServerPort != 0 || engine->DataSourcePairs) && !engine->Schemes.empty()) {
            servers.push_back({std::string(engine->Name), std::string(engine->Schemes.front()),
                               engine->ServerPort, engine->DataSourcePairs});
        }
    }
    return servers;
}

// The scheme decides which fields count: a data source uses its pairs, user and password, a server
// its host, port, database, user and password. Missing required fields raise rtl::EArgumentError
// before any URL is built.
std::string ServerUrl(const ServerFields& fields) {
    if (DataSourcePairsAt(fields.scheme + ":") != std::string_view::npos) {
        std::string pairs = rtl::Trim(fields.dataSource);
        // Semicolons at the end are dropped because the pairs added below bring their own:
        // "DSN=x;" with user ann must not become "DSN=x;;UID=ann".
        while (!pairs.empty() && pairs.back() == ';') {
            pairs.pop_back();
        }
        if (pairs.empty()) {
            throw rtl::EArgumentError("The data source needs its name (DSN=NAME) or its driver (Driver=...)");
        }
        std::string url = fields.scheme + ":" + pairs;
        if (!fields.user.empty()) {
            url += ";UID=" + ado::PairText(fields.user);
        }
        // An empty password adds no PWD pair at all, and AsksForPassword takes such a URL as one
        // that needs no password.
        if (!fields.password.empty()) {
            url += ";PWD=" + ado::PairText(fields.password);
        }
        return url;
    }
    if (rtl::Trim(fields.host).empty()) {
        throw rtl::EArgumentError("The server database needs a host");
    }
    if (fields.database.empty()) {
        throw rtl::EArgumentError("The server database needs the name of the database");
    }
    std::string url = fields.scheme + "://";
    // A password without a user still gets its place, as ":pw@". Both parts are encoded so that a
    // ':', '@' or '/' in them is not taken for a boundary when the URL is read again.
    if (!fields.user.empty() || !fields.password.empty()) {
        url += ado::PercentEncoded(fields.user);
        if (!fields.password.empty()) {
            url += ":" + ado::PercentEncoded(fields.password);
        }
        url += "@";
    }
    const std::string host = rtl::Trim(fields.host);
    // An IPv6 address goes in brackets, so that its colons are no port.
    url += host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
    // Port 0 means none was given and is left out. With a port of 5000 the host "::1" becomes
    // "[::1]:5000".
    if (fields.port != 0) {
        url += ":" + std::to_string(fields.port);
    }
    return url + "/" + ado::PercentEncoded(fields.database, "/");
}

std::string UrlWithoutPassword(std::string_view url) {
    if (const std::optional<ado::TPairValue> pwd = PasswordPair(url)) {
        return std::string(url.substr(0, pwd->First)) + std::string(url.substr(pwd->Last));
    }
    const UserInfo info = UserInfoOf(url);
    if (info.at == std::string_view::npos || !IsServerUrl(url)) {
        return std::string(url);
    }
    // The first colon separates user from password, so further colons belong to the password and
    // go with it.
    const std::size_t colon = url.substr(info.start, info.at - info.start).find(':');
    if (colon == std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(0, info.start + colon)) + std::string(url.substr(info.at));
}

bool AsksForPassword(std::string_view url) {
    if (DataSourcePairsAt(url) != std::string_view::npos) {
        const std::optional<ado::TPairValue> pwd = PasswordPair(url);
        // Only a PWD pair that is there but empty asks; a data source without one is taken to need
        // none.
        return pwd && pwd->First == pwd->Last;
    }
    const UserInfo info = UserInfoOf(url);
    return info.at != std::string_view::npos && IsServerUrl(url) &&
           url.substr(info.start, info.at - info.start).find(':') == std::string_view::npos;
}

std::string UrlWithPassword(std::string_view url, std::string_view password) {
    // A password already in the URL is not replaced, and an empty one is not inserted, so the call
    // can be made on any URL.
    if (!AsksForPassword(url) || password.empty()) {
        return std::string(url);
    }
    // AsksForPassword has answered true, so a PWD pair found here is the empty one of a data
    // source; otherwise the URL is a server's and the password goes after its user.
    if (PasswordPair(url)) {
        return ado::WithPassword(url, password);
    }
    return ado::WithUserPassword(url, password);
}

}  // namespace vuzazuz::host
