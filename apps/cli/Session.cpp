#include "apps/cli/Session.h"

#include <cstdlib>

#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz::cli {

namespace {

// The explorer's field-name settings by the names the options use.
std::string* FieldName(rb::TppReportExplorer& e, const std::string& name) {
    struct Entry {
        const char* option;
        std::string* field;
    };
    const Entry entries[] = {
        {"folder.FolderId", &e.FolderFieldNames.FolderId},
        {"folder.Name", &e.FolderFieldNames.Name},
        {"folder.ParentId", &e.FolderFieldNames.ParentId},
        {"item.Deleted", &e.ItemFieldNames.Deleted},
        {"item.FolderId", &e.ItemFieldNames.FolderId},
        {"item.ItemId", &e.ItemFieldNames.ItemId},
        {"item.ItemType", &e.ItemFieldNames.ItemType},
        {"item.Modified", &e.ItemFieldNames.Modified},
        {"item.Name", &e.ItemFieldNames.Name},
        {"item.Size", &e.ItemFieldNames.Size},
        {"item.Template", &e.ItemFieldNames.Template},
    };
    for (const Entry& entry : entries) {
        if (name == entry.option) {
            return entry.field;
        }
    }
    return nullptr;
}

}  // namespace

void KeyOption::AddTo(CLI::App& command) {
    command.add_option_function<std::string>(
        "--key", [this](const std::string& value) { key = value; },
        "Key the exchange files are scrambled with (default: $VUZAZUZ_KEY, else the default key; an empty "
        "key stores them plain). The environment variable keeps a key of your own out of the process list.");
}

std::optional<std::string> KeyOption::Resolve() const {
    if (key) {
        return key;
    }
    if (const char* env = std::getenv("VUZAZUZ_KEY"); env != nullptr) {
        return std::string(env);
    }
    return std::nullopt;
}

void DatabaseOption::AddTo(CLI::App& command) {
    command.add_option("--db", url,
                       "Explorer database: a SQLite file (sqlite:PATH or a path) or postgresql://... "
                       "(default: $VUZAZUZ_DB)");
}

std::string DatabaseOption::Resolve() const {
    if (!url.empty()) {
        return url;
    }
    const char* env = std::getenv("VUZAZUZ_DB");
    if (env != nullptr && *env != '\0') {
        return env;
    }
    throw CLI::RequiredError("--db URL (or the environment variable VUZAZUZ_DB)");
}

void SettingsOptions::AddTo(CLI::App& command) {
    key.AddTo(command);
    command.add_flag(
        "--no-auto-names", noAutoNames,
        "File names carry only the report name (no folder path); import takes the folder from --into");
    command.add_option("--folder-delimiter", folderDelimiter,
                       "Separator of folder names in file names (default #)");
    command.add_option("--recycle-bin-delimiter", recycleBinDelimiter,
                       "Marker of a recycle-bin report in file names (default @)");
    command
        .add_option("--template-format", templateFormat,
                    "How import stores templates: text or binary (default binary)")
        ->check(CLI::IsMember({"text", "binary"}));
    layout.AddTo(command);
}

void LayoutOptions::AddTo(CLI::App& command) {
    command.add_option("--folder-table", folderTable,
                       "Name of the explorer's folder table (default RBFOLDER)");
    command.add_option("--item-table", itemTable, "Name of the explorer's item table (default RBITEM)");
    // One value per --field, so that a FILE after it stays a FILE.
    command
        .add_option("--field", fieldNames,
                    "Explorer column name override NAME=COLUMN, e.g. item.Name=ReportName; once per column "
                    "(folder.FolderId, folder.Name, folder.ParentId, item.Deleted, item.FolderId, "
                    "item.ItemId, item.ItemType, item.Modified, item.Name, item.Size, item.Template). "
                    "Table and column names are plain SQL identifiers or names in double quotes "
                    "(item.ItemId='\"ITEM_ID\"'), which keep their letter case")
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
}

void LayoutOptions::ApplyTo(rb::TppReportExplorer& explorer) const {
    const auto checked = [](const std::string& option, const std::string& setting, const std::string& value) {
        try {
            return ado::SqlIdentifier(setting, value);
        } catch (const rtl::EArgumentError& e) {
            throw CLI::ValidationError(option, e.Message());
        }
    };
    if (folderTable) {
        explorer.FolderTableName = checked("--folder-table", "folder table name", *folderTable);
    }
    if (itemTable) {
        explorer.ItemTableName = checked("--item-table", "item table name", *itemTable);
    }
    for (const std::string& override : fieldNames) {
        const std::size_t eq = override.find('=');
        std::string* field = eq == std::string::npos ? nullptr : FieldName(explorer, override.substr(0, eq));
        if (field == nullptr || eq + 1 >= override.size()) {
            throw CLI::ValidationError("--field",
                                       "expected NAME=COLUMN with a known NAME, got \"" + override + "\"");
        }
        *field = checked("--field", "column name for " + override.substr(0, eq), override.substr(eq + 1));
    }
}

Session::Session()
    : explorer_(std::make_unique<rb::TppReportExplorer>(nullptr)),
      component_(std::make_unique<TVuzazuz>(nullptr)) {
    component_->SetReportExplorer(explorer_.get());
}

Session::Session(const KeyOption& key) : Session() {
    if (const auto chosen = key.Resolve()) {
        component_->PasswordPatern = *chosen;
    }
}

Session::Session(const SettingsOptions& s) : Session(s.key) {
    component_->AutoNames = !s.noAutoNames;
    if (s.folderDelimiter) {
        component_->FolderDelimiter = *s.folderDelimiter;
    }
    if (s.recycleBinDelimiter) {
        component_->RecycleBinDelimiter = *s.recycleBinDelimiter;
    }
    if (s.templateFormat) {
        explorer_->TemplateFormat =
            *s.templateFormat == "text" ? rb::TppFormatType::ftASCII : rb::TppFormatType::ftBinary;
    }
    s.layout.ApplyTo(*explorer_);
}

Session::Session(const LayoutOptions& layout) : Session() {
    layout.ApplyTo(*explorer_);
}

Session::~Session() {
    // The component refers to the query and the query to the connection: release in that order.
    component_.reset();
    query_.reset();
    connection_.reset();
}

void Session::Connect(const std::string& url, ado::TOpenMode mode) {
    connection_ = std::make_unique<ado::TADOConnection>(url, mode);
    connection_->Open();
    rb::RequireExplorerTables(*connection_, *explorer_);
    query_ = std::make_unique<ado::TADOQuery>(connection_.get());
    component_->SetAdoQuery(query_.get());
}

}  // namespace vuzazuz::cli
