// Listing: the explorer database's folder tree and items as every front end shows them.
//
// A Listing is read once from the explorer's folder and item data sets (the pipelines' queries,
// from their start) through the component's column names, and then holds plain values: it owns
// no database object and can be kept after the connection closes. The tree is laid out as the
// front ends show it: the root (id 0) with its folders in the order read, each folder once even
// where the rows make a loop; folders that the root does not reach (a missing parent, or a loop
// of their own) follow as detached branches, in id order. Items of a negative folder id are in
// the recycle bin. Reading raises what the data sets raise (ado::EDatabaseError) and
// rtl::EConvertError, naming the row and column, for a value that is not a number. Any thread,
// one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Variants.h"

namespace ado {
class TDataSet;
}

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

// What a stored template is, by its first bytes (as the loads tell the forms apart).
enum class TemplateForm { None, Binary, Text, Unknown };
[[nodiscard]] const char* TemplateFormName(TemplateForm form);

// What an item's type is, in words: "Report" for the reports that exports and imports move (type 1),
// "Type N" for any other.
[[nodiscard]] std::string ItemTypeName(std::int32_t type);

struct ListedItem {
    std::int32_t id = 0;
    std::int32_t folder = 0;
    std::string name;
    std::int32_t size = 0;
    std::int32_t type = 0;
    rtl::Variant modified;  // Null where the row has no date
    rtl::Variant deleted;   // the same: when the report went into the recycle bin, if it did
    TemplateForm form = TemplateForm::None;
};

struct ListedFolder {
    std::int32_t id = 0;
    std::string name;
    std::int32_t parent = 0;  // as stored
};

// One line of the tree as shown: a folder, how deep, and the line it hangs under.
struct TreeNode {
    std::int32_t folder = 0;
    int depth = 0;            // 1 for the root's folders and for detached branches' tops
    std::int32_t shownUnder;  // 0 for the root's folders and for detached tops
    bool detached = false;    // the top of a branch that the root does not reach
};

class Listing {
  public:
    static constexpr std::int32_t kRoot = 0;
    // The folder id that stands for the whole recycle bin (every negative item folder id).
    static constexpr std::int32_t kRecycleBin = -1;

    // Reads the folder and item rows through the component's column names. The data sets are
    // read from where they stand to their end.
    static Listing Read(const TVuzazuz& component, ado::TDataSet& folders, ado::TDataSet& items);

    [[nodiscard]] const std::vector<ListedFolder>& Folders() const { return folders_; }
    [[nodiscard]] const std::vector<ListedItem>& Items() const { return items_; }
    [[nodiscard]] const ListedFolder* Folder(std::int32_t id) const;
    // The tree in display order: every folder exactly once.
    [[nodiscard]] const std::vector<TreeNode>& Tree() const { return tree_; }
    // The items stored under this folder id; kRecycleBin gives every item of a negative folder id.
    [[nodiscard]] std::vector<const ListedItem*> ItemsIn(std::int32_t folder) const;
    // Negative folder ids and ids of folders that are not there, in order, that hold items.
    [[nodiscard]] std::vector<std::int32_t> UnfiledFolderIds() const;

  private:
    void LayOut();
    void Place(std::int32_t id, int depth, std::int32_t under, bool detached);

    std::vector<ListedFolder> folders_;
    std::vector<ListedItem> items_;
    std::map<std::int32_t, std::size_t> folderIndex_;
    // The items' places in items_, in their order: by folder id as stored, and every item of a
    // negative folder id (the recycle bin's).
    std::map<std::int32_t, std::vector<std::size_t>> itemsByFolder_;
    std::vector<std::size_t> recycled_;
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
    std::vector<TreeNode> tree_;
    std::map<std::int32_t, bool> placed_;
};

// The front ends' operations, and which of them a selection allows.
enum class Action {
    Refresh,
    ExportReport,
    ExportFolder,
    ExportTree,
    ImportFile,
    ImportHere,
    ImportDirectory,
    EditTemplate,
    EditExchangeFile,
    // The explorer's own actions (ExplorerModel): on the selected reports, or on the folder when the
    // folder tree has the focus.
    Rename,
    Delete,
    Restore,
    Cut,
    Paste,
    NewFolder,
    EmptyRecycleBin,
    Undo,
    Redo,
    FindInTemplates,
};

struct Selection {
    bool databaseOpen = false;
    std::optional<std::int32_t> folder;  // kRecycleBin for the recycle bin
    std::optional<std::int32_t> item;    // the current report
    // A run or an editor window is open: it shares the component's query and settings, so no other
    // operation may start until it has ended.
    bool busy = false;
    std::size_t selected = 0;  // reports selected in the list
    bool onFolder = false;     // the folder tree has the focus: Rename, Delete and Cut act on the folder
    bool cut = false;          // something waits to be pasted
    bool undo = false;         // an action to undo, and one to redo
    bool redo = false;
    std::size_t recycled = 0;  // reports in the recycle bin
};

[[nodiscard]] bool Allows(const Selection& selection, Action action);

}  // namespace vuzazuz::host
