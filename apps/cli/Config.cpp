/*
 * Turns the configuration files into settings that remember where they were written, and decides
 * between them, the command's options and the environment. Config() reads the candidate files
 * once, on first use, and then selects the profile named on the command line, so that option has
 * to be parsed before anything asks for a setting. Each file is parsed into sections of keys and
 * appended to a list whose order is its precedence. ChooseSetting walks the sources from strongest
 * to weakest and hands back the value together with its origin. What is malformed in a file is
 * thrown as EConfigError with path and line number, which CauseOf reports as a usage error.
 */
#include "apps/cli/Config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "apps/cli/Commands.h"
#include "apps/cli/TerminalText.h"
#include "host/Urls.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

namespace {

// The dot belongs to the prefix: Read accepts section names that begin with it, and UseProfile and
// FromProfile put it before the bare profile name to find the same section.
constexpr std::string_view kProfilePrefix = "profile.";

std::string_view Trim(std::string_view s) {
    // '\r' counts as blank because std::getline splits at '\n' alone, so a file with CRLF line
    // ends would otherwise keep it at the end of each line.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A value in double quotes keeps its blanks and a '#' or ';' inside; \" and \\ stand for " and \.
std::string Unquoted(std::string_view value, const std::string& where) {
    // Without a quote at both ends the text is taken as it stands, backslashes included; a lone
    // '"' is too short to be a pair.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return std::string(value);
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // The bound keeps the escape from consuming the closing quote: in "a\" the backslash is
        // the last character inside, so it stays a plain backslash. Before any other character the
        // backslash is dropped and that character kept.
        if (value[i] == '\\' && i + 2 < value.size()) {
            out += value[++i];
        } else if (value[i] == '"') {
            throw EConfigError(where + ": a '\"' inside a quoted value is written \\\"");
        } else {
            out += value[i];
        }
    }
    return out;
}

// The text before a comment: '#' or ';' at the line's start or after a blank, outside quotes.
std::string_view WithoutComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) {
            // Requiring a blank before the sign lets values contain it: 'a#b' stays whole, while
            // 'a #b' is cut to 'a ', whose trailing blank the caller trims.
            quoted = !quoted;
        } else if (!quoted && (line[i] == '#' || line[i] == ';') &&
                   (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

bool IsSecret(const std::string& key, const std::string& value) {
    // A db value counts as secret when the form of the URL meant for showing differs from the URL
    // itself, that is, when something in it had to be hidden.
    return key == "key" || (key == "db" && host::ShownUrl(value) != value);
}

// Says, as ssh does, that others may read a file that holds a secret.
void WarnIfOthersRead(const std::string& path, const std::string& what) {
    struct stat st {};
    // A file that cannot be examined gives no warning; this check is advice and must not make the
    // command fail. Read permission for the group is enough to warn.
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0) {
        return;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::cerr << "vuzazuz: warning: " << TerminalLine(path) << " holds " << what
              << " and others may read it (mode " << mode << "): chmod go-rw " << TerminalLine(path) << '\n';
}

std::string Known() {
    std::string known;
    for (const std::string_view key : KnownKeys()) {
        known += (known.empty() ? "" : ", ") + std::string(key);
    }
    return known;
}

}  // namespace

// Read refuses a key that is not in this list, so a new setting has to be added here before a file
// may use it. The same list is printed in that error.
const std::vector<std::string_view>& KnownKeys() {
    static const std::vector<std::string_view> keys = {
        "db",       "key",           "key-file",         "folder-table",          "item-table",
        "field",    "no-auto-names", "folder-delimiter", "recycle-bin-delimiter", "template-format",
        "code-page"};
    return keys;
}

// Parses one file into a local File and appends it at the end, so a file that throws halfway
// leaves the configuration as it was. Calls must come in order of precedence, strongest file
// first, since Lookup takes the first match.
void Configuration::Read(const std::string& path, std::string_view text) {
    File file{path, {}};
    Section* section = nullptr;
    std::string sectionName;
    bool secret = false;
    std::istringstream lines{std::string(text)};
    std::string raw;
    for (int number = 1; std::getline(lines, raw); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        const std::string_view line = Trim(WithoutComment(raw));
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            // A lone '[' fails here too, so the name is cut from at least two characters and
            // size() - 2 cannot wrap around.
            if (line.back() != ']') {
                throw EConfigError(where + ": a section's name ends with ']'");
            }
            sectionName = std::string(Trim(line.substr(1, line.size() - 2)));
            // The length test refuses [profile.], a profile without a name.
            const bool profile =
                sectionName.starts_with(kProfilePrefix) && sectionName.size() > kProfilePrefix.size();
            if (sectionName != "default" && !profile) {
                throw EConfigError(where + ": unknown section [" + sectionName +
                                   "] (sections are [default] and [profile.NAME])");
            }
            // A section that is opened again later in the file continues the earlier one, so its
            // keys also count as duplicates of those already there.
            section = &file.sections[sectionName];
            continue;
        }
        // The first '=' separates key and value; later ones, as in a URL's parameters, belong to
        // the value.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            throw EConfigError(where + ": expected KEY = VALUE or [SECTION], got \"" + std::string(line) +
                               "\"");
        }
        const std::string key(Trim(line.substr(0, eq)));
        if (std::find(KnownKeys().begin(), KnownKeys().end(), key) == KnownKeys().end()) {
            throw EConfigError(where + ": unknown key \"" + key + "\" (known: " + Known() + ")");
        }
        if (section == nullptr) {
            throw EConfigError(where + ": " + key + " is outside a section ([default] or [profile.NAME])");
        }
        std::vector<ConfigValue>& values = (*section)[key];
        // field may be repeated and gathers its values in the order written; for other keys a
        // second value in the same section is an error rather than a silent override.
        if (!values.empty() && key != "field") {
            throw EConfigError(where + ": " + key + " is given twice in [" + sectionName + "] (also at " +
                               values.front().where + ")");
        }
        values.push_back({Unquoted(Trim(line.substr(eq + 1)), where), where});
        secret = secret || IsSecret(key, values.back().value);
    }
    // Warned once per file, after all its lines are known, however many secrets it holds.
    if (secret) {
        WarnIfOthersRead(path, "a key or a password");
    }
    read_.push_back(std::move(file));
    files_.push_back(path);
}

void Configuration::ReadFiles() {
    std::vector<std::pair<std::string, bool>> candidates;  // path, whether it must be there
    // VUZAZUZ_CONFIG replaces the usual places altogether: the file it names must exist, and set
    // but empty it means that no file is read.
    if (const char* named = std::getenv("VUZAZUZ_CONFIG"); named != nullptr) {
        if (*named != '\0') {
            candidates.emplace_back(named, true);
        }
    } else {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        // A relative XDG_CONFIG_HOME is passed over in favour of HOME. The user's file goes before
        // the one in /etc and thereby wins over it.
        if (xdg != nullptr && *xdg == '/') {
            candidates.emplace_back(std::string(xdg) + "/vuzazuz/config", false);
        } else if (home != nullptr && *home != '\0') {
            candidates.emplace_back(std::string(home) + "/.config/vuzazuz/config", false);
        }
        candidates.emplace_back("/etc/vuzazuz/config", false);
    }
    for (const auto& [path, required] : candidates) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // errno is saved at once, before another call can change it. An optional file may be
            // absent, but one that exists and cannot be opened is an error, so its settings are
            // not dropped unnoticed.
            const int error = errno;
            if (required || error != ENOENT) {
                throw EConfigError("Cannot read the configuration file " + path + ": " +
                                   rtl::SysErrorMessage(error));
            }
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        Read(path, text.str());
    }
}

// Needs the files to have been read. It is enough that one of them has the section; the others may
// lack it.
void Configuration::UseProfile(const std::string& name) {
    const std::string section = std::string(kProfilePrefix) + name;
    const bool found =
        std::any_of(read_.begin(), read_.end(), [&](const File& f) { return f.sections.contains(section); });
    if (!found) {
        std::string where;
        for (const std::string& f : files_) {
            where += (where.empty() ? "" : ", ") + f;
        }
        throw EConfigError("no profile \"" + name + "\": no [" + section + "] in " +
                           (where.empty() ? "any configuration file (none was found)" : where));
    }
    profile_ = name;
}

// Files are combined key by key: a key missing from the first file is sought in the next. The
// values of one key are not merged, so field lines in the user's file replace those in /etc for
// the same section.
std::vector<ConfigValue> Configuration::Lookup(std::string_view section, std::string_view key) const {
    for (const File& file : read_) {
        const auto s = file.sections.find(section);
        if (s == file.sections.end()) {
            continue;
        }
        if (const auto k = s->second.find(key); k != s->second.end()) {
            return k->second;
        }
    }
    return {};
}

std::vector<ConfigValue> Configuration::FromProfile(std::string_view key) const {
    return profile_ ? Lookup(std::string(kProfilePrefix) + *profile_, key) : std::vector<ConfigValue>{};
}

std::vector<ConfigValue> Configuration::FromDefault(std::string_view key) const {
    return Lookup("default", key);
}

const Configuration& Config() {
    // If reading throws, the static stays uninitialised and the next call tries again from the
    // start.
    static const Configuration config = [] {
        Configuration c;
        c.ReadFiles();
        if (Globals().profile) {
            c.UseProfile(*Globals().profile);
        }
        return c;
    }();
    return config;
}

// The order is own option, profile, environment, [default]. With VUZAZUZ_DB set, for instance, a
// db in the chosen profile beats it, while a db in [default] yields to it. An own option that is
// empty still counts as given, whereas an empty variable counts as unset. Since an own option
// returns first, it does not cause the files to be read.
std::optional<Chosen> ChooseSetting(std::string_view key, const std::optional<std::string>& own,
                                    std::string_view option, const char* env) {
    if (own) {
        return Chosen{*own, std::string(option)};
    }
    const auto fromFile = [&](const std::vector<ConfigValue>& values) {
        return Chosen{values.front().value, values.front().where + ": " + std::string(key)};
    };
    if (const auto values = Config().FromProfile(key); !values.empty()) {
        return fromFile(values);
    }
    if (const char* value = env != nullptr ? std::getenv(env) : nullptr; value != nullptr && *value != '\0') {
        return Chosen{value, env};
    }
    if (const auto values = Config().FromDefault(key); !values.empty()) {
        return fromFile(values);
    }
    return std::nullopt;
}

std::string ConfiguredPath(const ConfigValue& value) {
    const std::string& path = value.value;
    // substr(1) drops the '~' and keeps the slash. Other forms such as '~name/x' are not expanded
    // and count as relative paths.
    if (path.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        return std::string(home != nullptr ? home : "") + path.substr(1);
    }
    if (path.starts_with('/')) {
        return path;
    }
    // where is PATH:LINE, so cutting at the last ':' restores the path even if it contains colons.
    // A relative value is then taken from the configuration file's directory, not the working
    // directory: 'keys/a' at /etc/vuzazuz/config:7 becomes /etc/vuzazuz/keys/a.
    const std::string file = value.where.substr(0, value.where.rfind(':'));
    return rtl::ExtractFilePath(file) + path;
}

std::string ReadKeyFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw rtl::EFOpenError("Cannot open the key file " + path + ": " + rtl::SysErrorMessage(errno));
    }
    std::string key;
    std::getline(in, key);
    // bad() rather than fail(): an empty file also sets the fail bit, yet it is no read error and
    // gives the empty key.
    if (in.bad()) {
        throw rtl::EReadError("Cannot read the key file " + path + ": " + rtl::SysErrorMessage(errno));
    }
    if (key.ends_with('\r')) {
        key.pop_back();
    }
    WarnIfOthersRead(path, "a key");
    return key;
}

// Case does not matter, so 'Yes' is true. Anything outside the two lists, an empty value included,
// is an error that names the line instead of counting as false.
bool ConfigFlag(const ConfigValue& value) {
    const std::string v = rtl::LowerCase(value.value);
    if (v == "true" || v == "yes" || v == "on" || v == "1") {
        return true;
    }
    if (v == "false" || v == "no" || v == "off" || v == "0") {
        return false;
    }
    throw EConfigError(value.where + ": expected true or false, got \"" + value.value + "\"");
}

}  // namespace vuzazuz::cli
