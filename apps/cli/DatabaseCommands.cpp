// init and ls: create an explorer database, and list its folder tree with each folder's items.
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Session.h"
#include "apps/cli/TerminalText.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/ItemColumns.h"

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
        int row = 0;
        for (ado::TADOQuery& q = sets.Folders; !q.Eof(); q.Next()) {
            ++row;
            Folder f;
            f.name = q.FieldByName(component.FolderNameColumn).AsString();
            try {
                f.id = IntegerColumn(component, q, component.FolderIdColumn);
                f.parent = IntegerColumn(component, q, component.FolderParentIdColumn);
            } catch (const rtl::EConvertError& e) {
                throw rtl::EConvertError(RowText("folder", row, f.name) + e.Message());
            }
            children_[f.parent].push_back(f.id);
            folders_[f.id] = std::move(f);
        }
        row = 0;
        for (ado::TADOQuery& q = sets.Items; !q.Eof(); q.Next()) {
            ++row;
            Item item;
            item.name = q.FieldByName(component.ItemNameColumn).AsString();
            std::int32_t folderId = 0;
            try {
                item.id = IntegerColumn(component, q, component.ItemIdColumn);
                item.size = IntegerColumn(component, q, component.ItemSizeColumn);
                item.type = IntegerColumn(component, q, component.ItemTypeColumn);
                folderId = IntegerColumn(component, q, component.ItemFolderIdColumn);
            } catch (const rtl::EConvertError& e) {
                throw rtl::EConvertError(RowText("item", row, item.name) + e.Message());
            }
            item.modified = q.FieldByName(component.ItemModifiedColumn).Value();
            item.form = FormOf(q.FieldByName(component.ItemTemplateColumn));
            items_[folderId].push_back(std::move(item));
        }
    }

    void PrintText(std::ostream& out) {
        out << "(root) [0]\n";
        PrintItems(out, 0, 1);
        PrintChildren(out, 0, 1);
        for (const auto& [id, folder] : folders_) {
            if (!visited_.contains(id)) {
                out << TerminalLine(folder.name) << " [" << id << "] (parent " << folder.parent
                    << " is not in the tree)\n";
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

    void PrintItems(std::ostream& out, std::int32_t folderId, int depth) {
        for (const Item& item : items_[folderId]) {
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << "- " << TerminalLine(item.name)
                << " #" << item.id << "  size " << item.size << "  type " << item.type << "  modified "
                << ModifiedText(item.modified) << "  template " << item.form << '\n';
        }
    }

    void PrintChildren(std::ostream& out, std::int32_t parent, int depth) {
        for (const std::int32_t id : children_[parent]) {
            if (!visited_.insert(id).second) {
                continue;  // a folder that is its own ancestor is shown once
            }
            out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << TerminalLine(folders_[id].name)
                << " [" << id << "]\n";
            PrintItems(out, id, depth + 1);
            PrintChildren(out, id, depth + 1);
        }
    }

    static std::string ItemJson(const Item& item, std::int32_t folderId) {
        JsonObject o;
        o.Add("id", item.id).Add("folderId", folderId).Add("name", item.name).Add("size", item.size);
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
    ado::TADOConnection connection(o.db.Resolve());
    const int created = rb::CreateExplorerTables(connection);
    std::cout << (created == 0   ? "RBFOLDER and RBITEM exist already; nothing changed\n"
                  : created == 2 ? "created RBFOLDER and RBITEM\n"
                                 : "created the missing one of RBFOLDER and RBITEM\n");
}

void RunList(const ListOptions& o) {
    Session session(o.settings);
    session.Connect(o.db.Resolve());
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
                                            "Create the explorer tables RBFOLDER and RBITEM with the default "
                                            "column names, unless they exist");
        o->db.AddTo(*init);
        init->callback([o] { RunInit(*o); });
    }
    {
        auto o = std::make_shared<ListOptions>();
        CLI::App* ls = app.add_subcommand(
            "ls",
            "Print the folder tree with each folder's items: id, name, size, type, modified, template form");
        o->db.AddTo(*ls);
        ls->add_option("--field", o->settings.fieldNames,
                       "Explorer column name override NAME=COLUMN, e.g. item.Name=ReportName");
        ls->add_flag("--json", o->json, "One JSON object: items at the root, the folder tree, unfiled items");
        ls->callback([o] { RunList(*o); });
    }
}

}  // namespace vuzazuz::cli
