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
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/ItemColumns.h"

namespace vuzazuz::cli {

namespace {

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
    explicit ListingView(const host::Listing& listing) : listing_(listing) {
        for (const host::TreeNode& node : listing.Tree()) {
            if (node.detached) {
                detached_.push_back(node.folder);
            } else {
                children_[node.shownUnder].push_back(node.folder);
            }
        }
    }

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
        for (const std::int32_t id : listing_.UnfiledFolderIds()) {
            out << (id < 0 ? "(recycle bin)" : "(missing folder)") << " [" << id << "]\n";
            PrintItems(out, id, 1);
        }
    }

    [[nodiscard]] std::string Json() const {
        JsonObject root;
        root.AddRaw("items", ItemsJson(host::Listing::kRoot));
        root.AddRaw("folders", ChildrenJson(host::Listing::kRoot));
        std::string unfiled = "[";
        for (const std::int32_t id : listing_.UnfiledFolderIds()) {
            for (const host::ListedItem* item : listing_.ItemsIn(id)) {
                unfiled += (unfiled.size() > 1 ? "," : "") + ItemJson(*item);
            }
        }
        root.AddRaw("unfiled", unfiled + "]");
        std::string detached = "[";
        for (const std::int32_t id : detached_) {
            detached += (detached.size() > 1 ? "," : "") + FolderJson(id);
        }
        root.AddRaw("unreachableFolders", detached + "]");
        return root.Str();
    }

  private:
    // Which row a value that does not convert came from, for the message.
    static std::string RowText(const char* kind, int row, const std::string& name) {
        return std::string(kind) + " row " + std::to_string(row) + " (\"" + name + "\"): ";
    }

    // The modified date as a user reads it; a value that is no date says so instead of failing.
    static std::optional<double> ModifiedDays(const rtl::Variant& v) {
        double days = 0;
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
        const auto days = ModifiedDays(v);
        return days ? DateTimeText(*days) : "-";
    }

    [[nodiscard]] const std::vector<std::int32_t>& Children(std::int32_t folder) const {
        static const std::vector<std::int32_t> none;
        const auto at = children_.find(folder);
        return at == children_.end() ? none : at->second;
    }

    void PrintItems(std::ostream& out, std::int32_t folderId, int depth) const {
        for (const host::ListedItem* item : listing_.ItemsIn(folderId)) {
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "- " << TerminalLine(item->name)
                << " #" << item->id << "  size " << item->size << "  type " << item->type << "  modified "
                << ModifiedText(item->modified) << "  template " << host::TemplateFormName(item->form)
                << '\n';
        }
    }

    void PrintChildren(std::ostream& out, std::int32_t parent, int depth) const {
        for (const std::int32_t id : Children(parent)) {
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ')
                << TerminalLine(listing_.Folder(id)->name) << " [" << id << "]\n";
            PrintItems(out, id, depth + 1);
            PrintChildren(out, id, depth + 1);
        }
    }

    static std::string ItemJson(const host::ListedItem& item) {
        JsonObject o;
        o.Add("id", item.id).Add("folderId", item.folder).Add("name", item.name).Add("size", item.size);
        o.Add("type", item.type);
        const auto days = ModifiedDays(item.modified);
        if (!days) {
            o.AddRaw("modified", "null");
        } else {
            o.Add("modified", *days);
            if (rtl::IsDateTimeInRange(*days)) {
                o.Add("modifiedIso", rtl::DateTimeToISO(*days));
            } else {
                o.AddRaw("modifiedIso", "null");
            }
        }
        o.Add("template", host::TemplateFormName(item.form));
        return o.Str();
    }

    [[nodiscard]] std::string ItemsJson(std::int32_t folderId) const {
        std::string out = "[";
        for (const host::ListedItem* item : listing_.ItemsIn(folderId)) {
            out += (out.size() > 1 ? "," : "") + ItemJson(*item);
        }
        return out + "]";
    }

    [[nodiscard]] std::string FolderJson(std::int32_t id) const {
        const host::ListedFolder& folder = *listing_.Folder(id);
        JsonObject o;
        o.Add("id", folder.id).Add("name", folder.name).Add("parentId", folder.parent);
        o.AddRaw("items", ItemsJson(folder.id));
        o.AddRaw("folders", ChildrenJson(folder.id));
        return o.Str();
    }

    [[nodiscard]] std::string ChildrenJson(std::int32_t parent) const {
        std::string out = "[";
        for (const std::int32_t id : Children(parent)) {
            out += (out.size() > 1 ? "," : "") + FolderJson(id);
        }
        return out + "]";
    }

    const host::Listing& listing_;
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
    std::vector<std::int32_t> detached_;
};

void RunInit(const InitOptions& o) {
    // The one command that may create a database file.
    const Session names(o.layout);  // the layout's names, checked
    const rb::TppReportExplorer& explorer = names.Explorer();
    if (o.indexes) {
        ado::TADOConnection connection(o.db.Resolve(), ado::TOpenMode::omReadWrite);
        const int added = rb::CreateExplorerIndexes(connection, explorer);
        std::cout << (added == 0
                          ? std::string("the explorer's indexes exist already; nothing changed\n")
                          : "added " + std::to_string(added) + (added == 1 ? " index\n" : " indexes\n"));
        return;
    }
    ado::TADOConnection connection(o.db.Resolve(), ado::TOpenMode::omReadWriteCreate);
    const int created = rb::CreateExplorerTables(connection, explorer);
    const std::string both = explorer.FolderTableName + " and " + explorer.ItemTableName;
    std::cout << (created == 0   ? both + " exist already; nothing changed\n"
                  : created == 2 ? "created " + both + "\n"
                                 : "created the missing one of " + both + "\n");
}

void RunList(const ListOptions& o) {
    Session session(o.layout);
    session.ConnectHinting(o.db.Resolve(), ado::TOpenMode::omReadOnly);
    const host::Listing listing = session.ReadListing();
    const ListingView view(listing);
    if (o.json) {
        std::cout << view.Json() << '\n';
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
            "where they are missing");
        init->callback([o] { RunInit(*o); });
    }
    {
        auto o = std::make_shared<ListOptions>();
        CLI::App* ls = app.add_subcommand(
            "ls",
            "Print the folder tree with each folder's items: id, name, size, type, modified, template form");
        o->db.AddTo(*ls);
        o->layout.AddTo(*ls);
        ls->add_flag("--json", o->json, "One JSON object: items at the root, the folder tree, unfiled items");
        ls->callback([o] { RunList(*o); });
    }
}

}  // namespace vuzazuz::cli
