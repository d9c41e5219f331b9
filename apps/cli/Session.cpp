/*
 * Turns options, environment variables and the configuration file into host settings, and opens
 * the explorer database with them. The AddTo methods that take a command store what the parser
 * reads in the option structs, which must therefore stay in place until parsing is done. After
 * that Resolve and the layout's second AddTo choose a value level by level, and the Session
 * constructors collect the results in one host::Settings and apply it. Connect comes last:
 * OnDatabase names the database in errors and, inside it, UsingPassword may ask for a password and
 * open again.
 */
#include "apps/cli/Session.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "apps/cli/Commands.h"
#include "apps/cli/Config.h"
#include "apps/cli/Password.h"
#include "apps/cli/TerminalText.h"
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

// The callbacks keep this, and set the optional even for an empty value: --key= leaves a key that
// is set and empty, which Resolve tells apart from no key at all.
void KeyOption::AddTo(CLI::App& command, const std::string& what) {
    CLI::Option* given =
        command
            .add_option_function<std::string>(
                "--key", [this](const std::string& value) { key = value; },
                what +
                    " (default: $VUZAZUZ_KEY, else the default key; an empty KEY, --key=, means plain files)")
            ->type_name("KEY");
    command
        .add_option_function<std::string>(
            "--key-file", [this](const std::string& path) { keyFile = path; },
            "Take the key from the first line of the file PATH (keeps it out of the process list)")
        ->type_name("PATH")
        ->excludes(given);
}

namespace {

// The key that one level gives: a key, or a key file to read it from (one of them at most).
std::optional<std::string> KeyOf(const std::optional<std::string>& key,
                                 const std::optional<std::string>& file) {
    if (file) {
        return ReadKeyFile(*file);
    }
    return key;
}

// The key that a section of the configuration gives.
std::optional<std::string> KeyOf(const std::vector<ConfigValue>& key, const std::vector<ConfigValue>& file) {
    // Two keys in one section have no order between them, so neither is preferred; the message
    // names the place of each.
    if (!key.empty() && !file.empty()) {
        throw EConfigError(file.front().where + ": key-file and key (" + key.front().where +
                           ") in one section: give one");
    }
    if (!file.empty()) {
        return ReadKeyFile(ConfiguredPath(file.front()));
    }
    // An empty value in the section still counts as a key and ends the search in Resolve.
    return key.empty() ? std::nullopt : std::optional<std::string>(key.front().value);
}

}  // namespace

// Presence decides at each level, not content: with --key= on the command and VUZAZUZ_KEY=abc the
// result is the empty string, not abc. A level is looked at only when those above gave nothing, so
// a key file further down is then not even read.
std::optional<std::string> KeyOption::Resolve() const {
    // Key and key file are one level together: --key-file on the command wins over --key before
    // it.
    if (key || keyFile) {
        return KeyOf(key, keyFile);
    }
    if (Globals().key || Globals().keyFile) {
        return KeyOf(Globals().key, Globals().keyFile);
    }
    if (auto fromProfile = KeyOf(Config().FromProfile("key"), Config().FromProfile("key-file"))) {
        return fromProfile;
    }
    if (const char* env = std::getenv("VUZAZUZ_KEY"); env != nullptr) {
        return std::string(env);
    }
    return KeyOf(Config().FromDefault("key"), Config().FromDefault("key-file"));
}

void DatabaseOption::AddTo(CLI::App& command) {
    command
        .add_option(
            "--db", url,
            "Use the explorer database at URL: a database file (a path) or a server's database "
            "(SCHEME://USER@HOST/DB; `vuzazuz --help` lists every engine's forms; default: $VUZAZUZ_DB)")
        ->type_name("URL");
    AddPasswordFlag(command);
}

// An empty URL counts as not given here, unlike an empty key: --db "" on the command leaves the
// choice to --db before the command.
std::string DatabaseOption::Resolve() const {
    std::optional<std::string> given;
    if (!url.empty()) {
        given = url;
    } else if (Globals().db && !Globals().db->empty()) {
        given = Globals().db;
    }
    if (const auto chosen = ChooseSetting("db", given, "--db", "VUZAZUZ_DB");
        chosen && !chosen->value.empty()) {
        return chosen->value;
    }
    // CLI11 adds " is required" to this text, which is therefore only the subject of the sentence.
    throw CLI::RequiredError(
        "--db URL (or the environment variable VUZAZUZ_DB, or db in the configuration file)");
}

void SettingsOptions::AddTo(CLI::App& command, SettingsFor what) {
    if (what == SettingsFor::EditTemplate) {
        layout.AddTo(command);
        return;
    }
    const bool exporting = what == SettingsFor::Export;
    const bool both = what == SettingsFor::Sync;
    key.AddTo(command, exporting ? "Scramble the exchange files written with KEY"
                       : both    ? "Read and write the exchange files with KEY"
                                 : "Read the exchange files with the KEY they were written with");
    if (what == SettingsFor::Export || what == SettingsFor::Import) {
        command.add_flag("--no-auto-names", noAutoNames,
                         exporting ? "Name each file after its report alone, without the folder path"
                                   : "Take each file's whole name as the report name, into the root folder "
                                     "(or --into); no folders are made");
    }
    command
        .add_option("--folder-delimiter", folderDelimiter,
                    exporting ? "Join folder names in file names with TEXT (default #)"
                    : both    ? "Join and split folder names in file names at TEXT (default #)"
                              : "Split folder names in file names at TEXT (default #)")
        ->type_name("TEXT");
    command
        .add_option("--recycle-bin-delimiter", recycleBinDelimiter,
                    exporting ? "Begin the names of recycle-bin reports' files with TEXT (default @)"
                              : "Put the reports of files whose names hold TEXT into the recycle bin "
                                "(default @)")
        ->type_name("TEXT");
    // IsMember checks the option's value alone; one from the configuration file is checked by the
    // Session constructor.
    if (what == SettingsFor::Import || both) {
        command
            .add_option("--template-format", templateFormat,
                        std::string(both ? "With --to db: store" : "Store") +
                            " the templates as text or binary (default binary)")
            ->check(CLI::IsMember({"text", "binary"}))
            ->type_name("FORM");
    }
    layout.AddTo(command);
}

void LayoutOptions::AddTo(CLI::App& command, const std::string& fieldAlso) {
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
                        "(item.ItemId='\"ITEM_ID\"'), which keep their letter case" +
                        fieldAlso)
        ->type_name("NAME=COLUMN")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
}

// Table names that no level gives leave the settings as they are, while fieldNames is set in
// either case, to an empty list when there are no overrides.
void LayoutOptions::AddTo(host::Settings& settings) const {
    // The session checks every name too; checked here, the error names the option or the line
    // that gave it.
    const auto checked = [](const std::string& from, const std::string& setting, const std::string& value) {
        try {
            host::CheckName(setting, value);
            return value;
        } catch (const rtl::EArgumentError& e) {
            throw CLI::ValidationError(from, e.Message());
        }
    };
    if (const auto chosen = ChooseSetting("folder-table", folderTable, "--folder-table")) {
        settings.folderTable = checked(chosen->from, "folder table name", chosen->value);
    }
    if (const auto chosen = ChooseSetting("item-table", itemTable, "--item-table")) {
        settings.itemTable = checked(chosen->from, "item table name", chosen->value);
    }
    // Column by column, the options' --field wins over the profile's field, and that over
    // [default]'s; one column twice on one level is refused by the session.
    struct Column {
        std::string name;
        std::string column;
        // 0 for [default], 1 for the profile, 2 for --field; a higher number wins.
        int level;
    };
    std::vector<Column> chosen;
    const auto add = [&](const std::string& value, const std::string& from, int level) {
        // The first = splits the value: item.ItemId="A=B" gives the name item.ItemId and the
        // column "A=B", quotes included.
        const std::size_t eq = value.find('=');
        if (eq == std::string::npos) {
            throw CLI::ValidationError(from, "expected NAME=COLUMN, got \"" + value + "\"");
        }
        const std::string name = value.substr(0, eq);
        // Removes what lower levels said of this name: item.Name=A from [default] goes when the
        // profile has item.Name=B. Entries of the same level stay, so that a duplicate reaches the
        // session. This works only if add is called from the lowest level to the highest, as
        // below.
        std::erase_if(chosen, [&](const Column& c) { return c.name == name && c.level < level; });
        // The column is checked as it is added, so a bad one in [default] is an error even where
        // --field replaces it later.
        chosen.push_back({name, checked(from, "column name for " + name, value.substr(eq + 1)), level});
    };
    for (const ConfigValue& v : Config().FromDefault("field")) {
        add(v.value, v.where + ": field", 0);
    }
    for (const ConfigValue& v : Config().FromProfile("field")) {
        add(v.value, v.where + ": field", 1);
    }
    for (const std::string& override : fieldNames) {
        add(override, "--field", 2);
    }
    std::vector<std::pair<std::string, std::string>> columns;
    for (const Column& c : chosen) {
        columns.emplace_back(c.name, c.column);
    }
    settings.fieldNames = columns;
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
    // The flag on the command comes first, then the profile, then [default]; no environment
    // variable takes part. The configuration holds the negative, hence the !: a profile whose
    // no-auto-names is false turns the names on even where [default] turns them off.
    settings.autoNames = true;
    if (s.noAutoNames) {
        settings.autoNames = false;
    } else if (auto v = Config().FromProfile("no-auto-names"); !v.empty()) {
        settings.autoNames = !ConfigFlag(v.front());
    } else if (v = Config().FromDefault("no-auto-names"); !v.empty()) {
        settings.autoNames = !ConfigFlag(v.front());
    }
    if (const auto chosen = ChooseSetting("folder-delimiter", s.folderDelimiter, "--folder-delimiter")) {
        settings.folderDelimiter = chosen->value;
    }
    if (const auto chosen =
            ChooseSetting("recycle-bin-delimiter", s.recycleBinDelimiter, "--recycle-bin-delimiter")) {
        settings.recycleBinDelimiter = chosen->value;
    }
    if (const auto chosen = ChooseSetting("template-format", s.templateFormat, "--template-format")) {
        // Needed although the parser checks --template-format: a value from the configuration file
        // does not pass through that check, and chosen->from names its place.
        if (chosen->value != "text" && chosen->value != "binary") {
            throw CLI::ValidationError(chosen->from,
                                       "expected text or binary, got \"" + chosen->value + "\"");
        }
        settings.textTemplates = chosen->value == "text";
    }
    s.layout.AddTo(settings);
    ApplyOptions(*this, settings);
}

// Resolves no key, so a key file is not read for commands that need only the layout.
Session::Session(const LayoutOptions& layout) {
    host::Settings settings;
    layout.AddTo(settings);
    ApplyOptions(*this, settings);
}

// Errors that do not derive from rtl::Exception go through unchanged; the others lose their type.
// Code that must recognise host::PasswordNeeded therefore has to run inside use, as UsingPassword
// does in Connect. A message that does not name the database, such as "no such table", comes out
// with the shown URL and a colon before it.
void OnDatabase(const std::string& url, const std::function<void()>& use) {
    try {
        use();
    } catch (const rtl::Exception& error) {
        const std::string& message = error.Message();
        throw host::DatabaseError(host::NamesDatabase(message, url) ? message
                                                                    : host::ShownUrl(url) + ": " + message);
    }
}

namespace {

// The password typed on the terminal for the database at url; none without a terminal (or an
// answer).
std::optional<std::string> TypedPassword(const std::string& url) {
    return AskPassword("Password for " + TerminalLine(host::ShownUrl(url)) + ": ");
}

// Forgets a password once it was used.
void Forget(std::string& password) {
    // Overwritten first, since clear alone sets the length to zero and need not touch the old
    // characters.
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
}

}  // namespace

// use may be run twice, first with url and then with the password added, so it must be able to
// start again after host::PasswordNeeded.
void UsingPassword(const std::string& url, const std::function<void(const std::string& url)>& use) {
    // Takes the password by value so that its own copy is wiped as soon as it is in the URL; the
    // URL is wiped whether use returns or throws.
    const auto useWith = [&](std::string password) {
        std::string withPassword = host::WithPassword(url, password);
        Forget(password);
        try {
            use(withPassword);
        } catch (...) {
            Forget(withPassword);
            throw;
        }
        Forget(withPassword);
    };
    const bool takesPassword = host::TakesPassword(url);
    // With -W the plain url is not tried first. Where the engine takes no password, -W has no
    // effect and the attempt below is made.
    if (Globals().askPassword && takesPassword) {
        std::optional<std::string> password = TypedPassword(url);
        if (!password) {
            throw EProgramError("-W asks for the password on a terminal, and there is none");
        }
        useWith(std::move(*password));
        return;
    }
    try {
        use(url);
    } catch (const host::PasswordNeeded& needed) {
        std::optional<std::string> password = takesPassword ? TypedPassword(url) : std::nullopt;
        if (!password) {
            throw host::PasswordNeeded(needed.Message() +
                                       " (give the password in the URL, or run vuzazuz on a terminal, which "
                                       "asks for it)");
        }
        // Run from within the handler, so a second PasswordNeeded is not caught here: the password
        // is asked for once, and a wrong one ends in the error.
        useWith(std::move(*password));
    }
}

// OnDatabase gets url as the user gave it, not the one with the typed password, so what was typed
// is not in the name put before a message.
void Session::Connect(const std::string& url, host::OpenMode mode) {
    OnDatabase(
        url, [&] { UsingPassword(url, [&](const std::string& withPassword) { Open(withPassword, mode); }); });
}

// The hint needs the open database, so it follows Connect; stderr keeps it out of what a command
// prints on stdout.
void Session::ConnectHinting(const std::string& url, host::OpenMode mode, IndexUse use) {
    Connect(url, mode);
    if (const std::string hint = MissingIndexHint(use); !hint.empty()) {
        std::cerr << hint << '\n';
    }
}

}  // namespace vuzazuz::cli
