#include "apps/cli/Session.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "apps/cli/Commands.h"
#include "host/Urls.h"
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

void KeyOption::AddTo(CLI::App& command, const std::string& what) {
    command
        .add_option_function<std::string>(
            "--key", [this](const std::string& value) { key = value; },
            what + " (default: $VUZAZUZ_KEY, else the default key; an empty KEY, --key=, means plain files)")
        ->type_name("KEY");
}

std::optional<std::string> KeyOption::Resolve() const {
    if (key) {
        return key;
    }
    if (Globals().key) {
        return Globals().key;
    }
    if (const char* env = std::getenv("VUZAZUZ_KEY"); env != nullptr) {
        return std::string(env);
    }
    return std::nullopt;
}

void DatabaseOption::AddTo(CLI::App& command) {
    command
        .add_option("--db", url,
                    "Use the explorer database at URL: a SQLite file (sqlite:PATH or a path) or a server's "
                    "database (postgresql://..., mysql://..., odbc:DSN=...; `vuzazuz --help` lists the "
                    "forms; default: "
                    "$VUZAZUZ_DB)")
        ->type_name("URL");
}

std::string DatabaseOption::Resolve() const {
    if (!url.empty()) {
        return url;
    }
    if (Globals().db && !Globals().db->empty()) {
        return *Globals().db;
    }
    const char* env = std::getenv("VUZAZUZ_DB");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    throw CLI::RequiredError("--db URL (or the environment variable VUZAZUZ_DB)");
}

void SettingsOptions::AddTo(CLI::App& command, SettingsFor what) {
    if (what == SettingsFor::EditTemplate) {
        layout.AddTo(command);
        return;
    }
    const bool exporting = what == SettingsFor::Export;
    key.AddTo(command, exporting ? "Scramble the exchange files written with KEY"
                                 : "Read the exchange files with the KEY they were written with");
    command.add_flag("--no-auto-names", noAutoNames,
                     exporting ? "Name each file after its report alone, without the folder path"
                               : "Take each file's whole name as the report name, into the root folder (or "
                                 "--into); no folders are made");
    command
        .add_option("--folder-delimiter", folderDelimiter,
                    exporting ? "Join folder names in file names with TEXT (default #)"
                              : "Split folder names in file names at TEXT (default #)")
        ->type_name("TEXT");
    command
        .add_option("--recycle-bin-delimiter", recycleBinDelimiter,
                    exporting ? "Begin the names of recycle-bin reports' files with TEXT (default @)"
                              : "Put the reports of files whose names hold TEXT into the recycle bin "
                                "(default @)")
        ->type_name("TEXT");
    if (!exporting) {
        command
            .add_option("--template-format", templateFormat,
                        "Store the templates as text or binary (default binary)")
            ->check(CLI::IsMember({"text", "binary"}))
            ->type_name("FORM");
    }
    layout.AddTo(command);
}

void LayoutOptions::AddTo(CLI::App& command) {
    command
        .add_option("--folder-table", folderTable, "Read the folders from the table NAME (default RBFOLDER)")
        ->type_name("NAME");
    command.add_option("--item-table", itemTable, "Read the items from the table NAME (default RBITEM)")
        ->type_name("NAME");
    // One value per --field, so that a FILE after it stays a FILE.
    command
        .add_option("--field", fieldNames,
                    "Read the explorer's column NAME from COLUMN, e.g. item.Name=ReportName; once per column "
                    "(NAME: " +
                        Known() +
                        "). Table and column names are plain SQL identifiers or names in double quotes "
                        "(item.ItemId='\"ITEM_ID\"'), which keep their letter case")
        ->type_name("NAME=COLUMN")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
}

void LayoutOptions::AddTo(host::Settings& settings) const {
    // The session checks every name too; checked here, the error names the option that gave it.
    const auto checked = [](const std::string& option, const std::string& setting, const std::string& value) {
        try {
            host::CheckName(setting, value);
            return value;
        } catch (const rtl::EArgumentError& e) {
            throw CLI::ValidationError(option, e.Message());
        }
    };
    if (folderTable) {
        settings.folderTable = checked("--folder-table", "folder table name", *folderTable);
    }
    if (itemTable) {
        settings.itemTable = checked("--item-table", "item table name", *itemTable);
    }
    for (const std::string& override : fieldNames) {
        const std::size_t eq = override.find('=');
        if (eq == std::string::npos) {
            throw CLI::ValidationError("--field", "expected NAME=COLUMN, got \"" + override + "\"");
        }
        const std::string name = override.substr(0, eq);
        settings.fieldNames.emplace_back(
            name, checked("--field", "column name for " + name, override.substr(eq + 1)));
    }
}

namespace {

// A setting that the session refuses is a usage error of the option that gave it.
void ApplyOptions(host::Session& session, const host::Settings& settings) {
    try {
        session.Apply(settings);
    } catch (const rtl::Exception& e) {
        throw CLI::ValidationError(e.Message());
    }
}

}  // namespace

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
    s.layout.AddTo(settings);
    ApplyOptions(*this, settings);
}

Session::Session(const LayoutOptions& layout) {
    host::Settings settings;
    layout.AddTo(settings);
    ApplyOptions(*this, settings);
}

void OnDatabase(const std::string& url, const std::function<void()>& use) {
    try {
        use();
    } catch (const rtl::Exception& error) {
        const std::string& message = error.Message();
        throw host::DatabaseError(host::NamesDatabase(message, url) ? message
                                                                    : host::ShownUrl(url) + ": " + message);
    }
}

void Session::Connect(const std::string& url, host::OpenMode mode) {
    OnDatabase(url, [&] { Open(url, mode); });
}

void Session::ConnectHinting(const std::string& url, host::OpenMode mode, IndexUse use) {
    Connect(url, mode);
    if (const std::string hint = MissingIndexHint(use); !hint.empty()) {
        std::cerr << hint << '\n';
    }
}

}  // namespace vuzazuz::cli
