// The component, its report explorer and (for commands that reach a database) the connection and
// query, as a command sets them up from its options.
//
// A Session owns an explorer, a component that refers to it, and, once Connect is called, a
// connection and the query assigned to the component's AdoQ. Settings come from the options that
// AddTo put on the command. One per command run, on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace vuzazuz::cli {

struct KeyOption {
    std::optional<std::string> key;
    // Adds --key to the command.
    void AddTo(CLI::App& command);
    // --key, else the environment variable VUZAZUZ_KEY, else none (the default key).
    [[nodiscard]] std::optional<std::string> Resolve() const;
};

// --db URL, else the environment variable VUZAZUZ_DB.
struct DatabaseOption {
    std::string url;
    void AddTo(CLI::App& command);
    // The URL to use; raises EInvalidOperation when neither --db nor VUZAZUZ_DB gives one.
    [[nodiscard]] std::string Resolve() const;
};

// The explorer database's layout: its table names and column-name overrides.
struct LayoutOptions {
    std::optional<std::string> folderTable;
    std::optional<std::string> itemTable;
    std::vector<std::string> fieldNames;  // NAME=COLUMN overrides, one per --field
    // Adds --folder-table, --item-table and --field to the command.
    void AddTo(CLI::App& command);
    // Sets the explorer's names; raises CLI::ValidationError for an unknown NAME or a table or
    // column name that is neither a plain nor a double-quoted identifier.
    void ApplyTo(rb::TppReportExplorer& explorer) const;
};

// The component's settings that commands may change, with the explorer's layout.
struct SettingsOptions {
    KeyOption key;
    bool noAutoNames = false;
    std::optional<std::string> folderDelimiter;
    std::optional<std::string> recycleBinDelimiter;
    std::optional<std::string> templateFormat;  // "text" or "binary"
    LayoutOptions layout;
    void AddTo(CLI::App& command);
};

class Session {
  public:
    Session();
    explicit Session(const KeyOption& key);
    explicit Session(const SettingsOptions& settings);
    explicit Session(const LayoutOptions& layout);
    ~Session();

    // Opens the existing database at url as mode says (never creating one: "no such database
    // file: PATH"), checks that it has the explorer's tables (naming those it lacks, see
    // rb::RequireExplorerTables) and assigns the query to the component.
    void Connect(const std::string& url, ado::TOpenMode mode);

    [[nodiscard]] TVuzazuz& Component() { return *component_; }
    [[nodiscard]] rb::TppReportExplorer& Explorer() { return *explorer_; }
    [[nodiscard]] ado::TADOConnection& Connection() { return *connection_; }
    [[nodiscard]] ado::TADOQuery& Query() { return *query_; }

  private:
    std::unique_ptr<rb::TppReportExplorer> explorer_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<ado::TADOQuery> query_;
    std::unique_ptr<TVuzazuz> component_;
};

}  // namespace vuzazuz::cli
