#include "platform/rbuilder/ExplorerSchema.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/ado/ADOQuery.h"
#include "platform/ado/Driver.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/SysUtils.h"

namespace rb {

namespace {

// An index named after its table, quoted as the table is.
std::string IndexName(const std::string& table, const char* suffix) {
    if (ado::IsQuotedIdentifier(table)) {
        return "\"" + std::string(ado::UnquotedIdentifier(table)) + suffix + "\"";
    }
    return table + suffix;
}

// A table of that name but in other letters' case, which a quoted name would reach (where the
// engine tells them apart); empty when there is none.
std::string OtherCase(ado::TADOConnection& connection, const std::string& table) {
    const std::string exact = connection.ExactName(table);
    for (const std::string& name : connection.Driver().Tables()) {
        if (name != exact && rtl::SameText(name, exact)) {
            return name;
        }
    }
    return {};
}

// The explorer indexes that the tables lack (of these tables only, where some are named), under the
// names ExplorerIndexes gives them.
int CreateIndexes(ado::TADOConnection& connection, const TppReportExplorer& explorer,
                  const std::vector<std::string>& only = {}) {
    int created = 0;
    for (const ExplorerIndex& index : MissingExplorerIndexes(connection, explorer)) {
        if (!only.empty() && std::find(only.begin(), only.end(), index.table) == only.end()) {
            continue;
        }
        std::vector<std::string> columns;
        for (const std::string& column : index.columns) {
            columns.push_back(connection.SqlName("index column", column));
        }
        connection.Execute(connection.Driver().CreateIndexStatement(
            connection.SqlName("index name", index.name), connection.SqlName("table name", index.table),
            columns, false));
        ++created;
    }
    return created;
}

ado::TColumnSpec Column(ado::TADOConnection& connection, const char* setting, const std::string& name,
                        ado::TColumnKind kind) {
    return {connection.SqlName(setting, name), connection.ExactName(name), kind};
}

}  // namespace

bool TableExists(ado::TADOConnection& connection, const std::string& table) {
    (void)ado::SqlIdentifier("table name", table);
    const std::string exact = connection.ExactName(table);
    const std::vector<std::string> tables = connection.Driver().Tables();
    return std::any_of(tables.begin(), tables.end(),
                       [&](const std::string& name) { return connection.SameName(name, exact); });
}

int CreateExplorerTables(ado::TADOConnection& connection) {
    return CreateExplorerTables(connection, TppReportExplorer(nullptr));
}

int CreateExplorerTables(ado::TADOConnection& connection, const TppReportExplorer& explorer) {
    using ado::TColumnKind;
    const TppFolderFieldNames& f = explorer.FolderFieldNames;
    const TppItemFieldNames& i = explorer.ItemFieldNames;
    // Every name is checked before anything is made.
    const ado::TTableSpec folders{
        connection.SqlName("folder table name", explorer.FolderTableName),
        connection.ExactName(explorer.FolderTableName),
        {Column(connection, "folder field FolderId", f.FolderId, TColumnKind::Key),
         Column(connection, "folder field Name", f.Name, TColumnKind::Name),
         Column(connection, "folder field ParentId", f.ParentId, TColumnKind::Integer)}};
    const ado::TTableSpec items{connection.SqlName("item table name", explorer.ItemTableName),
                                connection.ExactName(explorer.ItemTableName),
                                {Column(connection, "item field ItemId", i.ItemId, TColumnKind::Key),
                                 Column(connection, "item field FolderId", i.FolderId, TColumnKind::Integer),
                                 Column(connection, "item field Name", i.Name, TColumnKind::Name),
                                 Column(connection, "item field Size", i.Size, TColumnKind::Integer),
                                 Column(connection, "item field ItemType", i.ItemType, TColumnKind::Integer),
                                 Column(connection, "item field Modified", i.Modified, TColumnKind::DateTime),
                                 Column(connection, "item field Deleted", i.Deleted, TColumnKind::DateTime),
                                 Column(connection, "item field Template", i.Template, TColumnKind::Blob)}};

    ado::TTransactionGuard transaction(connection);
    std::vector<std::string> made;
    const auto make = [&](const ado::TTableSpec& table, const std::string& setting) {
        if (TableExists(connection, setting)) {
            return;
        }
        for (const std::string& statement : connection.Driver().CreateTableStatements(table)) {
            connection.Execute(statement);
        }
        made.push_back(setting);
    };
    make(folders, explorer.FolderTableName);
    make(items, explorer.ItemTableName);
    if (!made.empty()) {
        // Indexes of the tables made here; an existing table is left as it is.
        CreateIndexes(connection, explorer, made);
    }
    transaction.Commit();
    return static_cast<int>(made.size());
}

std::vector<ExplorerIndex> ExplorerIndexes(const TppReportExplorer& explorer) {
    const TppFolderFieldNames& f = explorer.FolderFieldNames;
    const TppItemFieldNames& i = explorer.ItemFieldNames;
    const std::string& folders = explorer.FolderTableName;
    const std::string& items = explorer.ItemTableName;
    // The folder index keeps a folder's items in id order: listing them needs no sort.
    return {{IndexName(items, "_FOLDER"), items, {i.FolderId, i.ItemId}},
            {IndexName(items, "_FOLDER_NAME"), items, {i.FolderId, i.Name}},
            {IndexName(folders, "_PARENT"), folders, {f.ParentId, f.FolderId}},
            {IndexName(folders, "_PARENT_NAME"), folders, {f.ParentId, f.Name}}};
}

namespace {

// Whether one of the indexes starts with these columns (settings' identifiers), in this order, letter
// case aside.
bool StartsAnIndex(const std::vector<ado::TCatalogIndex>& indexes, const std::vector<std::string>& columns) {
    for (const ado::TCatalogIndex& index : indexes) {
        bool matches = index.Columns.size() >= columns.size();
        for (std::size_t i = 0; matches && i < columns.size(); ++i) {
            matches = rtl::SameText(index.Columns[i], ado::UnquotedIdentifier(columns[i]));
        }
        if (matches) {
            return true;
        }
    }
    return false;
}

std::vector<ado::TCatalogIndex> Indexes(ado::TADOConnection& connection, const std::string& table) {
    (void)ado::SqlIdentifier("table name", table);
    return connection.Driver().Indexes(connection.ExactName(table));
}

}  // namespace

bool HasIndex(ado::TADOConnection& connection, const std::string& table,
              const std::vector<std::string>& columns) {
    return StartsAnIndex(Indexes(connection, table), columns);
}

bool HasUniqueColumn(ado::TADOConnection& connection, const std::string& table, const std::string& column) {
    (void)ado::SqlIdentifier("table name", table);
    const std::string_view wanted = ado::UnquotedIdentifier(column);
    // The key (an engine may keep an integer key without an index of its own), else a unique index
    // of this one key column.
    const std::vector<std::string> key = connection.Driver().PrimaryKey(connection.ExactName(table));
    if (key.size() == 1 && rtl::SameText(key.front(), wanted)) {
        return true;
    }
    for (const ado::TCatalogIndex& index : Indexes(connection, table)) {
        if (index.Unique && index.KeyColumns == 1 && rtl::SameText(index.Columns.front(), wanted)) {
            return true;
        }
    }
    return false;
}

std::vector<ExplorerIndex> MissingExplorerIndexes(ado::TADOConnection& connection,
                                                  const TppReportExplorer& explorer) {
    std::vector<ExplorerIndex> missing;
    // Each table's indexes read once.
    std::map<std::string, std::vector<ado::TCatalogIndex>> tables;
    for (ExplorerIndex& index : ExplorerIndexes(explorer)) {
        auto known = tables.find(index.table);
        if (known == tables.end()) {
            known = tables.emplace(index.table, Indexes(connection, index.table)).first;
        }
        if (!StartsAnIndex(known->second, index.columns)) {
            missing.push_back(std::move(index));
        }
    }
    return missing;
}

int CreateExplorerIndexes(ado::TADOConnection& connection, const TppReportExplorer& explorer) {
    RequireExplorerTables(connection, explorer);
    ado::TTransactionGuard transaction(connection);
    const int created = CreateIndexes(connection, explorer);
    transaction.Commit();
    return created;
}

bool TableHasMoreRows(ado::TADOConnection& connection, const std::string& table, int rows) {
    ado::TADOQuery query(&connection);
    query.SQL().Add("SELECT COUNT(*) FROM (" +
                    connection.Driver().LimitRows(
                        "SELECT 1 AS one FROM " + connection.SqlName("table name", table), rows + 1) +
                    ") head");
    query.Open();
    return !query.Eof() && query.Fields(0).Value().AsInt64() > rows;
}

void RequireExplorerTables(ado::TADOConnection& connection, const TppReportExplorer& explorer) {
    std::vector<std::string> missing;
    std::string hints;
    for (const std::string* table : {&explorer.FolderTableName, &explorer.ItemTableName}) {
        if (TableExists(connection, *table)) {
            continue;
        }
        missing.push_back(*table);
        if (const std::string other = OtherCase(connection, *table); !other.empty()) {
            hints += " (there is a table \"" + other + "\": to use it, give its name in double quotes)";
        }
    }
    if (missing.empty()) {
        return;
    }
    const bool both = missing.size() == 2;
    throw ado::EDatabaseError("not an explorer database: it has no table " + missing[0] +
                              (both ? " and no table " + missing[1] : std::string()) + hints +
                              "; `vuzazuz init` creates " + (both ? "them" : "it"));
}

}  // namespace rb
