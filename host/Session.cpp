/*
 * Gives a front end its hold on one explorer database: it applies settings, opens and swaps
 * databases, reads the lists and looks after tables and indexes. Apply writes to the component and
 * the report explorer, which live as long as the Session, so its settings carry over from one Open
 * to the next. Open ties connection, query and data sets together, and ReadListing, UseLayout and
 * MissingIndexHint work on them. CreateTables, CreateIndexes and ExplorerTablesIn use a
 * short-lived connection of their own and leave the open database alone.
 */
#include "host/Session.h"

#include <algorithm>

#include "component/Vuzazuz.h"
#include "datafile/DefaultKey.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::host {

const std::vector<std::string>& FieldNameSettings() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const rb::TppFieldSetting& s : rb::FieldSettings()) {
            all.emplace_back(s.Name);
        }
        return all;
    }();
    return names;
}

Session::Session()
    : explorer_(std::make_unique<rb::TppReportExplorer>(nullptr)),
      component_(std::make_unique<TVuzazuz>(nullptr)) {
    // The component gets a plain pointer and the Session stays the owner. explorer_ is declared
    // before component_, so it is built first and destroyed last.
    component_->SetReportExplorer(explorer_.get());
    // A template that does not parse would fail later, in an export or in the designer.
    component_->ImportOptions.Validate = true;
}

// The delegated constructor has finished by the time Apply runs, so when a wrong setting raises
// here the destructor still runs and releases the parts in its order.
Session::Session(const Settings& settings) : Session() {
    Apply(settings);
}

Session::~Session() {
    // The component refers to the query, the query and the data sets to the connection.
    component_.reset();
    Close();
}

// An optional that is not set leaves the present value alone, so Apply can be called again with a
// few settings at a time. One set to false is applied like any other value.
void Session::Apply(const Settings& s) {
    // The column names are checked as a whole before any of them is taken: each setting once, no two
    // of one table naming the same column.
    rb::TppFolderFieldNames folders = explorer_->FolderFieldNames;
    rb::TppItemFieldNames items = explorer_->ItemFieldNames;
    std::vector<std::string> given;
    // Looked up before anything is changed, so an unknown name raises with the settings still as
    // they were; it takes effect near the end of the method.
    const rtl::TCodePage* codePage = s.codePage ? &rtl::TCodePage::Named(*s.codePage) : nullptr;
    for (const auto& [settingName, column] : s.fieldNames) {
        const std::string& name = settingName;  // a lambda may not capture a structured binding
        const auto& settings = rb::FieldSettings();
        const auto setting = std::find_if(settings.begin(), settings.end(),
                                          [&](const rb::TppFieldSetting& f) { return name == f.Name; });
        if (setting == settings.end()) {
            std::string known;
            for (const std::string& n : FieldNameSettings()) {
                known += (known.empty() ? "" : ", ") + n;
            }
            throw rtl::EInvalidOperation("unknown column setting \"" + name + "\" (known: " + known + ")");
        }
        if (std::find(given.begin(), given.end(), name) != given.end()) {
            throw rtl::EInvalidOperation("the column setting " + name + " is given twice");
        }
        given.push_back(name);
        setting->Of(folders, items) = ado::SqlIdentifier("column name for " + name, column);
    }
    // Compared after the loop, on the final names, so that one call can swap two columns: with A
    // on x and B on y, giving A y and B x passes, though both stand on y halfway through.
    if (const std::string shared = rb::SharedColumns(folders, items); !shared.empty()) {
        throw rtl::EInvalidOperation(shared + ": each setting of a table needs a column of its own");
    }
    explorer_->FolderFieldNames = folders;
    explorer_->ItemFieldNames = items;
    if (s.folderTable) {
        explorer_->FolderTableName = ado::SqlIdentifier("folder table name", *s.folderTable);
    }
    if (s.itemTable) {
        explorer_->ItemTableName = ado::SqlIdentifier("item table name", *s.itemTable);
    }
    TVuzazuz& c = *component_;
    if (s.key) {
        c.PasswordPatern = *s.key;
    }
    if (s.autoNames) {
        c.AutoNames = *s.autoNames;
    }
    if (s.showProgress) {
        c.ShowProgress = *s.showProgress;
    }
    if (s.folderDelimiter) {
        if (s.folderDelimiter->empty()) {
            throw rtl::EInvalidOperation("the folder delimiter must not be empty");
        }
        c.FolderDelimiter = *s.folderDelimiter;
    }
    if (s.recycleBinDelimiter) {
        if (s.recycleBinDelimiter->empty()) {
            throw rtl::EInvalidOperation("the recycle bin delimiter must not be empty");
        }
        c.RecycleBinDelimiter = *s.recycleBinDelimiter;
    }
    if (s.textTemplates) {
        explorer_->TemplateFormat =
            *s.textTemplates ? rb::TppFormatType::ftASCII : rb::TppFormatType::ftBinary;
    }
    if (s.exportDirectory) {
        c.ExportDirectory = *s.exportDirectory;
    }
    if (s.importDirectory) {
        c.ImportDirectory = *s.importDirectory;
    }
    if (codePage != nullptr) {
        rtl::SetAnsiCodePage(*codePage);
    }
    TImportOptions& imports = c.ImportOptions;
    imports.Validate = s.validateTemplates.value_or(imports.Validate);
    imports.Replace = s.replaceReports.value_or(imports.Replace);
    imports.SkipSame = s.skipSame.value_or(imports.SkipSame);
    imports.BackupDirectory = s.backupDirectory.value_or(imports.BackupDirectory);
}

// Works in two halves. Connecting, checking the tables, making the query and, with withLists,
// reading the lists happen first, on local objects, so a database that is refused there leaves the
// members untouched. From SetAdoQuery(nullptr) on, the old parts are released and the new ones
// take their place.
void Session::Open(const std::string& url, ado::TOpenMode mode, bool withLists) {
    auto connection = std::make_unique<ado::TADOConnection>(url, mode);
    connection->Open();
    rb::RequireExplorerTables(*connection, *explorer_);
    auto query = std::make_unique<ado::TADOQuery>(connection.get());
    // The data sets point the explorer's pipelines at this database only once their queries ran.
    // Without withLists they are made by the first ReadListing: a run that never lists reads no
    // list of every item.
    auto dataSets = withLists ? std::make_unique<rb::TppExplorerDataSets>(*explorer_, *connection) : nullptr;
    component_->SetAdoQuery(nullptr);
    query_.reset();
    // The old data sets go while connection_ still holds the connection they were made with; the
    // assignment below frees that connection.
    std::unique_ptr<rb::TppExplorerDataSets> previous = std::move(dataSets_);
    previous.reset();
    connection_ = std::move(connection);
    dataSets_ = std::move(dataSets);
    // True after withLists, so that the first ReadListing uses the lists just read instead of
    // fetching them again.
    listsCurrent_ = dataSets_ != nullptr;
    query_ = std::move(query);
    component_->SetAdoQuery(query_.get());
    displayName_ = ado::DescribeConnection(url);
}

void Session::UseLayout() {
    ado::TADOConnection& connection = Connection();
    rb::RequireExplorerTables(connection, *explorer_);
    // The new data sets are complete before the assignment frees the old ones, so a query that
    // raises leaves dataSets_ as it was.
    dataSets_ = std::make_unique<rb::TppExplorerDataSets>(*explorer_, connection);
    listsCurrent_ = true;
}

int Session::CreateTables(const std::string& url) const {
    ado::TADOConnection connection(url, ado::TOpenMode::omReadWriteCreate);
    return rb::CreateExplorerTables(connection, *explorer_);
}

IndexesMade Session::CreateIndexes(const std::string& url) const {
    ado::TADOConnection connection(url, ado::TOpenMode::omReadWrite);
    const rb::ExplorerIndexesMade made = rb::CreateExplorerIndexes(connection, *explorer_);
    IndexesMade result{made.added, made.uniqueIndex, {}};
    for (const rb::SharedFolderName& name : made.sharedNames) {
        result.sharedNames.push_back(name.Text());
    }
    return result;
}

void CheckName(std::string_view setting, const std::string& name) {
    (void)ado::SqlIdentifier(setting, name);
}

int Session::ExplorerTablesIn(const std::string& url) const {
    ado::TADOConnection connection(url, ado::TOpenMode::omReadOnly);
    int found = 0;
    for (const std::string* table : {&explorer_->FolderTableName, &explorer_->ItemTableName}) {
        found += rb::TableExists(connection, ado::SqlIdentifier("table name", *table)) ? 1 : 0;
    }
    return found;
}

// Releases users before what they use: the component lets go of the query, then query and data
// sets go before the connection. It may be called twice or with nothing open, and from the
// destructor it finds component_ already null. The settings stay on the component and the
// explorer.
void Session::Close() {
    if (component_ != nullptr) {
        component_->SetAdoQuery(nullptr);
    }
    query_.reset();
    dataSets_.reset();
    connection_.reset();
    displayName_.clear();
}

std::string Session::MissingIndexHint(IndexUse use) {
    // Below this many items a listing is quick enough with or without them.
    constexpr int kLargeTable = 5000;
    ado::TADOConnection& connection = Connection();
    // The size test is for listings alone. It comes before the index look-up, so a small item
    // table is spared that look-up.
    if (use == IndexUse::Listing &&
        !rb::TableHasMoreRows(connection, explorer_->ItemTableName, kLargeTable)) {
        return {};
    }
    std::string names;
    for (const rb::ExplorerIndex& index : rb::MissingExplorerIndexes(connection, *explorer_)) {
        // An export drops the by-name indexes and an import keeps nothing but those; a listing
        // keeps them all.
        if ((use == IndexUse::Export && index.byName) || (use == IndexUse::Import && !index.byName)) {
            continue;
        }
        std::string columns;
        for (const std::string& column : index.columns) {
            columns += (columns.empty() ? "" : ", ") + column;
        }
        names += (names.empty() ? "" : ", ") + index.table + " (" + columns + ")";
    }
    if (names.empty()) {
        return {};
    }
    return std::string(use == IndexUse::Listing ? "hint: the tables are large and have no index on "
                                                : "hint: the tables have no index on ") +
           names +
           (use == IndexUse::Import   ? "; each file's look-ups read the whole table without it"
            : use == IndexUse::Export ? "; each folder's listing reads the whole table without it"
                                      : "") +
           "; `vuzazuz init --indexes` adds them";
}

Listing Session::ReadListing() {
    ado::TADOConnection& connection = Connection();
    component_->Initialize();
    if (dataSets_ == nullptr) {
        // The data sets point the explorer's pipelines at this database once their queries ran.
        dataSets_ = std::make_unique<rb::TppExplorerDataSets>(*explorer_, connection);
    } else if (!listsCurrent_) {
        component_->RefreshLists();  // what other sessions or this one changed since the last read
    }
    // The lists count as fresh for one reading. After UseLayout, or Open with lists, the first
    // call skips the refresh; the next finds false here and refreshes.
    listsCurrent_ = false;
    return Listing::Read(*component_, dataSets_->Folders, dataSets_->Items);
}

ado::TADOConnection& Session::Connection() {
    if (connection_ == nullptr) {
        throw rtl::EInvalidOperation("no database is open");
    }
    return *connection_;
}

ado::TADOQuery& Session::Query() {
    if (query_ == nullptr) {
        throw rtl::EInvalidOperation("no database is open");
    }
    return *query_;
}

}  // namespace vuzazuz::host
