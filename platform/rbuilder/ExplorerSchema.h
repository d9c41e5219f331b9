// The explorer database's two tables, RBFOLDER and RBITEM, created where they do not exist yet.
//
// Columns carry the explorer's default field names (folder: FolderId, Name, ParentId; item:
// ItemId, FolderId, Name, Size, ItemType, Modified, Deleted, Template). Ids are assigned by the
// database; Modified and Deleted are double precision days since 30 December 1899; Template is a
// blob (bytea on PostgreSQL). Existing tables are left as they are, whatever their columns.
// Runs in one transaction on the caller's connection; raises ado::EDatabaseError. One thread.
#pragma once

#include "platform/ado/ADOConnection.h"
#include "platform/rtl/Export.h"

namespace rb {

// Answers how many of the two tables it created (0 when both were there).
VUZAZUZ_API int CreateExplorerTables(ado::TADOConnection& connection);

// True when the connection's database has a table of that name (letter case aside).
[[nodiscard]] VUZAZUZ_API bool TableExists(ado::TADOConnection& connection, const std::string& table);

}  // namespace rb
