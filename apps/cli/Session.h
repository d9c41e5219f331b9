// The options that commands share (database, key, the component's settings) and the host session
// they set up. A setting comes from the command's option that AddTo put on it, else from the same
// option before the command (--db, --key, --key-file), else from the profile that --profile chose,
// else from the environment (VUZAZUZ_DB, VUZAZUZ_KEY, VUZAZUZ_CODE_PAGE), else from the section
// [default] of the configuration file (Config.h). A wrong value raises CLI::ValidationError naming
// the option, or EConfigError naming the file and line that gave it. One per command run, on the
// main thread.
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
    std::optional<std::string> keyFile;
    // Adds --key and --key-file to the command; what says what the key does there.
    void AddTo(CLI::App& command, const std::string& what);
    // The key, else none (the default key): --key or --key-file (the key file's first line), else
    // either before the command, else key or key-file of the profile, else VUZAZUZ_KEY, else key or
    // key-file of [default]. An empty key is a key: the files are plain.
    [[nodiscard]] std::optional<std::string> Resolve() const;
};

// --db URL (and -W), else --db before the command, else db of the profile, else the environment
// variable VUZAZUZ_DB, else db of [default].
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
    // Adds --folder-table, --item-table and --field to the command; fieldAlso, when given, ends the
    // help of --field (a command that takes other values through it says which).
    void AddTo(CLI::App& command, const std::string& fieldAlso = {});
    // Adds the names to the settings; raises CLI::ValidationError for a --field without "=". The
    // session checks the names when it applies them.
    void AddTo(host::Settings& settings) const;
};

// The commands whose options SettingsOptions describes: Compare reads exchange files beside a
// database (diff, status), Sync reads and writes them both ways; neither takes --no-auto-names, as
// their files' names always carry the folder path.
enum class SettingsFor { Export, Import, EditTemplate, Compare, Sync };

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
    // opening it is the database's (host::DatabaseError) and names it. With -W, or when the server
    // asks for a password that url does not give, the password is asked for on the terminal
    // (/dev/tty, not echoed) where the database's engine takes one; without a terminal the server's
    // answer is the error.
    void Connect(const std::string& url, host::OpenMode mode);
    // Connect, then the missing-index hint for that use on stderr where there is one.
    void ConnectHinting(const std::string& url, host::OpenMode mode, IndexUse use = IndexUse::Listing);
};

// Runs use on the database at url: an error it raises is the database's (host::DatabaseError), its
// message naming the database (without its password) where it does not already.
void OnDatabase(const std::string& url, const std::function<void()>& use);
// Runs use(url); with -W, or when it raises host::PasswordNeeded, asks for the password on the
// terminal and runs use with the URL that gives it (see Session::Connect). Raises EProgramError for
// -W without a terminal, and host::PasswordNeeded, saying how to give one, where none could be asked.
void UsingPassword(const std::string& url, const std::function<void(const std::string& url)>& use);

}  // namespace vuzazuz::cli
