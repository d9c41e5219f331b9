/*
 * Turns the folder and item rows into plain vectors, lays the folders out as a flat list in
 * display order, and decides which operations a selection allows. Read fills both vectors and then
 * calls LayOut, which builds the indexes and has Place walk the branches. The indexes hold
 * positions in the vectors, so the rows must not be reordered afterwards. Folder and ItemsIn hand
 * out pointers into those vectors, which last no longer than the listing. Allows stands apart and
 * looks at nothing but its arguments.
 */
#include "host/Listing.h"

#include "component/Vuzazuz.h"
#include "platform/ado/DataSet.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rtl/Errors.h"
#include "transfer/ItemColumns.h"

namespace vuzazuz::host {

namespace {

// Looks only at how the value begins, so a column with just the first bytes gives the same answer
// as the whole template. Null and empty both count as no template, and any other beginning, such
// as "Object" with a capital, is Unknown.
TemplateForm FormOf(const ado::TField& field) {
    if (field.IsNull()) {
        return TemplateForm::None;
    }
    const std::string bytes = field.AsString();
    if (bytes.empty()) {
        return TemplateForm::None;
    }
    if (bytes.starts_with("TPF0")) {
        return TemplateForm::Binary;
    }
    if (bytes.starts_with("object")) {
        return TemplateForm::Text;
    }
    return TemplateForm::Unknown;
}

// Reads one row's values; a value that is no number names the table's row as well as the column.
class RowReader {
  public:
    RowReader(const char* what, int row, const std::string& name) : what_(what), row_(row), name_(name) {}

    // Puts the row in front of the conversion's own message, as in: folder row 3 ("Sales"): ...
    // Other exceptions pass through unchanged.
    [[nodiscard]] std::int32_t Integer(const ado::TField& field, const std::string& column) const {
        try {
            return IntegerColumn(field, column);
        } catch (const rtl::EConvertError& error) {
            throw rtl::EConvertError(std::string(what_) + " row " + std::to_string(row_) + " (\"" + name_ +
                                     "\"): " + error.Message());
        }
    }

  private:
    const char* what_;
    int row_;
    // Refers to the caller's string, which must stay in place while the reader is used. Read moves
    // the row into the listing only after its last Integer call.
    const std::string& name_;
};

}  // namespace

std::string ItemTypeName(std::int32_t type) {
    return type == 1 ? "Report" : "Type " + std::to_string(type);
}

const char* TemplateFormName(TemplateForm form) {
    switch (form) {
        case TemplateForm::None:
            return "none";
        case TemplateForm::Binary:
            return "binary";
        case TemplateForm::Text:
            return "text";
        case TemplateForm::Unknown:
            // Leaves the switch so that a value outside the enumeration is named "unknown" as
            // well.
            break;
    }
    return "unknown";
}

Listing Listing::Read(const TVuzazuz& c, ado::TDataSet& folders, ado::TDataSet& items) {
    Listing listing;
    // The fields are looked up once: they stay the same from row to row.
    if (!folders.Eof()) {
        const ado::TField& name = folders.FieldByName(c.FolderNameColumn);
        const ado::TField& id = folders.FieldByName(c.FolderIdColumn);
        const ado::TField& parent = folders.FieldByName(c.FolderParentIdColumn);
        for (int row = 1; !folders.Eof(); folders.Next(), ++row) {
            // The name is read first because the reader quotes it when one of the numbers fails.
            ListedFolder folder{0, name.AsString(), 0};
            const RowReader r("folder", row, folder.name);
            folder.id = r.Integer(id, c.FolderIdColumn);
            folder.parent = r.Integer(parent, c.FolderParentIdColumn);
            listing.folders_.push_back(std::move(folder));
        }
    }
    if (!items.Eof()) {
        const ado::TField& name = items.FieldByName(c.ItemNameColumn);
        const ado::TField& id = items.FieldByName(c.ItemIdColumn);
        const ado::TField& folder = items.FieldByName(c.ItemFolderIdColumn);
        const ado::TField& size = items.FieldByName(c.ItemSizeColumn);
        const ado::TField& type = items.FieldByName(c.ItemTypeColumn);
        const ado::TField& modified = items.FieldByName(c.ItemModifiedColumn);
        const ado::TField& deleted = items.FieldByName(c.ItemDeletedColumn);
        // A list of the explorer's pipeline holds the templates' first bytes only.
        const ado::TField* head = items.FindField(rb::kTemplateHeadColumn);
        // The full template column is looked up only when the list has no column of first bytes.
        const ado::TField& form = head != nullptr ? *head : items.FieldByName(c.ItemTemplateColumn);
        for (int row = 1; !items.Eof(); items.Next(), ++row) {
            ListedItem item;
            item.name = name.AsString();
            const RowReader r("item", row, item.name);
            item.id = r.Integer(id, c.ItemIdColumn);
            item.folder = r.Integer(folder, c.ItemFolderIdColumn);
            item.size = r.Integer(size, c.ItemSizeColumn);
            item.type = r.Integer(type, c.ItemTypeColumn);
            item.modified = modified.IsNull() ? rtl::Null() : modified.Value();
            item.deleted = deleted.IsNull() ? rtl::Null() : deleted.Value();
            item.form = FormOf(form);
            listing.items_.push_back(std::move(item));
        }
    }
    // Has to wait until both vectors are filled, as it records places in them.
    listing.LayOut();
    return listing;
}

// Gives null for an id without a row, which includes kRoot unless the table has a row 0. Among
// rows with the same id, it gives the first.
const ListedFolder* Listing::Folder(std::int32_t id) const {
    const auto at = folderIndex_.find(id);
    return at == folderIndex_.end() ? nullptr : &folders_[at->second];
}

void Listing::LayOut() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        itemsByFolder_[items_[i].folder].push_back(i);
        // An item of a negative folder is entered in both indexes: under its own id, where
        // UnfiledFolderIds finds it, and in the list for the whole recycle bin.
        if (items_[i].folder < 0) {
            recycled_.push_back(i);
        }
    }
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        const ListedFolder& f = folders_[i];
        // A duplicated id is one folder, as the statements see it: the first row holds.
        if (folderIndex_.emplace(f.id, i).second && f.id != kRoot) {
            children_[f.parent].push_back(f.id);
        }
    }
    // Marked beforehand, so that a row with id 0 is neither placed under another folder nor taken
    // for a detached branch below.
    placed_[kRoot] = true;
    for (const std::int32_t id : children_[kRoot]) {
        Place(id, 1, kRoot, false);
    }
    // Runs after the root's branches, so what is left is what they did not reach. If folders 4 and
    // 6 are each other's parent, 4 becomes a detached top at depth 1 with 6 under it at depth 2,
    // and the walk stops on meeting 4 again.
    for (const auto& [id, index] : folderIndex_) {
        if (!placed_.contains(id)) {
            Place(id, 1, kRoot, true);
        }
    }
}

// Adds the folder before its children, which gives tree_ its display order. The emplace both tests
// and marks the folder, so a loop ends here. Only the top of a branch is marked detached; the
// folders below it are not.
void Listing::Place(std::int32_t id, int depth, std::int32_t under, bool detached) {
    if (!placed_.emplace(id, true).second) {
        return;  // a folder that is its own ancestor is shown once
    }
    tree_.push_back({id, depth, under, detached});
    // Place can add entries to children_ while this loop runs; a std::map keeps references to its
    // other entries valid through that.
    for (const std::int32_t child : children_[id]) {
        Place(child, depth + 1, id, false);
    }
}

std::vector<const ListedItem*> Listing::ItemsIn(std::int32_t folder) const {
    std::vector<const ListedItem*> found;
    const std::vector<std::size_t>* places = &recycled_;
    // Only -1 stands for the whole bin. Another negative id, such as -5, gives just the items
    // stored under it, and an id without items gives an empty list.
    if (folder != kRecycleBin) {
        const auto at = itemsByFolder_.find(folder);
        if (at == itemsByFolder_.end()) {
            return found;
        }
        places = &at->second;
    }
    found.reserve(places->size());
    for (const std::size_t i : *places) {
        found.push_back(&items_[i]);
    }
    return found;
}

std::vector<std::int32_t> Listing::UnfiledFolderIds() const {
    std::vector<std::int32_t> ids;
    for (const auto& [folder, places] : itemsByFolder_) {  // in order, each once
        // The root needs no row of its own, so its items are never unfiled.
        if (folder != kRoot && !folderIndex_.contains(folder)) {
            ids.push_back(folder);
        }
    }
    return ids;
}

bool Allows(const Selection& s, Action action) {
    // Comes before everything else, so even actions that need no database are refused while a run
    // or editor is open.
    if (s.busy) {
        return false;
    }
    const bool shown = s.databaseOpen && s.folder.has_value();
    const bool bin = shown && *s.folder == Listing::kRecycleBin;
    const bool folder = shown && !bin;                // a folder or the top level
    // The top level is shown as a folder, but it has id 0 and cannot be renamed, deleted or cut.
    const bool realFolder = folder && *s.folder > 0;  // a folder of the table
    const bool item = s.databaseOpen && s.item.has_value();
    // Selected reports count only while the list has the focus; with the focus on the tree, the
    // same actions are judged by the folder.
    const bool reports = s.databaseOpen && s.selected > 0 && !s.onFolder;
    switch (action) {
        case Action::Refresh:
        case Action::FindInTemplates:
        case Action::ImportFile:
        case Action::ImportDirectory:
            return s.databaseOpen;
        case Action::ExportReport:
            // Goes by the selection or the current report, wherever the focus is.
            return s.databaseOpen && (s.selected > 0 || item);
        case Action::EditTemplate:
            return item;
        // The recycle bin is exported like a folder; reports go into it by Delete, or back into it
        // by an import of the files it was exported to.
        case Action::ExportFolder:
        case Action::ExportTree:
            return shown;
        case Action::ImportHere:
        case Action::NewFolder:
            return folder;
        case Action::EditExchangeFile:
            // Needs no open database.
            return true;
        case Action::Rename:
            // Reports are renamed one at a time, while Delete, Restore and Cut accept several.
            return s.onFolder ? realFolder : reports && s.selected == 1;
        case Action::Delete:
            return s.onFolder ? realFolder : reports && !bin;
        case Action::Restore:
            return reports && bin;
        case Action::Cut:
            return s.onFolder ? realFolder : reports;
        case Action::Paste:
            return folder && s.cut;
        case Action::EmptyRecycleBin:
            return s.databaseOpen && s.recycled > 0;
        case Action::Undo:
            return s.databaseOpen && s.undo;
        case Action::Redo:
            return s.databaseOpen && s.redo;
    }
    // Every action returns above; this answers a value outside the enumeration. With no default in
    // the switch, compilers can warn when a new action has no case.
    return false;
}

}  // namespace vuzazuz::host
