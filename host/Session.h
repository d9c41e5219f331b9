// Session: one front end's hold on an explorer database, as the command line and the desktop
// explorer both use it.
//
// A Session owns, in the order they are released, the component, the query assigned to it, the
// explorer's data sets, the connection, and the report explorer the component refers to. Open
// takes a database URL in any form the connection documents, refuses a file that is not there
// (opening never makes a database) and a database without the explorer's tables, and replaces
// the open one only when it succeeded. Settings (key, names, delimiters, template form, column
// names) apply to the component and the explorer at once; a setting that is wrong raises
// rtl::EInvalidOperation naming it (rtl::EArgumentError for a table or column name that is no
// identifier, and for a code page that is not known). The code page is the process's
// (rtl::SetAnsiCodePage): every window of the process shows 8-bit text in it. Errors of the
// database come through as ado::EDatabaseError,
// their text without the password. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Listing.h"

#include "platform/ado/ADOConnection.h"
#include "platform/ado/DataSet.h"

namespace ado {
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
    // The explorer's table names (default RBFOLDER and RBITEM).
    std::optional<std::string> folderTable;
    std::optional<std::string> itemTable;
    // Column name overrides as NAME, COLUMN: folder.FolderId, item.Name, ... (FieldNameSettings).
    // Table and column names are plain SQL identifiers or names in double quotes.
    std::vector<std::pair<std::string, std::string>> fieldNames;
    // The single-byte code page in which the windows show 8-bit text that is not UTF-8 and write
    // back what is typed into it (default windows-1252): a name rtl::TCodePage::Named knows.
    std::optional<std::string> codePage;
    // What imports do besides replacing (the component's ImportOptions). A session's imports parse
    // every text template before they write (validateTemplates false stores it unread, as the
    // component alone does); replaceReports false keeps a report of the name as it is; skipSame
    // leaves one that is the same as the file alone; a backup directory keeps what is replaced.
    std::optional<bool> validateTemplates;
    std::optional<bool> replaceReports;
    std::optional<bool> skipSame;
    std::optional<std::string> backupDirectory;
};

// The names that Settings::fieldNames accepts, in order.
[[nodiscard]] const std::vector<std::string>& FieldNameSettings();

// What a front end may do to a database it opens: change it, or only read it (see Session::Open).
using OpenMode = ado::TOpenMode;
// The error of a database that cannot be used: opening it, its tables, a statement on it.
using DatabaseError = ado::EDatabaseError;
// The server asks for a password that the URL does not give (see WithPassword in Urls.h).
using PasswordNeeded = ado::EPasswordNeeded;

// Checks a table or column name that a user gave for setting: a plain SQL identifier, or a name in
// double quotes; raises rtl::EArgumentError naming the setting otherwise.
void CheckName(std::string_view setting, const std::string& name);

// What CreateIndexes made: how many indexes, the unique index of folder names under their parent
// where one was made, and where folders share a name under one parent (so that none could be).
struct IndexesMade {
    int added = 0;
    std::string uniqueIndex;
    std::vector<std::string> sharedNames;  // "\"Sales\" in folder 0 (ids 4 and 9)"
};

class Session {
  public:
    Session();
    explicit Session(const Settings& settings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Applies what settings set; column names reach the explorer's lists at the next Open.
    void Apply(const Settings& settings);

    // Opens the existing database at url as mode says (never creating one: "no such database file:
    // PATH"), checks that it has the explorer's tables (naming those it lacks) and assigns its
    // query to the component; the database open before stays open when this one cannot be opened.
    // withLists reads the explorer's lists too (a database whose lists cannot be read is then not
    // opened); otherwise they are read at the first ReadListing.
    void Open(const std::string& url, ado::TOpenMode mode = ado::TOpenMode::omReadWrite,
              bool withLists = false);
    void Close();
    // Points the explorer's lists at the tables and columns now set, on the open database (after
    // Apply changed them); raises as Open does when the database lacks them, and keeps the lists
    // that were there then.
    void UseLayout();
    // Makes the explorer's tables, under the table and column names set, in the database at url
    // (which need not be the open one) unless they are there; a database file that is not there is
    // made, where the engine keeps its databases in files (the one way a session makes a database). Answers
    // how many of the two it made.
    [[nodiscard]] int CreateTables(const std::string& url) const;
    // Makes the indexes that the explorer's statements look rows up by, where the database at url
    // (which need not be the open one) lacks them, in one transaction.
    [[nodiscard]] IndexesMade CreateIndexes(const std::string& url) const;
    // How many of the explorer's two tables (under the names set) the existing database at url
    // holds; it is opened read-only and nothing is made.
    [[nodiscard]] int ExplorerTablesIn(const std::string& url) const;
    [[nodiscard]] bool IsOpen() const { return connection_ != nullptr; }
    // The URL as it may be shown: without its password.
    [[nodiscard]] const std::string& DisplayName() const { return displayName_; }

    // What MissingIndexHint looks at: a listing hints only where the tables are large; an export or
    // an import hints whatever their size, at the indexes its statements need (an export lists
    // folders' items and subfolders, an import looks them up by name), since each report's work
    // grows with the tables without them.
    enum class IndexUse { Listing, Export, Import };
    // One line for the user when the open database's tables lack indexes that the statements look
    // rows up by (naming them and how to add them); empty otherwise.
    [[nodiscard]] std::string MissingIndexHint(IndexUse use = IndexUse::Listing);

    // The explorer's folder tree and items as they are now (the lists are read again).
    [[nodiscard]] Listing ReadListing();

    [[nodiscard]] TVuzazuz& Component() { return *component_; }
    [[nodiscard]] rb::TppReportExplorer& Explorer() { return *explorer_; }
    [[nodiscard]] const rb::TppReportExplorer& Explorer() const { return *explorer_; }
    // Open only.
    [[nodiscard]] ado::TADOConnection& Connection();
    [[nodiscard]] ado::TADOQuery& Query();

  private:
    std::unique_ptr<rb::TppReportExplorer> explorer_;
    std::unique_ptr<ado::TADOConnection> connection_;
    std::unique_ptr<rb::TppExplorerDataSets> dataSets_;  // made by the first ReadListing (or UseLayout)
    bool listsCurrent_ = false;                          // dataSets_ were just read (by UseLayout)
    std::unique_ptr<ado::TADOQuery> query_;
    std::unique_ptr<TVuzazuz> component_;
    std::string displayName_;
};

}  // namespace vuzazuz::host
