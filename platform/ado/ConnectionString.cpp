#include "platform/ado/ConnectionString.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/ado/DataSet.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

constexpr std::string_view kHidden = "***";

// A stretch [first, last) of a text that holds a password.
using Span = std::pair<std::size_t, std::size_t>;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool IsWordChar(char c) {
    return IsAlnum(c) || c == '_';
}

// A key names a password when it ends in "password" (password, sslpassword) or is ODBC's "pwd",
// percent-decoded and whatever its case.
bool IsPasswordKey(std::string_view key) {
    const std::string name = rtl::LowerCase(PercentDecoded(key));
    return name.ends_with("password") || name == "pwd";
}

// ODBC's KEY=VALUE;... form: a value in braces runs to the brace that closes it (a '}' inside is
// doubled), any other to the next ';' (in a message, where the text goes on after it, also to a
// blank). Every value of an "odbc:" string is one; elsewhere, PWD's (ODBC's key alone) and a value in
// braces.
bool IsOdbcValue(std::string_view key, std::string_view text, std::size_t value, bool inMessage) {
    return (!inMessage && rtl::StartsText("odbc:", text)) || rtl::SameText(PercentDecoded(key), "pwd") ||
           (value < text.size() && text[value] == '{');
}

std::size_t OdbcValueEnd(std::string_view text, std::size_t value, bool inMessage) {
    if (value < text.size() && text[value] == '{') {
        for (std::size_t i = value + 1; i < text.size(); ++i) {
            if (text[i] == '}') {
                if (i + 1 < text.size() && text[i + 1] == '}') {
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return text.size();
    }
    return std::min(text.find_first_of(inMessage ? "; \t\r\n" : ";", value), text.size());
}

// "SCHEME://" at the start, a scheme being a letter and then letters, digits, '+', '-' or '.'.
bool HasScheme(std::string_view text) {
    const std::size_t end = text.find("://");
    if (end == std::string_view::npos || end == 0 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
        return false;
    }
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return IsAlnum(c) || c == '+' || c == '-' || c == '.'; });
}

// The values of password keys: KEY=VALUE with blanks allowed around '='. A value is 'quoted'
// (backslash escapes, up to the closing quote or the end) or runs to a blank with backslash escapes;
// a URI parameter's (after '?' or '&') also ends at '&' or '#'; an ODBC one as OdbcValueEnd says.
void KeyValuePasswords(std::string_view text, bool inMessage, std::vector<Span>& spans) {
    for (std::size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
        std::size_t keyEnd = eq;
        while (keyEnd > 0 && IsBlank(text[keyEnd - 1])) {
            --keyEnd;
        }
        std::size_t keyStart = keyEnd;
        while (keyStart > 0 && (IsWordChar(text[keyStart - 1]) || text[keyStart - 1] == '%')) {
            --keyStart;
        }
        if (keyStart == keyEnd || !IsPasswordKey(text.substr(keyStart, keyEnd - keyStart))) {
            continue;
        }
        const bool parameter = keyStart > 0 && (text[keyStart - 1] == '?' || text[keyStart - 1] == '&');
        std::size_t value = eq + 1;
        while (!parameter && value < text.size() && IsBlank(text[value])) {
            ++value;
        }
        std::size_t end = value;
        if (inMessage && text.substr(value, kHidden.size()) == kHidden) {
            end = value + kHidden.size();  // hidden already, and what follows is the message's
        } else if (!parameter &&
                   IsOdbcValue(text.substr(keyStart, keyEnd - keyStart), text, value, inMessage)) {
            end = OdbcValueEnd(text, value, inMessage);
        } else if (!parameter && end < text.size() && text[end] == '\'') {
            for (++end; end < text.size() && text[end] != '\''; ++end) {
                if (text[end] == '\\' && end + 1 < text.size()) {
                    ++end;
                }
            }
            end = std::min(end + 1, text.size());
        } else {
            for (; end < text.size() && !IsBlank(text[end]); ++end) {
                if (parameter && (text[end] == '&' || text[end] == '#')) {
                    break;
                }
                if (!parameter && text[end] == '\\' && end + 1 < text.size()) {
                    ++end;
                }
            }
        }
        if (end > value) {
            spans.emplace_back(value, end);
            eq = end - 1;
        }
    }
}

// The password of a URI's user:PASSWORD@: after the first ':' of the authority, up to its last '@'.
// The authority runs to the first '/' or to the end of the connection string it is; in a message,
// also to a blank or a quote.
void UriPasswords(std::string_view text, bool inMessage, std::vector<Span>& spans) {
    for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
         scheme = text.find("://", scheme + 3)) {
        const std::size_t start = scheme + 3;
        const std::size_t end = text.find_first_of(inMessage ? "/ \t\r\n\"'" : "/", start);
        const std::string_view authority =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        const std::size_t at = authority.rfind('@');
        const std::size_t colon = authority.find(':');
        if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
            spans.emplace_back(start + colon + 1, start + at);
        }
    }
}

// Where the connection string holds passwords.
std::vector<Span> PasswordSpans(std::string_view connectionString) {
    std::vector<Span> spans;
    if (HasScheme(connectionString)) {
        UriPasswords(connectionString, false, spans);
        const std::size_t query = connectionString.find('?', spans.empty() ? 0 : spans.back().second);
        if (query != std::string_view::npos) {
            std::vector<Span> parameters;
            KeyValuePasswords(connectionString.substr(query), false, parameters);
            for (const auto& [first, last] : parameters) {
                spans.emplace_back(query + first, query + last);
            }
        }
    } else {
        UriPasswords(connectionString, true, spans);
        KeyValuePasswords(connectionString, false, spans);
    }
    return spans;
}

// The text with the spans replaced; overlapping ones count once.
std::string Replaced(std::string_view text, std::vector<Span> spans) {
    std::ranges::sort(spans);
    std::string out;
    std::size_t done = 0;
    for (const auto& [first, last] : spans) {
        if (last <= done) {
            continue;
        }
        if (first >= done) {
            out.append(text.substr(done, first - done));
            out += kHidden;
        }
        done = last;
    }
    out.append(text.substr(std::min(done, text.size())));
    return out;
}

// A quoted keyword value's content, or a bare one's, with its backslash escapes undone.
std::string Unescaped(std::string_view value) {
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        value = value.substr(1, value.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        out += value[i];
    }
    return out;
}

// Every occurrence of the secret that stands as a word of its own (no letter or digit just before
// or after it) replaced.
void ReplaceWord(std::string& text, const std::string& secret) {
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        const std::size_t end = at + secret.size();
        const bool alone = (at == 0 || !IsAlnum(text[at - 1])) && (end == text.size() || !IsAlnum(text[end]));
        if (alone) {
            text.replace(at, secret.size(), kHidden);
            at += kHidden.size();
        } else {
            ++at;
        }
    }
}

}  // namespace

std::string_view SchemeOf(std::string_view connectionString) {
    const std::size_t colon = connectionString.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        std::isalpha(static_cast<unsigned char>(connectionString[0])) == 0) {
        return {};
    }
    const std::string_view scheme = connectionString.substr(0, colon);
    const bool valid = std::all_of(scheme.begin(), scheme.end(),
                                   [](char c) { return IsAlnum(c) || c == '+' || c == '-' || c == '.'; });
    return valid ? scheme : std::string_view();
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string PercentEncoded(std::string_view text, std::string_view kept) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Letters and digits of ASCII only, whatever the locale.
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += {'%', kHex[u >> 4], kHex[u & 15]};
        }
    }
    return out;
}

std::string WithUserPassword(std::string_view url, std::string_view password) {
    const std::size_t start = url.find("://");
    if (start == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t hostStart = start + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?", hostStart), url.size());
    const std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
    // The last '@' ends the user part, as the drivers read it.
    const std::size_t at = authority.rfind('@');
    const std::string_view userInfo =
        at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
    const std::string_view user = userInfo.substr(0, userInfo.find(':'));
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return std::string(url.substr(0, hostStart)) + std::string(user) + ":" + PercentEncoded(password) + "@" +
           std::string(host) + std::string(url.substr(authorityEnd));
}

std::string DescribeConnection(std::string_view connectionString) {
    return Replaced(connectionString, PasswordSpans(connectionString));
}

std::string WithoutPassword(std::string_view message, std::string_view connectionString) {
    std::vector<std::string> secrets;
    for (const auto& [first, last] : PasswordSpans(connectionString)) {
        const std::string_view raw = connectionString.substr(first, last - first);
        for (std::string form : {std::string(raw), PercentDecoded(raw), Unescaped(raw), PairMeaning(raw)}) {
            if (!form.empty()) {
                secrets.push_back(std::move(form));
            }
        }
    }
    // The longest first, so that a password that holds another one goes as a whole.
    std::ranges::sort(secrets,
                      [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string text(message);
    for (const std::string& secret : secrets) {
        ReplaceWord(text, secret);
    }
    std::vector<Span> spans;
    UriPasswords(text, true, spans);
    KeyValuePasswords(text, true, spans);
    return Replaced(text, std::move(spans));
}

std::optional<TPairValue> PairValue(std::string_view pairs, std::string_view key) {
    for (std::size_t at = 0; at < pairs.size();) {
        const std::size_t eq = pairs.find('=', at);
        if (eq == std::string_view::npos) {
            break;
        }
        const std::size_t end = OdbcValueEnd(pairs, eq + 1, false);
        if (rtl::SameText(rtl::Trim(pairs.substr(at, eq - at)), key)) {
            return TPairValue{eq + 1, end};
        }
        at = pairs.find(';', end);
        at = at == std::string_view::npos ? pairs.size() : at + 1;
    }
    return std::nullopt;
}

std::string PairText(std::string_view value) {
    const bool plain = value.find_first_of(";{}") == std::string_view::npos &&
                       (value.empty() || (!IsBlank(value.front()) && !IsBlank(value.back())));
    if (plain) {
        return std::string(value);
    }
    std::string text = "{";
    for (const char c : value) {
        text += c;
        if (c == '}') {
            text += '}';
        }
    }
    return text + "}";
}

std::string PairMeaning(std::string_view written) {
    if (written.size() < 2 || written.front() != '{' || written.back() != '}') {
        return std::string(written);
    }
    std::string meaning;
    for (std::size_t i = 1; i + 1 < written.size(); ++i) {
        meaning += written[i];
        if (written[i] == '}' && written[i + 1] == '}') {
            ++i;
        }
    }
    return meaning;
}

}  // namespace ado
