#include "component/Vuzazuz.h"

#include "component/RuzoruzIvovizev.h"
#include "database/FolderRunCache.h"
#include "datafile/DefaultKey.h"
#include "editors/EditorHost.h"
#include "editors/ExchangeFileEditor.h"
#include "editors/TemplateEditor.h"
#include "package/MainIcon.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/Errors.h"
#include "transfer/Transfer.h"

namespace vuzazuz {

namespace {

constexpr const char* kTemplateSaveFilter = "Report template file (*.rtm)|*.rtm|All files (*.*)|*.*";
constexpr const char* kExchangeOpenFilter = "Vuzazuz file (*.vav)|*.vav";

void CloseAndRelease(vcl::TForm* form) noexcept {
    if (form == nullptr) {
        return;
    }
    try {
        if (form->Visible()) {
            form->Close();
        }
    } catch (...) {
        // A destructor cannot report it, and the window is released all the same.
    }
    form->Release();
}

// The windows' icon is there as soon as the library is loaded, as a linked-in resource is: every
// host of the component's windows links this unit.
const bool kMainIconRegistered = [] {
    RegisterMainIcon();
    return true;
}();

}  // namespace

TVuzazuz::TVuzazuz(vcl::TComponent* owner) : vcl::TComponent(owner) {
    ProgressForm = nullptr;
    TemplateEditorForm = nullptr;
    ExchangeFileEditorForm = nullptr;

    TemplateSaveDialog = vcl::CreateOwned<vcl::TSaveDialog>(this);
    TemplateSaveDialog->DefaultExt = "*.rtm";
    TemplateSaveDialog->Filter = kTemplateSaveFilter;
    TemplateSaveDialog->Title = "Saving report template definition";

    ppReportExplorer = nullptr;
    AdoQ = nullptr;
    FolderTable = "RBFOLDER";
    ItemTable = "RBITEM";

    PasswordPatern = std::string(kDefaultKey);
    FolderDelimiter = "#";
    RecycleBinDelimiter = "@";
    AutoNames = true;
    ExportDirectory.clear();
    ImportDirectory.clear();

    ExchangeOpenDialog = vcl::CreateOwned<vcl::TOpenDialog>(this);
    ExchangeOpenDialog->DefaultExt = ".vav";
    ExchangeOpenDialog->Filter = kExchangeOpenFilter;
    ExchangeOpenDialog->Options = {vcl::TOpenOption::ofReadOnly, vcl::TOpenOption::ofHideReadOnly,
                                   vcl::TOpenOption::ofFileMustExist, vcl::TOpenOption::ofEnableSizing};
    ExchangeOpenDialog->Title = "Select Vuzazuz file ...";

    FolderList = std::make_unique<rtl::TStringList>();
    ShowProgress = true;
}

TVuzazuz::~TVuzazuz() {
    EmptyFolderList();
    FolderList.reset();
    delete ExchangeOpenDialog;
    ExchangeOpenDialog = nullptr;
    delete TemplateSaveDialog;
    TemplateSaveDialog = nullptr;

    // A window still shown is closed first; then it goes to deferred release, also when closing
    // raised. The base destructor destroys what no message loop got to, each window once.
    CloseAndRelease(ProgressForm);
    ProgressForm = nullptr;
    CloseAndRelease(TemplateEditorForm);
    TemplateEditorForm = nullptr;
    CloseAndRelease(ExchangeFileEditorForm);
    ExchangeFileEditorForm = nullptr;
}

void TVuzazuz::EmptyFolderList() {
    // The explorer may release what hangs on the list's entries; without one the list is simply emptied.
    if (ppReportExplorer != nullptr) {
        ppReportExplorer->FreeItems(*FolderList);
    } else {
        FolderList->Clear();
    }
}

rb::TppReportExplorer& TVuzazuz::Explorer() const {
    if (ppReportExplorer == nullptr) {
        throw rtl::EInvalidOperation("No report explorer is assigned to the component (ppReportExplorer)");
    }
    return *ppReportExplorer;
}

ado::TADOQuery& TVuzazuz::Query() const {
    if (AdoQ == nullptr) {
        throw rtl::EInvalidOperation("No query object is assigned to the component (AdoQ)");
    }
    return *AdoQ;
}

void TVuzazuz::Initialize() {
    const rb::TppReportExplorer& explorer = Explorer();
    FolderTable = explorer.FolderTableName;
    ItemTable = explorer.ItemTableName;
    FolderIdColumn = explorer.FolderFieldNames.FolderId;
    FolderNameColumn = explorer.FolderFieldNames.Name;
    FolderParentIdColumn = explorer.FolderFieldNames.ParentId;
    ItemDeletedColumn = explorer.ItemFieldNames.Deleted;
    ItemFolderIdColumn = explorer.ItemFieldNames.FolderId;
    ItemIdColumn = explorer.ItemFieldNames.ItemId;
    ItemTypeColumn = explorer.ItemFieldNames.ItemType;
    ItemModifiedColumn = explorer.ItemFieldNames.Modified;
    ItemNameColumn = explorer.ItemFieldNames.Name;
    ItemSizeColumn = explorer.ItemFieldNames.Size;
    ItemTemplateColumn = explorer.ItemFieldNames.Template;
    // The lengths are cached in 8 bits, as the settings always kept them.
    RecycleBinDelimiterLength = static_cast<std::uint8_t>(RecycleBinDelimiter.size());
    FolderDelimiterLength = static_cast<std::uint8_t>(FolderDelimiter.size());
    // Every statement of an operation runs after this refresh: a name that could change what a
    // statement does stops the operation before its first one.
    CheckNameSettings();
}

void TVuzazuz::CheckNameSettings() const {
    const std::pair<const char*, const std::string*> settings[] = {
        {"FolderTable", &FolderTable},
        {"ItemTable", &ItemTable},
        {"FolderIdColumn", &FolderIdColumn},
        {"FolderNameColumn", &FolderNameColumn},
        {"FolderParentIdColumn", &FolderParentIdColumn},
        {"ItemDeletedColumn", &ItemDeletedColumn},
        {"ItemFolderIdColumn", &ItemFolderIdColumn},
        {"ItemIdColumn", &ItemIdColumn},
        {"ItemTypeColumn", &ItemTypeColumn},
        {"ItemModifiedColumn", &ItemModifiedColumn},
        {"ItemNameColumn", &ItemNameColumn},
        {"ItemSizeColumn", &ItemSizeColumn},
        {"ItemTemplateColumn", &ItemTemplateColumn},
    };
    for (const auto& [setting, value] : settings) {
        (void)ado::SqlIdentifier(setting, *value);
    }
    // Two settings of one table on one column would write one value over another.
    const rb::TppFolderFieldNames folders{FolderIdColumn, FolderNameColumn, FolderParentIdColumn};
    const rb::TppItemFieldNames items{ItemDeletedColumn, ItemFolderIdColumn, ItemIdColumn,
                                      ItemTypeColumn,    ItemModifiedColumn, ItemNameColumn,
                                      ItemSizeColumn,    ItemTemplateColumn};
    if (const std::string shared = rb::SharedColumns(folders, items); !shared.empty()) {
        throw rtl::EInvalidOperation("The explorer's column settings are refused: " + shared);
    }
}

}  // namespace vuzazuz
