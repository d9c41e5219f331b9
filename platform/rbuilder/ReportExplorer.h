// TppReportExplorer: what the component needs of the report explorer.
//
// Holds the explorer's folder and item table names (RBFOLDER and RBITEM unless the database's layout
// names them otherwise, e.g. rb_folder and rb_item) and field-name settings (their column names),
// the template format of the report its designer works on, and `FreeItems`. A name is a plain SQL
// identifier or one in double quotes (kept as the engine then keeps it, case and all); the
// statements refuse anything else. The host owns
// the explorer; the component only refers to it. Raises nothing. User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/rbuilder/Pipeline.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Export.h"
#include "platform/vcl/Component.h"

namespace rb {

struct VUZAZUZ_API TppFolderFieldNames {
    std::string FolderId = "FolderId";
    std::string Name = "Name";
    std::string ParentId = "ParentId";
};

struct VUZAZUZ_API TppItemFieldNames {
    std::string Deleted = "Deleted";
    std::string FolderId = "FolderId";
    std::string ItemId = "ItemId";
    std::string ItemType = "ItemType";
    std::string Modified = "Modified";
    std::string Name = "Name";
    std::string Size = "Size";
    std::string Template = "Template";
};

// The form in which the explorer's designer keeps a report template.
enum class TppFormatType { ftBinary = 0, ftASCII = 1 };

class VUZAZUZ_API TppReportExplorer : public vcl::TComponent {
  public:
    explicit TppReportExplorer(vcl::TComponent* owner) : vcl::TComponent(owner) {}

    std::string FolderTableName = "RBFOLDER";
    std::string ItemTableName = "RBITEM";
    TppFolderFieldNames FolderFieldNames;
    TppItemFieldNames ItemFieldNames;
    TppFormatType TemplateFormat = TppFormatType::ftBinary;
    // Where the explorer's folder tree and item list read from (see Pipeline.h).
    TppDBPipeline FolderPipeline;
    TppDBPipeline ItemPipeline;

    // Releases what is attached to the list's entries and leaves the list empty. Virtual, as an
    // explorer whose lists carry objects releases them its own way.
    virtual void FreeItems(rtl::TStrings& list) const { list.Clear(); }
};

// One of the explorer's column-name settings: its name as the front ends give it ("folder.FolderId",
// "item.Name", ...) and which field of which table's names it is.
struct TppFieldSetting {
    const char* Name;
    bool Folder;  // of the folder table; else of the item table
    std::string TppFolderFieldNames::*FolderField;
    std::string TppItemFieldNames::*ItemField;

    [[nodiscard]] std::string& Of(TppFolderFieldNames& folders, TppItemFieldNames& items) const {
        return Folder ? folders.*FolderField : items.*ItemField;
    }
    [[nodiscard]] const std::string& Of(const TppFolderFieldNames& folders,
                                        const TppItemFieldNames& items) const {
        return Folder ? folders.*FolderField : items.*ItemField;
    }
};

// The eleven settings, folders' first, each table's in the order of its fields.
[[nodiscard]] VUZAZUZ_API const std::vector<TppFieldSetting>& FieldSettings();

// Where two settings of one table name the same column (letter case and quotes aside), which would
// make a statement write one value over another: "item.Name and item.Size both name the column
// Size"; empty when none do.
[[nodiscard]] VUZAZUZ_API std::string SharedColumns(const TppFolderFieldNames& folders,
                                                    const TppItemFieldNames& items);

}  // namespace rb
