// Which connection strings are PostgreSQL's, and what libpq is given for them.
#include <algorithm>
#include <array>
#include <cctype>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/postgres/PostgresDriver.h"
#include "platform/rtl/SysUtils.h"

namespace ado::postgres {

namespace {

// libpq's connection keywords: one of them before '=' makes a bare string a keyword string.
constexpr std::array<std::string_view, 42> kKeywords = {
    "application_name",
    "channel_binding",
    "client_encoding",
    "connect_timeout",
    "dbname",
    "fallback_application_name",
    "gssdelegation",
    "gssencmode",
    "gsslib",
    "host",
    "hostaddr",
    "keepalives",
    "keepalives_count",
    "keepalives_idle",
    "keepalives_interval",
    "krbsrvname",
    "load_balance_hosts",
    "options",
    "passfile",
    "password",
    "port",
    "replication",
    "require_auth",
    "requirepeer",
    "requiressl",
    "service",
    "ssl_max_protocol_version",
    "ssl_min_protocol_version",
    "sslcert",
    "sslcertmode",
    "sslcompression",
    "sslcrl",
    "sslcrldir",
    "sslkey",
    "sslmode",
    "sslnegotiation",
    "sslpassword",
    "sslrootcert",
    "sslsni",
    "target_session_attrs",
    "tcp_user_timeout",
    "user",
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Keywords such as "connect_timeout" need the underscore. The cast matters because std::isalnum is
// undefined for a negative char, which a UTF-8 byte can be.
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsUri(std::string_view text) {
    return rtl::StartsText("postgresql://", text) || rtl::StartsText("postgres://", text);
}

}  // namespace

// Tries each word that opens the text or follows a blank, so the "host" in "/srv/host=b.db" is
// passed over, coming after a slash. Empty text gives false.
bool IsKeywordString(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((i > 0 && !IsBlank(text[i - 1])) || !IsWordChar(text[i])) {
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && IsWordChar(text[end])) {
            ++end;
        }
        // Steps over blanks without moving end, so "host = H" still looks up "host" alone.
        std::size_t eq = end;
        while (eq < text.size() && IsBlank(text[eq])) {
            ++eq;
        }
        // The '=' alone proves nothing: "data=1.db" gets this far and fails the lookup. The
        // comparison is exact, so keywords match in lower case only.
        if (eq < text.size() && text[eq] == '=' &&
            std::ranges::find(kKeywords, text.substr(i, end - i)) != kKeywords.end()) {
            return true;
        }
    }
    return false;
}

std::string Conninfo(std::string_view connectionString) {
    if (IsUri(connectionString)) {
        const std::size_t start = connectionString.find("://") + 3;
        const std::string_view authority =
            connectionString.substr(start, connectionString.find('/', start) - start);
        // One '@' parts the credentials from the host; "u:p@ss@h" has two.
        if (std::ranges::count(authority, '@') > 1) {
            // libpq would take the rest of the password for the host and name it in its message.
            throw EDatabaseError("The user name or password in \"" + DescribeConnection(connectionString) +
                                 "\" has an '@': write it as %40");
        }
        // libpq knows the scheme in lower case only.
        std::string target(connectionString);
        // Stops at start, since the user, password and database name after it are case-sensitive.
        std::transform(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(start), target.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        return target;
    }
    // Drops the scheme and its colon: "postgres:host=H" becomes "host=H".
    if (const std::string_view scheme = SchemeOf(connectionString); !scheme.empty()) {
        return std::string(connectionString.substr(scheme.size() + 1));
    }
    return std::string(connectionString);
}

}  // namespace ado::postgres
