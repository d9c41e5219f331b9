// init and ls: create an explorer database, and list its folder tree with each folder's items.
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Session.h"
#include "host/Listing.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

namespace {

struct InitOptions {
    DatabaseOption db;
};

struct ListOptions {
    DatabaseOption db;
    SettingsOptions settings;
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
            out << folder.name << " [" << id << "] (parent " << folder.parent << " is not in the tree)\n";
            PrintItems(out, id, 1);
            PrintChildren(out, id, 1);
        }
        for (const std::int32_t id : listing_.UnfiledFolderIds()) {
            out << (id < 0 ? "(recycle bin)" : "(missing folder)") << " [" << id << "]\n";
            PrintItems(out, id, 1);
        }
    }

    // The tree as the text shows it: the root's items and folders, the branches the root does not
    // reach, the recycle bin, and the items whose folder is missing.
    [[nodiscard]] Json ToJson() const {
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
    static std::string ModifiedText(const rtl::Variant& v) {
        return v.IsNull() || v.IsEmpty() ? "-" : rtl::DateTimeToISO(v.AsDouble());
    }

    [[nodiscard]] const std::vector<std::int32_t>& Children(std::int32_t folder) const {
        static const std::vector<std::int32_t> none;
        const auto at = children_.find(folder);
        return at == children_.end() ? none : at->second;
    }

    void PrintItems(std::ostream& out, std::int32_t folderId, int depth) const {
        for (const host::ListedItem* item : listing_.ItemsIn(folderId)) {
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "- " << item->name << " #"
                << item->id << "  size " << item->size << "  type " << item->type << "  modified "
                << ModifiedText(item->modified) << "  template " << host::TemplateFormName(item->form)
                << '\n';
        }
    }

    void PrintChildren(std::ostream& out, std::int32_t parent, int depth) const {
        for (const std::int32_t id : Children(parent)) {
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << listing_.Folder(id)->name << " ["
                << id << "]\n";
            PrintItems(out, id, depth + 1);
            PrintChildren(out, id, depth + 1);
        }
    }

    static Json ItemJson(const host::ListedItem& item) {
        Json o;
        o["id"] = item.id;
        o["folderId"] = item.folder;
        o["name"] = JsonText(item.name);
        o["size"] = item.size;
        o["type"] = item.type;
        if (item.modified.IsNull() || item.modified.IsEmpty()) {
            o["modified"] = nullptr;
            o["modifiedIso"] = nullptr;
        } else {
            o["modified"] = item.modified.AsDouble();
            o["modifiedIso"] = rtl::DateTimeToISO(item.modified.AsDouble());
        }
        o["template"] = host::TemplateFormName(item.form);
        return o;
    }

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
        o["name"] = JsonText(folder.name);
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

    const host::Listing& listing_;
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
    std::vector<std::int32_t> detached_;
};

void RunInit(const InitOptions& o) {
    ado::TADOConnection connection(o.db.Resolve());
    const int created = rb::CreateExplorerTables(connection);
    Note(created == 0   ? "RBFOLDER and RBITEM exist already; nothing changed"
         : created == 2 ? "created RBFOLDER and RBITEM"
                        : "created the missing one of RBFOLDER and RBITEM");
}

void RunList(const ListOptions& o) {
    Session session(o.settings);
    session.Connect(o.db.Resolve());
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
                                            "Create the explorer tables RBFOLDER and RBITEM with the default "
                                            "column names, unless they exist");
        o->db.AddTo(*init);
        AddQuietFlag(*init, "no line saying what was created");
        init->footer(HelpFooter({"VUZAZUZ_DB"}, "vuzazuz init --db reports.db"));
        init->callback([o] { RunInit(*o); });
    }
    {
        auto o = std::make_shared<ListOptions>();
        CLI::App* ls = app.add_subcommand(
            "ls",
            "Print the folder tree with each folder's items: id, name, size, type, modified, template form");
        o->db.AddTo(*ls);
        o->settings.AddFieldOption(*ls);
        ls->add_flag("--json", o->json,
                     "Print one JSON object instead: the root's items and folders (each with its items and "
                     "folders), unreachableFolders, recycleBin and missingFolders");
        ls->footer(HelpFooter({"VUZAZUZ_DB"}, "vuzazuz ls --db reports.db --json"));
        ls->callback([o] { RunList(*o); });
    }
}

}  // namespace vuzazuz::cli
