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

// The component's settings that commands may change, with the explorer's field names.
struct SettingsOptions {
    KeyOption key;
    bool noAutoNames = false;
    std::optional<std::string> folderDelimiter;
    std::optional<std::string> recycleBinDelimiter;
    std::optional<std::string> templateFormat;  // "text" or "binary"
    std::vector<std::string> fieldNames;        // NAME=COLUMN overrides
    void AddTo(CLI::App& command);
};

class Session {
  public:
    Session();
    explicit Session(const KeyOption& key);
    explicit Session(const SettingsOptions& settings);
    ~Session();

    // Opens the database at url and assigns the query to the component.
    void Connect(const std::string& url);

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
