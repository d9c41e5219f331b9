// init and ls: create an explorer database, and list its folder tree with each folder's items.
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Session.h"
#include "apps/cli/TerminalText.h"
#include "host/Listing.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/ItemColumns.h"

namespace vuzazuz::cli {

namespace {

// indexes changes what the command does: with it RunInit adds indexes and creates no tables.
struct InitOptions {
    DatabaseOption db;
    LayoutOptions layout;
    bool indexes = false;
};

struct ListOptions {
    DatabaseOption db;
    LayoutOptions layout;
    bool json = false;
};

// The listing as text and as JSON, in the tree's order.
class ListingView {
  public:
    // Sorts the nodes of the tree once, keeping their order within each parent, so that both
    // output forms walk the same structure. Folders are filed under shownUnder, which is the place
    // in the printed tree; the stored parent is printed separately. The listing is kept by
    // reference and must outlive the view.
    explicit ListingView(const host::Listing& listing) : listing_(listing) {
        for (const host::TreeNode& node : listing.Tree()) {
            if (node.detached) {
                detached_.push_back(node.folder);
            } else {
                children_[node.shownUnder].push_back(node.folder);
            }
        }
    }

    // Goes from what the root reaches to what it does not: the root's items, its folders, the
    // detached folders with their own branches, then items without a folder row. Items come before
    // subfolders at each level.
    void PrintText(std::ostream& out) const {
        out << "(root) [0]\n";
        PrintItems(out, host::Listing::kRoot, 1);
        PrintChildren(out, host::Listing::kRoot, 1);
        for (const std::int32_t id : detached_) {
            const host::ListedFolder& folder = *listing_.Folder(id);
            out << TerminalLine(folder.name) << " [" << id << "] (parent " << folder.parent
                << " is not in the tree)\n";
            PrintItems(out, id, 1);
            PrintChildren(out, id, 1);
        }
        // These ids have items but no folder to look up, so the heading is chosen by sign alone:
        // -1 prints "(recycle bin) [-1]", while 7 prints "(missing folder) [7]".
        for (const std::int32_t id : listing_.UnfiledFolderIds()) {
            out << (id < 0 ? "(recycle bin)" : "(missing folder)") << " [" << id << "]\n";
            PrintItems(out, id, 1);
        }
    }

    // The tree as the text shows it: the root's items and folders, the branches the root does not
    // reach, the recycle bin, and the items whose folder is missing.
    [[nodiscard]] Json ToJson() const {
        // Follows the same order as PrintText. The arrays are created even when nothing goes into
        // them, so a reader finds each key in every result.
        Json root;
        root["items"] = ItemsJson(host::Listing::kRoot);
        root["folders"] = ChildrenJson(host::Listing::kRoot);
        Json detached = Json::array();
        for (const std::int32_t id : detached_) {
            detached.push_back(FolderJson(id));
        }
        root["unreachableFolders"] = std::move(detached);
        Json bin = Json::array();
        Json missing = Json::array();
        for (const std::int32_t id : listing_.UnfiledFolderIds()) {
            if (id < 0) {
                // Items of all negative ids are joined into one list; each still carries its own
                // folderId, so the id is not lost. Missing folders stay apart instead, one object
                // for each id.
                for (Json& item : ItemsJson(id)) {
                    bin.push_back(std::move(item));
                }
            } else {
                Json folder;
                folder["id"] = id;
                folder["items"] = ItemsJson(id);
                missing.push_back(std::move(folder));
            }
        }
        root["recycleBin"] = {{"items", std::move(bin)}};
        root["missingFolders"] = std::move(missing);
        return root;
    }

  private:
    // Which row a value that does not convert came from, for the message.
    static std::string RowText(const char* kind, int row, const std::string& name) {
        return std::string(kind) + " row " + std::to_string(row) + " (\"" + name + "\"): ";
    }

    // The modified date as a user reads it; a value that is no date says so instead of failing.
    static std::optional<double> ModifiedDays(const rtl::Variant& v) {
        double days = 0;
        // Three outcomes are kept apart: no value for null or empty, a NaN for a value that does
        // not convert, and otherwise the days. One bad date therefore does not stop the whole
        // listing.
        if (v.IsNull() || v.IsEmpty()) {
            return std::nullopt;
        }
        try {
            days = v.AsDouble();
        } catch (const rtl::Exception&) {
            days = std::numeric_limits<double>::quiet_NaN();
        }
        return days;
    }
    static std::string ModifiedText(const rtl::Variant& v) {
        // Only a missing value becomes "-"; a NaN goes on to DateTimeText like any other number.
        const auto days = ModifiedDays(v);
        return days ? DateTimeText(*days) : "-";
    }

    [[nodiscard]] const std::vector<std::int32_t>& Children(std::int32_t folder) const {
        // Folders without children have no entry in the map. The shared empty vector gives them
        // something that outlives the call, since the result is a reference, and find avoids
        // adding entries, which a const method could not do.
        static const std::vector<std::int32_t> none;
        const auto at = children_.find(folder);
        return at == children_.end() ? none : at->second;
    }

    void PrintItems(std::ostream& out, std::int32_t folderId, int depth) const {
        // One write a line: a listing may have many.
        std::string line;
        for (const host::ListedItem* item : listing_.ItemsIn(folderId)) {
            // Two spaces a level: items of the root are printed at depth 1, so their dash stands
            // in the third column. assign clears the previous item's text while the string can
            // reuse its memory.
            line.assign(static_cast<std::size_t>(depth) * 2, ' ');
            line += "- " + TerminalLine(item->name) + " #" + std::to_string(item->id) + "  size " +
                    std::to_string(item->size) + "  type " + std::to_string(item->type) + "  modified " +
                    ModifiedText(item->modified) + "  template " + host::TemplateFormName(item->form) + '\n';
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    }

    // Prints each folder, then its items and subfolders one level deeper: a folder at depth 1 is
    // indented by 2 and its content by 4. The recursion relies on the shownUnder links forming no
    // loop.
    void PrintChildren(std::ostream& out, std::int32_t parent, int depth) const {
        for (const std::int32_t id : Children(parent)) {
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ')
                << TerminalLine(listing_.Folder(id)->name) << " [" << id << "]\n";
            PrintItems(out, id, depth + 1);
            PrintChildren(out, id, depth + 1);
        }
    }

    static Json ItemJson(const host::ListedItem& item) {
        Json o;
        o["id"] = item.id;
        o["folderId"] = item.folder;
        PutText(o, "name", item.name);
        o["size"] = item.size;
        o["type"] = item.type;
        const auto days = ModifiedDays(item.modified);
        o["modified"] = days ? Json(*days) : Json(nullptr);
        o["modifiedIso"] =
            days && rtl::IsDateTimeInRange(*days) ? Json(rtl::DateTimeToISO(*days)) : Json(nullptr);
        o["template"] = host::TemplateFormName(item.form);
        return o;
    }

    // Starts from an empty array, so a folder without items gives [] and not null.
    [[nodiscard]] Json ItemsJson(std::int32_t folderId) const {
        Json out = Json::array();
        for (const host::ListedItem* item : listing_.ItemsIn(folderId)) {
            out.push_back(ItemJson(*item));
        }
        return out;
    }

    [[nodiscard]] Json FolderJson(std::int32_t id) const {
        const host::ListedFolder& folder = *listing_.Folder(id);
        Json o;
        o["id"] = folder.id;
        PutText(o, "name", folder.name);
        o["parentId"] = folder.parent;
        o["items"] = ItemsJson(folder.id);
        o["folders"] = ChildrenJson(folder.id);
        return o;
    }

    [[nodiscard]] Json ChildrenJson(std::int32_t parent) const {
        Json out = Json::array();
        for (const std::int32_t id : Children(parent)) {
            out.push_back(FolderJson(id));
        }
        return out;
    }

    // Not owned: RunList declares the listing before the view, so the view goes first.
    const host::Listing& listing_;
    // Parent id to the ids shown under it, in tree order; filled only by the constructor.
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
    std::vector<std::int32_t> detached_;
};

void RunInit(const InitOptions& o) {
    // The one command that may create a database file.
    const Session names(o.layout);  // the layout's names, checked
    const rb::TppReportExplorer& explorer = names.Explorer();
    const std::string url = o.db.Resolve();
    if (o.indexes) {
        host::IndexesMade made;
        OnDatabase(url,
                   [&] { UsingPassword(url, [&](const std::string& u) { made = names.CreateIndexes(u); }); });
        const int added = made.added;
        Note(added == 0
                 ? std::string("the explorer's indexes exist already; nothing changed")
                 : "added " + std::to_string(added) + (added == 1 ? " index" : " indexes") +
                       (made.uniqueIndex.empty()
                            ? std::string()
                            : " (" + made.uniqueIndex + " keeps folder names unique under their parent)"));
        if (!made.sharedNames.empty()) {
            // Not a failure: the other indexes are there, and the rows are the user's to sort out.
            std::string shared;
            for (const std::string& name : made.sharedNames) {
                shared += (shared.empty() ? "" : ", ") + name;
            }
            Note("no unique index of folder names was added: in " + explorer.FolderTableName +
                 ", folders share a name under one parent: " + shared +
                 "; rename or merge them, then run `vuzazuz init --indexes` again");
        }
        return;
    }
    int created = 0;
    OnDatabase(url,
               [&] { UsingPassword(url, [&](const std::string& u) { created = names.CreateTables(u); }); });
    const std::string both = explorer.FolderTableName + " and " + explorer.ItemTableName;
    Note(created == 0   ? both + " exist already; nothing changed"
         : created == 2 ? "created " + both
                        : "created the missing one of " + both);
}

void RunList(const ListOptions& o) {
    Session session(o.layout);
    session.ConnectHinting(o.db.Resolve(), host::OpenMode::omReadOnly);
    const host::Listing listing = session.ReadListing();
    const ListingView view(listing);
    if (o.json) {
        std::cout << JsonLine(view.ToJson());
    } else {
        view.PrintText(std::cout);
    }
}

}  // namespace

void AddDatabaseCommands(CLI::App& app) {
    {
        auto o = std::make_shared<InitOptions>();
        CLI::App* init = app.add_subcommand("init",
                                            "Create the explorer database and its tables (RBFOLDER and "
                                            "RBITEM, with the default column names, "
                                            "unless --folder-table, --item-table or --field name them "
                                            "otherwise), unless they exist. The only "
                                            "command that creates a database file");
        o->db.AddTo(*init);
        o->layout.AddTo(*init);
        init->add_flag(
            "--indexes", o->indexes,
            "Add the indexes that the statements look rows up by (items by folder, and by folder "
            "and name; folders by parent, and by parent and name) to an existing explorer database "
            "where they are missing; the folders' one by parent and name is unique (no two folders of "
            "one name under one parent, whichever program makes them) unless folders share a name "
            "already, which it names");
        AddQuietFlag(*init, "no line saying what was created or added");
        init->footer(HelpFooter({"VUZAZUZ_DB"}, "vuzazuz init --db reports.db"));
        init->callback([o] { RunInit(*o); });
    }
    {
        auto o = std::make_shared<ListOptions>();
        CLI::App* ls = app.add_subcommand(
            "ls",
            "Print the folder tree with each folder's items: id, name, size, type, modified, template form");
        o->db.AddTo(*ls);
        o->layout.AddTo(*ls);
        ls->add_flag("--json", o->json,
                     "Print one JSON object instead: the root's items and folders (each with its items and "
                     "folders), unreachableFolders, recycleBin and missingFolders; a name that is not "
                     "UTF-8 also as base64 bytes (nameBytes)");
        ls->footer(HelpFooter({"VUZAZUZ_DB"}, "vuzazuz ls --db reports.db --json"));
        ls->callback([o] { RunList(*o); });
    }
}

}  // namespace vuzazuz::cli
