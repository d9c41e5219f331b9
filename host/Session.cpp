#include "host/Session.h"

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

namespace {

struct FieldNameSetting {
    const char* name;
    std::string* (*field)(rb::TppReportExplorer&);
};

// The explorer's field-name settings by the names the settings use.
const FieldNameSetting kFieldNames[] = {
    {"folder.FolderId", [](rb::TppReportExplorer& e) { return &e.FolderFieldNames.FolderId; }},
    {"folder.Name", [](rb::TppReportExplorer& e) { return &e.FolderFieldNames.Name; }},
    {"folder.ParentId", [](rb::TppReportExplorer& e) { return &e.FolderFieldNames.ParentId; }},
    {"item.Deleted", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.Deleted; }},
    {"item.FolderId", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.FolderId; }},
    {"item.ItemId", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.ItemId; }},
    {"item.ItemType", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.ItemType; }},
    {"item.Modified", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.Modified; }},
    {"item.Name", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.Name; }},
    {"item.Size", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.Size; }},
    {"item.Template", [](rb::TppReportExplorer& e) { return &e.ItemFieldNames.Template; }},
};

}  // namespace

const std::vector<std::string>& FieldNameSettings() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const FieldNameSetting& s : kFieldNames) {
            all.emplace_back(s.name);
        }
        return all;
    }();
    return names;
}

Session::Session()
    : explorer_(std::make_unique<rb::TppReportExplorer>(nullptr)),
      component_(std::make_unique<TVuzazuz>(nullptr)) {
    component_->SetReportExplorer(explorer_.get());
}

Session::Session(const Settings& settings) : Session() {
    Apply(settings);
}

Session::~Session() {
    // The component refers to the query, the query and the data sets to the connection.
    component_.reset();
    Close();
}

void Session::Apply(const Settings& s) {
    const rtl::TCodePage* codePage = s.codePage ? &rtl::TCodePage::Named(*s.codePage) : nullptr;
    for (const auto& [name, column] : s.fieldNames) {
        std::string* field = nullptr;
        for (const FieldNameSetting& setting : kFieldNames) {
            if (name == setting.name) {
                field = setting.field(*explorer_);
            }
        }
        if (field == nullptr) {
            std::string known;
            for (const std::string& n : FieldNameSettings()) {
                known += (known.empty() ? "" : ", ") + n;
            }
            throw rtl::EInvalidOperation("unknown column setting \"" + name + "\" (known: " + known + ")");
        }
        *field = ado::SqlIdentifier("column name for " + name, column);
    }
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
}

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
    std::unique_ptr<rb::TppExplorerDataSets> previous = std::move(dataSets_);
    previous.reset();
    connection_ = std::move(connection);
    dataSets_ = std::move(dataSets);
    listsCurrent_ = dataSets_ != nullptr;
    query_ = std::move(query);
    component_->SetAdoQuery(query_.get());
    displayName_ = ado::DescribeConnection(url);
}

void Session::UseLayout() {
    ado::TADOConnection& connection = Connection();
    rb::RequireExplorerTables(connection, *explorer_);
    dataSets_ = std::make_unique<rb::TppExplorerDataSets>(*explorer_, connection);
    listsCurrent_ = true;
}

int Session::CreateTables(const std::string& url) const {
    ado::TADOConnection connection(url, ado::TOpenMode::omReadWriteCreate);
    return rb::CreateExplorerTables(connection, *explorer_);
}

int Session::ExplorerTablesIn(const std::string& url) const {
    ado::TADOConnection connection(url, ado::TOpenMode::omReadOnly);
    int found = 0;
    for (const std::string* table : {&explorer_->FolderTableName, &explorer_->ItemTableName}) {
        found += rb::TableExists(connection, ado::SqlIdentifier("table name", *table)) ? 1 : 0;
    }
    return found;
}

void Session::Close() {
    if (component_ != nullptr) {
        component_->SetAdoQuery(nullptr);
    }
    query_.reset();
    dataSets_.reset();
    connection_.reset();
    displayName_.clear();
}

std::string Session::MissingIndexHint() {
    // Below this many items every statement is quick enough with or without them.
    constexpr int kLargeTable = 5000;
    ado::TADOConnection& connection = Connection();
    if (!rb::TableHasMoreRows(connection, explorer_->ItemTableName, kLargeTable)) {
        return {};
    }
    const std::vector<rb::ExplorerIndex> missing = rb::MissingExplorerIndexes(connection, *explorer_);
    if (missing.empty()) {
        return {};
    }
    std::string names;
    for (const rb::ExplorerIndex& index : missing) {
        std::string columns;
        for (const std::string& column : index.columns) {
            columns += (columns.empty() ? "" : ", ") + column;
        }
        names += (names.empty() ? "" : ", ") + index.table + " (" + columns + ")";
    }
    return "hint: the tables are large and have no index on " + names +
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
