#include "apps/cli/Session.h"

#include <cstdlib>

#include "platform/rtl/Errors.h"

namespace vuzazuz::cli {

namespace {

std::string Known() {
    std::string known;
    for (const std::string& name : host::FieldNameSettings()) {
        known += (known.empty() ? "" : ", ") + name;
    }
    return known;
}

}  // namespace

void KeyOption::AddTo(CLI::App& command) {
    command.add_option_function<std::string>(
        "--key", [this](const std::string& value) { key = value; },
        "Key the exchange files are scrambled with (default: $VUZAZUZ_KEY, else the default key; an empty "
        "key stores them plain). The environment variable keeps a key of your own out of the process list.");
}

std::optional<std::string> KeyOption::Resolve() const {
    if (key) {
        return key;
    }
    if (const char* env = std::getenv("VUZAZUZ_KEY"); env != nullptr) {
        return std::string(env);
    }
    return std::nullopt;
}

void DatabaseOption::AddTo(CLI::App& command) {
    command.add_option("--db", url,
                       "Explorer database: a SQLite file (sqlite:PATH or a path) or a PostgreSQL server "
                       "(postgresql://... or host=... dbname=...; default: $VUZAZUZ_DB)");
}

std::string DatabaseOption::Resolve() const {
    if (!url.empty()) {
        return url;
    }
    const char* env = std::getenv("VUZAZUZ_DB");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    throw CLI::RequiredError("--db URL (or the environment variable VUZAZUZ_DB)");
}

void SettingsOptions::AddTo(CLI::App& command) {
    key.AddTo(command);
    command.add_flag(
        "--no-auto-names", noAutoNames,
        "File names carry only the report name (no folder path); import takes the folder from --into");
    command.add_option("--folder-delimiter", folderDelimiter,
                       "Separator of folder names in file names (default #)");
    command.add_option("--recycle-bin-delimiter", recycleBinDelimiter,
                       "Marker of a recycle-bin report in file names (default @)");
    command
        .add_option("--template-format", templateFormat,
                    "How import stores templates: text or binary (default binary)")
        ->check(CLI::IsMember({"text", "binary"}));
    command.add_option(
        "--field", fieldNames,
        "Explorer column name override NAME=COLUMN, e.g. item.Name=ReportName (" + Known() + ")");
}

Session::Session(const KeyOption& key) {
    host::Settings settings;
    settings.key = key.Resolve();
    Apply(settings);
}

Session::Session(const SettingsOptions& s) {
    host::Settings settings;
    settings.key = s.key.Resolve();
    settings.autoNames = !s.noAutoNames;
    settings.folderDelimiter = s.folderDelimiter;
    settings.recycleBinDelimiter = s.recycleBinDelimiter;
    if (s.templateFormat) {
        settings.textTemplates = *s.templateFormat == "text";
    }
    for (const std::string& override : s.fieldNames) {
        const std::size_t eq = override.find('=');
        if (eq == std::string::npos) {
            throw CLI::ValidationError("--field", "expected NAME=COLUMN, got \"" + override + "\"");
        }
        settings.fieldNames.emplace_back(override.substr(0, eq), override.substr(eq + 1));
    }
    try {
        Apply(settings);
    } catch (const rtl::EInvalidOperation& e) {
        throw CLI::ValidationError(e.Message());
    }
}

}  // namespace vuzazuz::cli
