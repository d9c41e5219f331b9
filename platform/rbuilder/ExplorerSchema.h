// The explorer database's two tables: made where they do not exist yet, and looked for.
//
// The tables and their columns carry the explorer's names (by default RBFOLDER: FolderId, Name,
// ParentId; RBITEM: ItemId, FolderId, Name, Size, ItemType, Modified, Deleted, Template). Ids are
// assigned by the database; each column has the type that the engine's driver gives its kind (a key,
// an integer, a name, a date-time kept as the days since 30 December 1899, a blob). Existing tables
// are left as they are, whatever their columns. A table is looked for as the statements will name
// it: as the engine folds or ignores a plain name's letter case, and exactly for a quoted one.
// Raises ado::EDatabaseError, and rtl::EArgumentError for a table or column name that is no
// identifier (see ado::SqlIdentifier). One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/rtl/Export.h"

namespace rb {

class TppReportExplorer;

// Creates the explorer's tables that are missing, in one transaction on the caller's connection;
// answers how many it created (0 when both were there). Without an explorer: the default names.
VUZAZUZ_API int CreateExplorerTables(ado::TADOConnection& connection);
VUZAZUZ_API int CreateExplorerTables(ado::TADOConnection& connection, const TppReportExplorer& explorer);

// True when the connection's database has a table (or view) that the name denotes.
[[nodiscard]] VUZAZUZ_API bool TableExists(ado::TADOConnection& connection, const std::string& table);

// An index that the explorer's statements look rows up by: a folder's items in id order, an item by
// folder and name (the replace of an import), a folder's children in id order, a folder by parent
// and name (the folder lookups of an import). Names as the statements give them.
struct ExplorerIndex {
    std::string name;  // the name `init` gives it
    std::string table;
    std::vector<std::string> columns;
    // Import looks rows up by their names (a folder's item or subfolder of a name); export lists a
    // folder's items and subfolders.
    bool byName = false;
};

// The four, for the explorer's names.
[[nodiscard]] VUZAZUZ_API std::vector<ExplorerIndex> ExplorerIndexes(const TppReportExplorer& explorer);

// True when the table has an index whose first columns are these, in this order (letter case
// aside).
[[nodiscard]] VUZAZUZ_API bool HasIndex(ado::TADOConnection& connection, const std::string& table,
                                        const std::vector<std::string>& columns);

// True when no two rows of the table share a value of the column: it is the table's one key
// column, or has a unique index of its own (without a condition). Letter case aside.
[[nodiscard]] VUZAZUZ_API bool HasUniqueColumn(ado::TADOConnection& connection, const std::string& table,
                                               const std::string& column);

// The explorer's indexes that the database lacks.
[[nodiscard]] VUZAZUZ_API std::vector<ExplorerIndex> MissingExplorerIndexes(
    ado::TADOConnection& connection, const TppReportExplorer& explorer);

// Folders that share one name under one parent.
struct VUZAZUZ_API SharedFolderName {
    std::int32_t parentId = 0;
    std::string name;
    std::vector<std::int32_t> ids;  // lowest first
    // As messages name them: "\"Sales\" in folder 0 (ids 4 and 9)".
    [[nodiscard]] std::string Text() const;
};

// What CreateExplorerIndexes did.
struct ExplorerIndexesMade {
    int added = 0;  // indexes made, the unique one included
    // The name of the folder table's unique (parent, name) index where it was made now: from then on
    // no two folders of one name under one parent, whichever program makes them.
    std::string uniqueIndex;
    // Where the table has no such index and cannot have one: the names that its rows share, in order
    // of parent and name.
    std::vector<SharedFolderName> sharedNames;
};

// The folder table's rows that share a name under one parent (rows without a name or a parent
// aside, which a unique index lets be).
[[nodiscard]] VUZAZUZ_API std::vector<SharedFolderName> SharedFolderNames(ado::TADOConnection& connection,
                                                                          const TppReportExplorer& explorer);

// Creates the explorer's indexes that the database lacks, in one transaction: the folder table's
// unique (parent, name) index where its rows allow it (named after the table, _NAME_KEY), then
// those of ExplorerIndexes (a unique index serving as the folder table's parent-and-name one).
VUZAZUZ_API ExplorerIndexesMade CreateExplorerIndexes(ado::TADOConnection& connection,
                                                      const TppReportExplorer& explorer);

// Whether the table holds more than this many rows (reading at most that many and one).
[[nodiscard]] VUZAZUZ_API bool TableHasMoreRows(ado::TADOConnection& connection, const std::string& table,
                                                int rows);

// Raises ado::EDatabaseError naming the explorer's tables that the database lacks, with the way to
// make them ("`vuzazuz init` creates them").
VUZAZUZ_API void RequireExplorerTables(ado::TADOConnection& connection, const TppReportExplorer& explorer);

}  // namespace rb
