// TExplorerStatements: the statements on the explorer's folder and item tables, the template and blob
// loads, and the management actions (rename, move, delete to the recycle bin and restore, folders
// made and deleted: ManagementStatements.cpp), run on one query object.
//
// Made with the query (not owned; the caller keeps it for the object's life) and the table and column
// names as values. Every statement starts by closing the query (ending what the previous one left
// open); a select leaves its result open with the first row current. Every name goes into a statement
// as the query's engine takes it (ado::TADOConnection::SqlName): one that is neither a plain nor a
// double-quoted identifier raises rtl::EArgumentError naming its setting before the statement runs. The
// engine's errors (ado::EDatabaseError) and those of the template conversion (rtl::EParserError) pass
// through. Same thread as the query.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

namespace vuzazuz {

class TZavaItemInfo;
struct TFolderRow;
struct TFolderRunCache;

// The table and column names the statements name, each with the setting it comes from.
struct TExplorerNames {
    std::string FolderTable;
    std::string ItemTable;
    std::string FolderIdColumn;
    std::string FolderNameColumn;
    std::string FolderParentIdColumn;
    std::string ItemDeletedColumn;
    std::string ItemFolderIdColumn;
    std::string ItemIdColumn;
    std::string ItemTypeColumn;
    std::string ItemModifiedColumn;
    std::string ItemNameColumn;
    std::string ItemSizeColumn;
    std::string ItemTemplateColumn;
};

// An integer column's value, null as 0.
[[nodiscard]] std::int32_t IntegerOrZero(const rtl::Variant& value);

// A report or a folder as the caller last saw it: a management action changes the row only while it
// is still so, so that what another user (or an import) did in between is never undone unseen.
struct TItemPlace {
    std::int32_t id = 0;
    std::int32_t folderId = 0;
    std::string name;
};
struct TFolderPlace {
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::string name;
};

// What a management action did: Done, or why it changed nothing.
enum class TManageResult {
    Done,
    Changed,       // the row is gone, or no longer as the caller saw it
    NameTaken,     // another report (or folder) of the name is in the target folder
    NoSuchFolder,  // the target folder is not there
    IntoItself,    // a folder would go into itself or into a folder below it
    NotEmpty,      // a folder that still holds reports or folders
    BadName,       // an empty name, or one longer than the column keeps
};

class TExplorerStatements {
  public:
    // What the look-ups of an id answer when there is no such row.
    static constexpr std::int32_t kNotFound = -10000;
    // What the look-ups of a folder below another answer when there is none.
    static constexpr std::int32_t kNoFolder = -1;
    // The folder id that RecycleReport gives the items it moves into the recycle bin.
    static constexpr std::int32_t kRecycleBin = -1;
    // An item is stored, looked up and replaced under the first this many characters of its name.
    static constexpr std::size_t kMaxItemName = 75;

    // run: what the folder run in progress has read (not owned), kept and used by SelectReport(itemId)
    // and SelectFolderRow; none outside a run.
    TExplorerStatements(ado::TADOQuery& query, TExplorerNames names, TFolderRunCache* run = nullptr);

    [[nodiscard]] ado::TADOQuery& Query() const { return query_; }
    [[nodiscard]] const TExplorerNames& Names() const { return names_; }

    // ---- items ----
    // True when exactly one row matches. In a folder run, the row that the query still holds,
    // unmoved, for this id is not read again.
    [[nodiscard]] bool SelectReport(std::int32_t itemId);
    [[nodiscard]] bool SelectReport(std::int32_t folderId, std::string_view itemName);
    // The item's name as stored, read alone (the select of the id would bring its template along);
    // empty unless exactly one row matches.
    [[nodiscard]] std::string SelectReportName(std::int32_t itemId);
    // The item's id, or kNotFound unless exactly one row matches.
    [[nodiscard]] std::int32_t GetReportId(std::int32_t folderId, std::string_view itemName);
    // Every item of that name in the folder, with all its columns, in the order of their ids (an
    // import replaces them all); true when there is one. The rows stay open on the query, the first
    // current.
    [[nodiscard]] bool SelectReportRows(std::int32_t folderId, std::string_view itemName);
    // The folder's items in the order of their ids; true when there is one.
    [[nodiscard]] bool SelectReports(std::int32_t folderId);
    // The same rows as SelectReports with the id and name columns only: for the runs, which list
    // a folder's reports by name and read each report's row (and template) on its own.
    [[nodiscard]] bool SelectReportNames(std::int32_t folderId);
    // The folder, id and name of every item, by folder and then by id (the rows of every folder's
    // SelectReportNames, in one pass); true when there is one.
    [[nodiscard]] bool SelectAllReportNames();
    // A new item row (without its template); with replace, a row of the name goes first, without it
    // such a row makes it false. True when one row was inserted.
    [[nodiscard]] bool InsertReport(const TZavaItemInfo& info, bool replace);
    [[nodiscard]] bool InsertReport(std::int32_t folderId, std::string_view itemName, std::string_view templ,
                                    bool replace);
    // An import's store of one report, with the outcome of the insert (with replace), the look-up of
    // the new row by folder and name and the template update in this order, in fewer statements: the
    // row goes in with its template (in the column TEMPLATE, where the update puts it) and the
    // look-up reads the id only. Answers the new item's id, or kNotFound where one of the three
    // would have failed; replaced, where given, learns how many rows of the name went.
    [[nodiscard]] std::int32_t StoreReport(const TZavaItemInfo& info, std::string_view templ,
                                           int* replaced = nullptr);
    // True when one row was changed.
    [[nodiscard]] bool UpdateReport(std::int32_t itemId, std::string_view templ);
    [[nodiscard]] bool UpdateReport(std::int32_t folderId, std::string_view itemName, std::string_view templ);
    [[nodiscard]] bool UpdateBlob(std::int32_t itemId, std::string_view columnName, std::string_view value,
                                  ado::TFieldType fieldType);
    [[nodiscard]] bool DeleteReport(std::int32_t folderId, std::string_view itemName);
    // The item into the recycle bin (folder id kRecycleBin) as deleted at that date-time, both in
    // one statement; true when one row was changed.
    [[nodiscard]] bool RecycleReport(std::int32_t itemId, double deleted);
    [[nodiscard]] bool DeleteAllReports();
    // The recycle bin's folder id (the one negative folder id of the items), or kNotFound.
    [[nodiscard]] std::int32_t SelectRecycleBinId();

    // ---- runs over many templates (search, uses) ----
    // How many templates SelectTemplates reads in one statement: few enough that a batch of large
    // templates stays small in memory, enough that a run takes few statements.
    static constexpr std::size_t kTemplateBatch = 64;
    // The id and the template of the items of these ids (1 to kTemplateBatch of them), by id; true
    // when there is one. The statement always has kTemplateBatch markers (the last id repeated), so
    // that the engine prepares it once.
    [[nodiscard]] bool SelectTemplates(std::span<const std::int32_t> itemIds);

    // ---- template and blob loads ----
    // The column's value of the item (empty when there is no such item); the template column's (named
    // "TEMPLATE", letter case aside, or as the explorer names it) in its text form.
    [[nodiscard]] std::string LoadBlob(std::int32_t itemId, std::string_view columnName);
    // The template of the item of that name, in its text form.
    [[nodiscard]] std::string LoadTemplate(std::int32_t folderId, std::string_view itemName);
    // The template column as the engine gives it.
    [[nodiscard]] std::string LoadStoredTemplate(std::int32_t itemId);
    // Appends the column's value to stream; false when there is no such item or the value is null
    // or empty (the stream is then untouched).
    [[nodiscard]] bool LoadBlob(std::int32_t itemId, std::string_view columnName, rtl::TStream& stream);

    // ---- folders ----
    [[nodiscard]] bool SelectFolder(std::int32_t folderId);
    [[nodiscard]] bool SelectFolder(std::string_view folderName, std::int32_t parentId);
    // The folder folderName under parentId as an import finds it: of folders that share the name,
    // the lowest id; kNotFound when there is none. Looks only: makes nothing and locks nothing.
    [[nodiscard]] std::int32_t FindFolder(std::string_view folderName, std::int32_t parentId);
    // The folder's row as SelectFolder(folderId) reads it; from the run's reads where it has one.
    [[nodiscard]] TFolderRow SelectFolderRow(std::int32_t folderId);
    // The lowest id of the folders below parentId, or kNoFolder.
    [[nodiscard]] std::int32_t SelectFirstFolder(std::int32_t parentId);
    [[nodiscard]] bool SelectFolders(std::int32_t parentId);
    // Every folder row, in the order of their ids (for a walk of the whole tree in memory); true when
    // there is one.
    [[nodiscard]] bool SelectAllFolders();
    // The folder's parent id (null as 0), or kNotFound.
    [[nodiscard]] std::int32_t GetParentId(std::int32_t folderId);
    // The next higher id under the same parent, or kNoFolder.
    [[nodiscard]] std::int32_t GetNextSibling(std::int32_t folderId);
    [[nodiscard]] bool InsertFolder(std::string_view folderName, std::int32_t parentId);
    // The same insert, answering the new folder's id as the insert itself gives it back (RETURNING),
    // or kNotFound unless it made exactly one row.
    [[nodiscard]] std::int32_t InsertFolderId(std::string_view folderName, std::int32_t parentId);
    // The folder folderName under parentId, made when there is none, in folderId (the id the insert
    // gave back); false when it could not be made. Making one is serialised with every other
    // connection's making of that name under that parent (until the transaction in progress ends);
    // of folders that share the name already, the lowest id is taken and notice says so, naming
    // every id.
    [[nodiscard]] bool FindOrInsertFolder(std::string_view folderName, std::int32_t parentId,
                                          std::int32_t& folderId,
                                          const std::function<void(std::string)>& notice);
    [[nodiscard]] bool DeleteAllFolders();

    // ---- management actions ----
    // Each runs in a transaction of its own (or the caller's, when one is open) and changes one row
    // with one statement, after the look-ups that decide whether it may: the names are serialised
    // as the imports serialise them (LockName), and the row changes only while it is as the place
    // says. Raises what the statements raise; anything else is the result.
    // The report under another name in its folder.
    [[nodiscard]] TManageResult RenameReport(const TItemPlace& item, std::string_view newName);
    // The report into another folder: 0 is the root, a negative id the recycle bin (where names may
    // repeat). deleted, when given, becomes its Deleted date (null: none), as a delete to the recycle
    // bin and a restore from it set it.
    [[nodiscard]] TManageResult MoveReport(const TItemPlace& item, std::int32_t toFolder,
                                           const std::optional<rtl::Variant>& deleted = std::nullopt);
    [[nodiscard]] TManageResult RenameFolder(const TFolderPlace& folder, std::string_view newName);
    // The folder, with all it holds, under another parent (0: the root; the recycle bin is none).
    [[nodiscard]] TManageResult MoveFolder(const TFolderPlace& folder, std::int32_t toParent);
    // A new, empty folder under parentId (0: the root); folderId is its id. wantedId, when not 0, is the id
    // it gets (a deleted folder made again under the id that other rows still name).
    [[nodiscard]] TManageResult NewFolder(std::string_view name, std::int32_t parentId,
                                          std::int32_t& folderId, std::int32_t wantedId = 0);
    // An empty folder removed; one that holds reports or folders stays (NotEmpty).
    [[nodiscard]] TManageResult DeleteFolder(const TFolderPlace& folder);
    // The report removed for good (an import taken back).
    [[nodiscard]] TManageResult RemoveReport(const TItemPlace& item);
    // Every report of the recycle bin (negative folder ids) removed for good; answers how many.
    [[nodiscard]] int EmptyRecycleBin();

  private:
    // The ids a batch of a folder run's reads asks for (see TFolderRunCache).
    static constexpr std::size_t kBatch = 64;
    // In a folder run: the row of the item from the batch of the run's next ids, when the id is the
    // one the run said would come next; false leaves it to the select of the id.
    [[nodiscard]] bool ReadInBatch(std::int32_t itemId);
    // The delete of the items of that name in the folder; answers how many rows it changed.
    [[nodiscard]] int DeleteReportRows(std::int32_t folderId, std::string_view itemName);
    // The ids of the folders folderName under parentId, lowest first.
    [[nodiscard]] std::vector<std::int32_t> FolderIds(std::string_view folderName, std::int32_t parentId);
    // Whether the query's current row is the item's, as the select of its id would match it.
    [[nodiscard]] bool RowIsItem(std::int32_t itemId) const;
    // Whether the column is the template's: "TEMPLATE" (letter case aside), as the loads name it, or
    // the explorer's template column.
    [[nodiscard]] bool IsTemplateColumn(std::string_view column) const;
    // The item info's scalar columns as the inserts bind them.
    void SetItemInfo(const TZavaItemInfo& info);
    // Management: whether another item than exceptId (0: any) has the name in the folder, and the same
    // of folders under parentId.
    [[nodiscard]] bool ItemNameTaken(std::int32_t folderId, std::string_view name, std::int32_t exceptId);
    [[nodiscard]] bool FolderNameTaken(std::int32_t parentId, std::string_view name, std::int32_t exceptId);
    // Whether folderId is ancestor or the folder itself, climbing from folderId to the root.
    [[nodiscard]] bool IsWithin(std::int32_t folderId, std::int32_t ancestor);
    // Each name as a statement takes it, checked.
    [[nodiscard]] std::string FolderTable() const;
    [[nodiscard]] std::string ItemTable() const;
    [[nodiscard]] std::string FolderIdColumn() const;
    [[nodiscard]] std::string FolderNameColumn() const;
    [[nodiscard]] std::string FolderParentIdColumn() const;
    [[nodiscard]] std::string ItemDeletedColumn() const;
    [[nodiscard]] std::string ItemFolderIdColumn() const;
    [[nodiscard]] std::string ItemIdColumn() const;
    [[nodiscard]] std::string ItemTypeColumn() const;
    [[nodiscard]] std::string ItemModifiedColumn() const;
    [[nodiscard]] std::string ItemNameColumn() const;
    [[nodiscard]] std::string ItemSizeColumn() const;
    [[nodiscard]] std::string ItemTemplateColumn() const;

    ado::TADOQuery& query_;
    TExplorerNames names_;
    TFolderRunCache* run_;
};

}  // namespace vuzazuz
