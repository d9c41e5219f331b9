// init and ls: create an explorer database, and list its folder tree with each folder's items.
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Session.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

namespace {

struct InitOptions {
    DatabaseOption db;
    LayoutOptions layout;
};

struct ListOptions {
    DatabaseOption db;
    LayoutOptions layout;
    bool json = false;
};

struct Item {
    std::int32_t id = 0;
    std::string name;
    std::int32_t size = 0;
    std::int32_t type = 0;
    rtl::Variant modified;
    std::string form;
};

struct Folder {
    std::int32_t id = 0;
    std::string name;
    std::int32_t parent = 0;
};

// The template's form by its first bytes, as the loads tell them apart.
std::string FormOf(const ado::TField& field) {
    if (field.IsNull()) {
        return "none";
    }
    const std::string bytes = field.AsString();
    if (bytes.empty()) {
        return "none";
    }
    if (bytes.compare(0, 4, "TPF0") == 0) {
        return "binary";
    }
    if (bytes.compare(0, 6, "object") == 0) {
        return "text";
    }
    return "unknown";
}

class Listing {
  public:
    Listing(TVuzazuz& component, rb::TppExplorerDataSets& sets) {
        component.Initialize();
        for (ado::TADOQuery& q = sets.Folders; !q.Eof(); q.Next()) {
            Folder f;
            f.id = component.VarToInt(q.FieldByName(component.FolderIdColumn).Value());
            f.name = q.FieldByName(component.FolderNameColumn).AsString();
            f.parent = component.VarToInt(q.FieldByName(component.FolderParentIdColumn).Value());
            children_[f.parent].push_back(f.id);
            folders_[f.id] = std::move(f);
        }
        for (ado::TADOQuery& q = sets.Items; !q.Eof(); q.Next()) {
            Item item;
            item.id = component.VarToInt(q.FieldByName(component.ItemIdColumn).Value());
            item.name = q.FieldByName(component.ItemNameColumn).AsString();
            item.size = component.VarToInt(q.FieldByName(component.ItemSizeColumn).Value());
            item.type = component.VarToInt(q.FieldByName(component.ItemTypeColumn).Value());
            item.modified = q.FieldByName(component.ItemModifiedColumn).Value();
            item.form = FormOf(q.FieldByName(component.ItemTemplateColumn));
            items_[component.VarToInt(q.FieldByName(component.ItemFolderIdColumn).Value())].push_back(
                std::move(item));
        }
    }

    void PrintText(std::ostream& out) {
        out << "(root) [0]\n";
        PrintItems(out, 0, 1);
        PrintChildren(out, 0, 1);
        for (const auto& [id, folder] : folders_) {
            if (!visited_.contains(id)) {
                out << folder.name << " [" << id << "] (parent " << folder.parent << " is not in the tree)\n";
                visited_.insert(id);
                PrintItems(out, id, 1);
                PrintChildren(out, id, 1);
            }
        }
        for (const auto& [folderId, items] : items_) {
            if (folderId != 0 && !folders_.contains(folderId)) {
                out << (folderId < 0 ? "(recycle bin)" : "(missing folder)") << " [" << folderId << "]\n";
                PrintItems(out, folderId, 1);
            }
        }
    }

    std::string Json() {
        JsonObject root;
        root.AddRaw("items", ItemsJson(0));
        root.AddRaw("folders", ChildrenJson(0));
        std::string unfiled = "[";
        for (const auto& [folderId, items] : items_) {
            if (folderId != 0 && !folders_.contains(folderId)) {
                for (const Item& item : items) {
                    unfiled += (unfiled.size() > 1 ? "," : "") + ItemJson(item, folderId);
                }
            }
        }
        root.AddRaw("unfiled", unfiled + "]");
        std::string orphans = "[";
        for (const auto& [id, folder] : folders_) {
            if (visited_.insert(id).second) {
                orphans += (orphans.size() > 1 ? "," : "") + FolderJson(folder);
            }
        }
        root.AddRaw("unreachableFolders", orphans + "]");
        return root.Str();
    }

  private:
    static std::string ModifiedText(const rtl::Variant& v) {
        return v.IsNull() || v.IsEmpty() ? "-" : rtl::DateTimeToISO(v.AsDouble());
    }

    void PrintItems(std::ostream& out, std::int32_t folderId, int depth) {
        for (const Item& item : items_[folderId]) {
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "- " << item.name << " #"
                << item.id << "  size " << item.size << "  type " << item.type << "  modified "
                << ModifiedText(item.modified) << "  template " << item.form << '\n';
        }
    }

    void PrintChildren(std::ostream& out, std::int32_t parent, int depth) {
        for (const std::int32_t id : children_[parent]) {
            if (!visited_.insert(id).second) {
                continue;  // a folder that is its own ancestor is shown once
            }
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << folders_[id].name << " [" << id
                << "]\n";
            PrintItems(out, id, depth + 1);
            PrintChildren(out, id, depth + 1);
        }
    }

    static std::string ItemJson(const Item& item, std::int32_t folderId) {
        JsonObject o;
        o.Add("id", item.id).Add("folderId", folderId).Add("name", item.name).Add("size", item.size);
        o.Add("type", item.type);
        if (item.modified.IsNull() || item.modified.IsEmpty()) {
            o.AddRaw("modified", "null");
        } else {
            o.Add("modified", item.modified.AsDouble())
                .Add("modifiedIso", rtl::DateTimeToISO(item.modified.AsDouble()));
        }
        o.Add("template", item.form);
        return o.Str();
    }

    std::string ItemsJson(std::int32_t folderId) {
        std::string out = "[";
        for (const Item& item : items_[folderId]) {
            out += (out.size() > 1 ? "," : "") + ItemJson(item, folderId);
        }
        return out + "]";
    }

    std::string FolderJson(const Folder& folder) {
        JsonObject o;
        o.Add("id", folder.id).Add("name", folder.name).Add("parentId", folder.parent);
        o.AddRaw("items", ItemsJson(folder.id));
        o.AddRaw("folders", ChildrenJson(folder.id));
        return o.Str();
    }

    std::string ChildrenJson(std::int32_t parent) {
        std::string out = "[";
        for (const std::int32_t id : children_[parent]) {
            if (!visited_.insert(id).second) {
                continue;
            }
            out += (out.size() > 1 ? "," : "") + FolderJson(folders_[id]);
        }
        return out + "]";
    }

    std::map<std::int32_t, Folder> folders_;
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
    std::map<std::int32_t, std::vector<Item>> items_;
    std::set<std::int32_t> visited_;
};

void RunInit(const InitOptions& o) {
    // The one command that may create a database file.
    rb::TppReportExplorer explorer(nullptr);
    o.layout.ApplyTo(explorer);
    ado::TADOConnection connection(o.db.Resolve(), ado::TOpenMode::omReadWriteCreate);
    const int created = rb::CreateExplorerTables(connection, explorer);
    const std::string both = explorer.FolderTableName + " and " + explorer.ItemTableName;
    std::cout << (created == 0   ? both + " exist already; nothing changed\n"
                  : created == 2 ? "created " + both + "\n"
                                 : "created the missing one of " + both + "\n");
}

void RunList(const ListOptions& o) {
    Session session(o.layout);
    session.Connect(o.db.Resolve(), ado::TOpenMode::omReadOnly);
    rb::TppExplorerDataSets sets(session.Explorer(), session.Connection());
    Listing listing(session.Component(), sets);
    if (o.json) {
        std::cout << listing.Json() << '\n';
    } else {
        listing.PrintText(std::cout);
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
