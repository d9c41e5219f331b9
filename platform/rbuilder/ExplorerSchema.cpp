/*
 * Creates the explorer's folder and item tables and their lookup indexes, and checks that a
 * database has the tables and columns the settings name. Settings hold names as statements write
 * them, quotes included: SqlName turns them into statement text, while ExactName gives the
 * spelling compared with the driver's catalog. Both creating functions go through
 * MissingExplorerIndexes, which compares the wanted index list with the catalog, so an index that
 * already serves is not made twice. CreateExplorerIndexes first runs RequireExplorerTables, then
 * handles the unique folder index before the plain ones, because the unique one can take the place
 * of a plain one. Failures surface as exceptions, before the transaction's Commit.
 */
#include "platform/rbuilder/ExplorerSchema.h"

#include <algorithm>
#include <map>
#include <span>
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
    // The suffix has to go inside the quotes to leave one valid identifier: "My Items" with
    // _FOLDER becomes "My Items_FOLDER", while plain RBITEM becomes RBITEM_FOLDER.
    if (ado::IsQuotedIdentifier(table)) {
        return "\"" + std::string(ado::UnquotedIdentifier(table)) + suffix + "\"";
    }
    return table + suffix;
}

// A table of that name but in other letters' case, which a quoted name would reach (where the
// engine tells them apart); empty when there is none.
std::string OtherCase(ado::TADOConnection& connection, const std::string& table) {
    // An exact match is skipped, not reported, so the answer means something only once the caller
    // knows that the table itself was not found. The first differing spelling in catalog order
    // wins.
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
    // An empty list of tables means no restriction, so a caller that wants no indexes must not
    // call this at all. The missing indexes are worked out once, before the first is created.
    int created = 0;
    for (const ExplorerIndex& index : MissingExplorerIndexes(connection, explorer)) {
        // Compares the setting's text as it stands, without folding or unquoting. That works
        // because both sides are copies of the explorer's own table names.
        if (!only.empty() && std::find(only.begin(), only.end(), index.table) == only.end()) {
            continue;
        }
        std::vector<std::string> columns;
        for (const std::string& column : index.columns) {
            columns.push_back(connection.SqlName("index column", column));
        }
        // The index name is checked as an identifier like the others, so what IndexName builds
        // must remain one. The last argument asks for a plain index; CreateExplorerIndexes passes
        // true there for its unique one.
        connection.Execute(connection.Driver().CreateIndexStatement(
            connection.SqlName("index name", index.name), connection.SqlName("table name", index.table),
            columns, false));
        ++created;
    }
    return created;
}

// Pairs the spelling for statements with the spelling for the catalog. The setting's label goes to
// SqlName with the name, so each caller passes a label that tells which setting is meant.
ado::TColumnSpec Column(ado::TADOConnection& connection, const char* setting, const std::string& name,
                        ado::TColumnKind kind) {
    return {connection.SqlName(setting, name), connection.ExactName(name), kind};
}

}  // namespace

bool TableExists(ado::TADOConnection& connection, const std::string& table) {
    (void)ado::SqlIdentifier("table name", table);
    // ExactName gives the spelling the engine would look for and SameName applies the engine's
    // rule for letter case. A plain string comparison could miss a table that statements do reach,
    // or accept one that they do not.
    const std::string exact = connection.ExactName(table);
    const std::vector<std::string> tables = connection.Driver().Tables();
    return std::any_of(tables.begin(), tables.end(),
                       [&](const std::string& name) { return connection.SameName(name, exact); });
}

int CreateExplorerTables(ado::TADOConnection& connection) {
    // The temporary explorer supplies the default table and field names. It lives until the call
    // returns, so the reference passed on stays valid throughout.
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

    // Covers both tables and their indexes, so a failure halfway never reaches Commit with only
    // one table made. The specs above are built first, which means a bad name raises before the
    // transaction starts.
    ado::TTransactionGuard transaction(connection);
    std::vector<std::string> made;
    // One table may take several statements, run in the order the driver gives them. The setting's
    // text is recorded, not the catalog spelling, because CreateIndexes matches it against
    // ExplorerIndex::table.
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
    // This test is needed: CreateIndexes reads an empty list as every table, so without it a call
    // that made nothing would add indexes to tables that were there before.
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
    return {{IndexName(items, "_FOLDER"), items, {i.FolderId, i.ItemId}, false},
            {IndexName(items, "_FOLDER_NAME"), items, {i.FolderId, i.Name}, true},
            {IndexName(folders, "_PARENT"), folders, {f.ParentId, f.FolderId}, false},
            {IndexName(folders, "_PARENT_NAME"), folders, {f.ParentId, f.Name}, true}};
}

namespace {

// Whether one of the indexes starts with these columns (settings' identifiers), in this order, letter
// case aside.
bool StartsAnIndex(const std::vector<ado::TCatalogIndex>& indexes, const std::vector<std::string>& columns) {
    for (const ado::TCatalogIndex& index : indexes) {
        // The size test also guards the indexing below. An index on (FolderId, ItemId, Name)
        // serves the wanted (FolderId, ItemId), but one on (ItemId, FolderId) does not, since the
        // order counts. Uniqueness is not looked at, so a unique index serves as well as a plain
        // one.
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
    // The driver's catalog is asked by exact name, so the setting cannot be passed as it stands.
    // The check above makes a name that is no identifier raise before the catalog is read.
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
    // A key of two columns says nothing about either column alone: the pairs (1, 1) and (1, 2) are
    // distinct while the first column repeats. Hence the demand for exactly one key column, here
    // and for the unique indexes below.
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
    // The loop variable is a non-const reference into the returned list, which lives as long as
    // the loop, so an entry can be moved out. The move comes last, after the table and columns
    // have been read.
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

std::string SharedFolderName::Text() const {
    std::string text = "\"" + name + "\" in folder " + std::to_string(parentId) + " (ids ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Picks the separator by position: the ids 4, 7 and 9 take "", ", " and " and ", giving
        // "(ids 4, 7 and 9)". A single id gets no separator.
        text += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + std::to_string(ids[i]);
    }
    return text + ")";
}

std::vector<SharedFolderName> SharedFolderNames(ado::TADOConnection& connection,
                                                const TppReportExplorer& explorer) {
    const TppFolderFieldNames& f = explorer.FolderFieldNames;
    const std::string table = connection.SqlName("folder table name", explorer.FolderTableName);
    const std::string id = connection.SqlName("folder field FolderId", f.FolderId);
    const std::string name = connection.SqlName("folder field Name", f.Name);
    const std::string parent = connection.SqlName("folder field ParentId", f.ParentId);
    ado::TADOQuery query(&connection);
    // Compared as the table's columns compare (their collation), as a unique index would; and where
    // the engine's unique index takes keys alike but for a NULL as one, so are they here.
    const bool nullsDiffer = connection.Driver().UniqueKeysWithNullsDiffer();
    // With "=" a NULL matches nothing, so rows with a NULL in either column drop out of the join.
    // IS NOT DISTINCT FROM lets NULL match NULL, for engines whose unique index would refuse such
    // a pair; rows where both columns are NULL are then excluded separately.
    const auto same = [&](const std::string& column) {
        return "d." + column + (nullsDiffer ? " = f." : " IS NOT DISTINCT FROM f.") + column;
    };
    // The inner query finds each (parent, name) pair held by more than one row, and the join
    // brings back the rows themselves for their ids. The loop below depends on the ORDER BY: it
    // places the rows of one pair next to each other, with ids rising.
    query.SQL().Add("SELECT f." + parent + ", f." + name + ", f." + id + " FROM " + table +
                    " f JOIN (SELECT " + parent + ", " + name + " FROM " + table + " GROUP BY " + parent +
                    ", " + name + " HAVING COUNT(*) > 1) d ON " + same(parent) + " AND " + same(name) +
                    (nullsDiffer ? "" : " AND (f." + parent + " IS NOT NULL OR f." + name + " IS NOT NULL)") +
                    " ORDER BY f." + parent + ", f." + name + ", f." + id);
    query.Open();
    std::vector<SharedFolderName> shared;
    for (; !query.Eof(); query.Next()) {
        const rtl::Variant folder = query.Fields(2).Value();
        // A folder without a parent is in the root, as the explorer reads it.
        const rtl::Variant parentValue = query.Fields(0).Value();
        const std::int32_t parentId = parentValue.IsNull() ? 0 : parentValue.AsInteger();
        const std::string folderName = query.Fields(1).AsString();
        // Only the last entry is compared, which is enough because the rows arrive sorted. Rows
        // (0, Sales, 4), (0, Sales, 9), (2, Old, 5), (2, Old, 6) give two entries, with ids {4, 9}
        // and {5, 6}.
        if (shared.empty() || shared.back().parentId != parentId || shared.back().name != folderName) {
            shared.push_back({parentId, folderName, {}});
        }
        shared.back().ids.push_back(folder.IsNull() ? 0 : folder.AsInteger());
    }
    return shared;
}

ExplorerIndexesMade CreateExplorerIndexes(ado::TADOConnection& connection,
                                          const TppReportExplorer& explorer) {
    // Run before the transaction opens, so a missing table or column raises the message that names
    // the setting or the remedy, not the engine's complaint about an index statement.
    RequireExplorerTables(connection, explorer);
    ado::TTransactionGuard transaction(connection);
    ExplorerIndexesMade made;
    const std::string& folders = explorer.FolderTableName;
    const std::string_view parent = ado::UnquotedIdentifier(explorer.FolderFieldNames.ParentId);
    const std::string_view name = ado::UnquotedIdentifier(explorer.FolderFieldNames.Name);
    const auto keyHas = [](std::span<const std::string> keys, std::string_view column) {
        return std::any_of(keys.begin(), keys.end(),
                           [column](const std::string& key) { return rtl::SameText(key, column); });
    };
    bool unique = false;  // in either order of the two columns
    for (const ado::TCatalogIndex& index : Indexes(connection, folders)) {
        // Only key columns decide what a unique index forbids: with three names in Columns and
        // KeyColumns at 2, the first two are weighed. The min keeps the count within the span, as
        // first() requires.
        const auto keys = std::span(index.Columns).first(std::min(index.KeyColumns, index.Columns.size()));
        unique = unique || (index.Unique && keys.size() == 2 && keyHas(keys, parent) && keyHas(keys, name));
    }
    // The search reads the folder table, so it is skipped when a unique index already rules shared
    // names out.
    if (!unique) {
        made.sharedNames = SharedFolderNames(connection, explorer);
    }
    // Testing unique again matters, since sharedNames is also empty when no search was made. Where
    // names are shared, the unique index is not attempted, and the caller gets the list in its
    // place.
    if (!unique && made.sharedNames.empty()) {
        made.uniqueIndex = IndexName(folders, "_NAME_KEY");
        const std::vector<std::string> columns{
            connection.SqlName("index column", explorer.FolderFieldNames.ParentId),
            connection.SqlName("index column", explorer.FolderFieldNames.Name)};
        connection.Execute(connection.Driver().CreateIndexStatement(
            connection.SqlName("index name", made.uniqueIndex), connection.SqlName("table name", folders),
            columns, true));
        ++made.added;
    }
    // Must follow the unique index: the catalog is read afresh here, and an index on (ParentId,
    // Name) then counts as the plain _PARENT_NAME one. With no indexes and no shared names at the
    // start, added ends at 4: the unique one and three plain ones.
    made.added += CreateIndexes(connection, explorer);
    transaction.Commit();
    return made;
}

bool TableHasMoreRows(ado::TADOConnection& connection, const std::string& table, int rows) {
    ado::TADOQuery query(&connection);
    // The limit inside the count stops the engine from counting a large table to its end. For rows
    // = 100 at most 101 are counted: 101 answers true, 100 false. The sum is an int, so rows must
    // be below the largest int.
    query.SQL().Add("SELECT COUNT(*) FROM (" +
                    connection.Driver().LimitRows(
                        "SELECT 1 AS one FROM " + connection.SqlName("table name", table), rows + 1) +
                    ") head");
    query.Open();
    return !query.Eof() && query.Fields(0).Value().AsInt64() > rows;
}

namespace {

// A column name as the look-alike test compares it: lower case, without '_' and blanks.
std::string Squeezed(std::string_view name) {
    // Lets differing styles meet: "Folder_ID", "folder id" and "FolderId" all become "folderid",
    // the form LookAlikes tests for.
    std::string out;
    for (const char c : rtl::LowerCase(name)) {
        if (c != '_' && c != ' ') {
            out += c;
        }
    }
    return out;
}

// A table of the database that is none of the explorer's tables as set but has the columns of one
// (a folder id and a parent id; an item id and a template or a folder id), whatever it is named.
struct LookAlike {
    std::string table;
    bool folders;
};

std::vector<LookAlike> LookAlikes(ado::TADOConnection& connection, const std::vector<std::string>& tables,
                                  const std::vector<std::string>& passOver) {
    std::vector<LookAlike> found;
    for (const std::string& table : tables) {
        if (std::any_of(passOver.begin(), passOver.end(),
                        [&](const std::string& name) { return rtl::SameText(name, table); })) {
            continue;
        }
        bool folderId = false;
        bool parentId = false;
        bool itemId = false;
        bool templ = false;
        for (const ado::TCatalogColumn& column : connection.Driver().Columns(table)) {
            const std::string name = Squeezed(column.Name);
            folderId = folderId || name == "folderid";
            parentId = parentId || name == "parentid";
            itemId = itemId || name == "itemid";
            templ = templ || name == "template";
        }
        // The item test comes first because an item table normally carries a folder id too; a
        // table with item, folder and parent ids is taken as an item table. An item id alone, or a
        // folder id without a parent id, is too little to report.
        if (itemId && (templ || folderId)) {
            found.push_back({table, false});
        } else if (folderId && parentId) {
            found.push_back({table, true});
        }
    }
    return found;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Joins as a sentence would: "A", "A and B", "A, B and C"; an empty list gives empty text.
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// Raises naming the setting whose column the table lacks, with the columns it has.
void RequireColumns(ado::TADOConnection& connection, const TppReportExplorer& explorer, bool folders) {
    const std::string& table = folders ? explorer.FolderTableName : explorer.ItemTableName;
    const std::vector<ado::TCatalogColumn> columns = connection.Driver().Columns(connection.ExactName(table));
    if (columns.empty()) {
        return;  // a view or a table the catalog does not describe: the statements will tell
    }
    // The settings of both tables come in one list, so those of the other table are passed over.
    // The first column not found raises, so several wrong settings are reported one run at a time.
    for (const TppFieldSetting& setting : FieldSettings()) {
        if (setting.Folder != folders) {
            continue;
        }
        const std::string& column = setting.Of(explorer.FolderFieldNames, explorer.ItemFieldNames);
        const std::string exact = connection.ExactName(column);
        if (std::any_of(columns.begin(), columns.end(),
                        [&](const ado::TCatalogColumn& c) { return connection.SameName(c.Name, exact); })) {
            continue;
        }
        std::vector<std::string> names;
        for (const ado::TCatalogColumn& c : columns) {
            names.push_back(c.Name);
        }
        throw ado::EDatabaseError("the table " + table + " has no column " + column + " (the setting " +
                                  setting.Name + "); its columns are " + Listed(names) +
                                  ": give the one to use with --field " + setting.Name + "=COLUMN");
    }
}

}  // namespace

void RequireExplorerTables(ado::TADOConnection& connection, const TppReportExplorer& explorer) {
    // Read once and used for both the existence tests and the search for look-alikes.
    const std::vector<std::string> tables = connection.Driver().Tables();
    const auto exists = [&](const std::string& table) {
        (void)ado::SqlIdentifier("table name", table);
        const std::string exact = connection.ExactName(table);
        return std::any_of(tables.begin(), tables.end(),
                           [&](const std::string& name) { return connection.SameName(name, exact); });
    };
    std::vector<std::string> missing;
    // Tables the message names already, or that are the explorer's: no look-alikes.
    std::vector<std::string> named;
    std::string hints;
    for (const std::string* table : {&explorer.FolderTableName, &explorer.ItemTableName}) {
        // Added whether or not the table exists: when only one is missing, the one that is there
        // must not be offered as a look-alike for it.
        named.push_back(connection.ExactName(*table));
        if (exists(*table)) {
            continue;
        }
        missing.push_back(*table);
        if (const std::string other = OtherCase(connection, *table); !other.empty()) {
            hints += " (there is a table \"" + other + "\": to use it, give its name in double quotes)";
            named.push_back(other);
        }
    }
    // The advice depends on what was found: look-alike tables lead to the options that name them,
    // a table in other letter case has its own hint already, and only when there is neither is
    // `vuzazuz init` suggested.
    if (!missing.empty()) {
        const bool both = missing.size() == 2;
        std::string message = "not an explorer database: it has no table " + missing[0] +
                              (both ? " and no table " + missing[1] : std::string()) + hints;
        std::vector<std::string> others;
        for (const LookAlike& other : LookAlikes(connection, tables, named)) {
            others.push_back(other.table + " (" + (other.folders ? "--folder-table" : "--item-table") + ")");
        }
        if (!others.empty()) {
            // Making the default tables here would put empty ones beside the user's own.
            message += "; it has " +
                       std::string(others.size() == 1 ? "a table that looks" : "tables that look") +
                       " like the explorer's: " + Listed(others) +
                       " (name them with these options, and their columns with --field)";
        } else if (hints.empty()) {
            message += "; `vuzazuz init` creates " + std::string(both ? "them" : "it");
        }
        throw ado::EDatabaseError(message);
    }
    // Reached only when both tables exist. The folder table goes first, so its missing column is
    // the one reported when both tables lack one.
    RequireColumns(connection, explorer, true);
    RequireColumns(connection, explorer, false);
}

}  // namespace rb
