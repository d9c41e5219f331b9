// Session: one front end's hold on an explorer database, as the command line and the desktop
// explorer both use it.
//
// A Session owns, in the order they are released, the component, the query assigned to it, the
// explorer's data sets, the connection, and the report explorer the component refers to. Open
// takes a database URL in any form the connection documents, refuses a file that is not there
// (opening never makes a database) and a database without the explorer's tables, and replaces
// the open one only when it succeeded. Settings (key, names, delimiters, template form, column
// names) apply to the component and the explorer at once; a setting that is wrong raises
// rtl::EInvalidOperation naming it. Errors of the database come through as ado::EDatabaseError,
// their text without the password. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Listing.h"

namespace ado {
class TADOConnection;
class TADOQuery;
}  // namespace ado
namespace rb {
class TppReportExplorer;
class TppExplorerDataSets;
}  // namespace rb

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

// The settings a front end may change; what is not set keeps the component's own value.
struct Settings {
    std::optional<std::string> key;  // none: the default key
    std::optional<bool> autoNames;
    std::optional<bool> showProgress;
    std::optional<std::string> folderDelimiter;
    std::optional<std::string> recycleBinDelimiter;
    std::optional<bool> textTemplates;  // how imports store templates
    std::optional<std::string> exportDirectory;
    std::optional<std::string> importDirectory;
    // Column name overrides as NAME, COLUMN: folder.FolderId, item.Name, ... (FieldNameSettings).
    std::vector<std::pair<std::string, std::string>> fieldNames;
};

// Makes the explorer's tables (with the default column names) in the database at url, unless they
// are there; a SQLite file that is not there is made. Answers how many of the two it made.
int CreateExplorerDatabase(const std::string& url);

// The names that Settings::fieldNames accepts, in order.
[[nodiscard]] const std::vector<std::string>& FieldNameSettings();

class Session {
  public:
    Session();
    explicit Session(const Settings& settings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Applies what settings set; column names reach the explorer's lists at the next Open.
    void Apply(const Settings& settings);

    // Opens the database at url and assigns its query to the component; the database open before
    // stays open when this one cannot be opened.
    void Open(const std::string& url);
    void Close();
    [[nodiscard]] bool IsOpen() const { return connection_ != nullptr; }
    // The URL as it may be shown: without its password.
    [[nodiscard]] const std::string& DisplayName() const { return displayName_; }

    // The explorer's folder tree and items as they are now (the lists are read again).
    [[nodiscard]] Listing ReadListing();

    [[nodiscard]] TVuzazuz& Component() { return *component_; }
    [[nodiscard]] rb::TppReportExplorer& Explorer() { return *explorer_; }
    // Open only.
    [[nodiscard]] ado::TADOConnection& Connection();
    [[nodiscard]] ado::TADOQuery& Query();

  private:
    std::unique_ptr<rb::TppReportExplorer> explorer_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<rb::TppExplorerDataSets> dataSets_;
    std::unique_ptr<ado::TADOQuery> query_;
    std::unique_ptr<TVuzazuz> component_;
    std::string displayName_;
};

}  // namespace vuzazuz::host
