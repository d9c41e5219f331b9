// The options that commands share (database, key, the component's settings) and the host session
// they set up. Settings come from the options that AddTo put on the command; a wrong value raises
// CLI::ValidationError naming the option. One per command run, on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "component/Vuzazuz.h"
#include "host/Session.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace vuzazuz::cli {

struct KeyOption {
    std::optional<std::string> key;
    // Adds --key to the command; what says what the key does there.
    void AddTo(CLI::App& command, const std::string& what);
    // --key, else --key before the command, else the environment variable VUZAZUZ_KEY, else none
    // (the default key). An empty key is a key: the files are plain.
    [[nodiscard]] std::optional<std::string> Resolve() const;
};

// --db URL, else --db before the command, else the environment variable VUZAZUZ_DB.
struct DatabaseOption {
    std::string url;
    void AddTo(CLI::App& command);
    // The URL to use; raises CLI::RequiredError when none is given.
    [[nodiscard]] std::string Resolve() const;
};

// The explorer database's layout: its table names and column-name overrides.
struct LayoutOptions {
    std::optional<std::string> folderTable;
    std::optional<std::string> itemTable;
    std::vector<std::string> fieldNames;  // NAME=COLUMN overrides, one per --field
    // Adds --folder-table, --item-table and --field to the command.
    void AddTo(CLI::App& command);
    // Adds the names to the settings; raises CLI::ValidationError for a --field without "=". The
    // session checks the names when it applies them.
    void AddTo(host::Settings& settings) const;
};

// The commands whose options SettingsOptions describes.
enum class SettingsFor { Export, Import, EditTemplate };

// The component's settings that commands may change, with the explorer's layout.
struct SettingsOptions {
    KeyOption key;
    bool noAutoNames = false;
    std::optional<std::string> folderDelimiter;
    std::optional<std::string> recycleBinDelimiter;
    std::optional<std::string> templateFormat;  // "text" or "binary"
    LayoutOptions layout;
    // Adds the options that the command uses, each said as it works there.
    void AddTo(CLI::App& command, SettingsFor what);
};

// The host's session, set up from a command's options.
class Session : public host::Session {
  public:
    Session() = default;
    explicit Session(const KeyOption& key);
    explicit Session(const SettingsOptions& settings);
    explicit Session(const LayoutOptions& layout);

    // Opens the existing database at url as mode says (see host::Session::Open). An error of
    // opening it is the database's (host::DatabaseError) and names it.
    void Connect(const std::string& url, host::OpenMode mode);
    // Connect, then the missing-index hint for that use on stderr where there is one.
    void ConnectHinting(const std::string& url, host::OpenMode mode, IndexUse use = IndexUse::Listing);
};

// Runs use on the database at url: an error it raises is the database's (host::DatabaseError), its
// message naming the database (without its password) where it does not already.
void OnDatabase(const std::string& url, const std::function<void()>& use);

}  // namespace vuzazuz::cli
