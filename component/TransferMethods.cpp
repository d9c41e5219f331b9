// The component's export and import operations: the work is the transfer's (transfer/Transfer.h),
// which asks the component for what it needs through its host here.
#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "database/ExplorerStatements.h"
#include "database/FolderRunCache.h"
#include "datafile/ExchangeRecord.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "transfer/NameCodec.h"
#include "transfer/Transfer.h"

namespace vuzazuz {

// Passes the transfer's requests on to the component that owns it, so the transfer depends on the
// ITransferHost interface and not on TVuzazuz. As a nested class it can also reach members that
// are not public. It holds no state but the reference, so every answer reflects the component at
// the time of the call.
class TVuzazuz::TTransferHost final : public ITransferHost {
  public:
    // The component has to outlive the host; it does, because Transfer() keeps the host in the
    // component's transferHost_.
    explicit TTransferHost(TVuzazuz& component) : c_(component) {}

    // Offered separately because Statements() below does not refresh the names: the transfer has
    // to call this first when it needs them current.
    void Initialize() override { c_.Initialize(); }
    ado::TADOQuery& Query() override { return c_.Query(); }
    TExplorerStatements Statements() override { return c_.Statements(); }
    // Refreshes the names itself, on every call, so no Initialize() is needed before it.
    TExchangeRecord ExchangeRecord() override { return c_.ExchangeRecord(); }
    // Read from the explorer on each call, so a changed format counts from the next request on.
    rb::TppFormatType TemplateFormat() override { return c_.Explorer().TemplateFormat; }
    std::vector<std::string> FolderPath(std::int32_t folderId) override { return c_.FolderPath(folderId); }
    TResolvedName ResolveName(std::string_view baseName) override { return c_.ResolveName(baseName); }

    void InitializeProgressForm() override { c_.InitializeProgressForm(); }
    void InitializeProgressData(std::int32_t total) override { c_.InitializeProgressData(total); }
    void FinishProgressForm() override { c_.FinishProgressForm(); }
    bool ProgressRunOpen() const override { return c_.ProgressRunOpen(); }
    // Null unless the current run was opened with ShowProgress on, so the transfer has to test it
    // before use. The conversion to IFolderRunWindow needs the full window class, hence the
    // include of RuzoruzIvovizev.h.
    IFolderRunWindow* ProgressWindow() override { return c_.ProgressWindow(); }
    void EmptyFolderList() override { c_.EmptyFolderList(); }

    bool SelectReportFile(const std::string& startDirectory, std::string& fileName) override {
        return c_.SelectReportFile(startDirectory, fileName);
    }
    bool SelectReportFolder(std::string& directory) override { return c_.SelectReportFolder(directory); }

    // The event is optional: with no handler set, the export goes on without it. The same holds
    // for the three events below.
    void BeforeExportReport(std::int32_t itemId, std::int32_t folderId,
                            const std::string& itemName) override {
        if (c_.OnBeforeExportReport) {
            c_.OnBeforeExportReport(itemId, folderId, itemName);
        }
    }
    void AfterExportReport(std::int32_t itemId, const std::string& exportedFileName) override {
        if (c_.OnAfterExportReport) {
            c_.OnAfterExportReport(itemId, exportedFileName);
        }
    }
    // Before the import the event can name just the target folder and the file; the item id comes
    // with AfterImportReport.
    void BeforeImportReport(std::int32_t folderId, const std::string& importedFileName) override {
        if (c_.OnBeforeImportReport) {
            c_.OnBeforeImportReport(folderId, importedFileName);
        }
    }
    void AfterImportReport(std::int32_t itemId, const std::string& importedFileName) override {
        if (c_.OnAfterImportReport) {
            c_.OnAfterImportReport(itemId, importedFileName);
        }
    }

  private:
    TVuzazuz& c_;
};

// Builds a new transfer for each operation around one lasting host. Whatever has to survive from
// one call to the next, such as runCache_, runFiles_ or the progress counts, therefore belongs in
// the component and not in TTransfer.
TTransfer TVuzazuz::Transfer() {
    // Made on first use and then kept, so the reference handed to each transfer stays valid after
    // this method returns.
    if (transferHost_ == nullptr) {
        transferHost_ = std::make_unique<TTransferHost>(*this);
    }
    // The inner list is positional and has to follow the order that TTransfer expects.
    // ExportDirectory and ImportDirectory stand side by side and are both strings, so swapping
    // them could go unnoticed. FolderList is dereferenced here and has to exist before any
    // operation runs, even one that does not use folders.
    return {*transferHost_,
            {AutoNames, ShowProgress, ExportDirectory, ImportDirectory, PasswordPatern, FolderDelimiter,
             RecycleBinDelimiter, TargetFolderId, ProgressPosition, ProgressTotal, LastExportError,
             LastImportError, OnProgress, *FolderList, runCache_, runFiles_, ImportOptions, LastImport}};
}

// ---- export ----

bool TVuzazuz::ExportReport(std::int32_t itemId, std::int32_t folderId, const std::string& itemName) {
    // The transfer is a temporary that ends with this statement, here and in the methods below;
    // nothing may keep a reference to it.
    return Transfer().ExportReport(itemId, folderId, itemName);
}

// Just the id is given, so the folder and the name that the overload above receives from its
// caller are left to the transfer to find.
bool TVuzazuz::ExportReport(std::int32_t itemId) {
    return Transfer().ExportReport(itemId);
}

bool TVuzazuz::ExportFolder(std::int32_t folderId) {
    return Transfer().ExportFolder(folderId);
}

bool TVuzazuz::ExportFolderWithSubFolders(std::int32_t folderId) {
    return Transfer().ExportFolderWithSubFolders(folderId);
}

// The options go through unchanged, whereas ExportFolder and ExportFolderWithSubFolders take none
// from their caller.
bool TVuzazuz::DoExportFolder(std::int32_t folderId, TExpImpFolderOptions options) {
    return Transfer().DoExportFolder(folderId, options);
}

void TVuzazuz::GetChildFolders(std::int32_t folderId) {
    Transfer().GetChildFolders(folderId);
}

std::int32_t TVuzazuz::GetFirstChild(std::int32_t folderId) {
    return Transfer().GetFirstChild(folderId);
}

bool TVuzazuz::HasChildren(std::int32_t folderId) {
    return Transfer().HasChildren(folderId);
}

std::int32_t TVuzazuz::GetNextSibling(std::int32_t folderId) {
    return Transfer().GetNextSibling(folderId);
}

bool TVuzazuz::IsFolderSibling(std::int32_t folderId1, std::int32_t folderId2) {
    return Transfer().IsFolderSibling(folderId1, folderId2);
}

std::int32_t TVuzazuz::GetNrReportsInFolder(std::int32_t folderId) {
    return Transfer().GetNrReportsInFolder(folderId);
}

// ---- import ----

bool TVuzazuz::ImportReport(const std::string& fileName, std::int32_t folderId) {
    return Transfer().ImportReport(fileName, folderId);
}

// Passes neither file nor folder: the transfer has to get them from the settings handed over in
// Transfer(), such as TargetFolderId and ImportDirectory, or by asking through the host.
bool TVuzazuz::ImportReport() {
    return Transfer().ImportReport();
}

// The folder is fixed by the caller, while the file is still left to the transfer.
bool TVuzazuz::ImportReportHere(std::int32_t folderId) {
    return Transfer().ImportReportHere(folderId);
}

bool TVuzazuz::ImportFolder(const std::string& directory) {
    return Transfer().ImportFolder(directory);
}

bool TVuzazuz::ImportFolder() {
    return Transfer().ImportFolder();
}

// Takes the same arguments as ImportReport but answers with a TImportStep instead of a bool. It
// runs on the same settings, as both get them from Transfer().
TImportStep TVuzazuz::PlanImportReport(const std::string& fileName, std::int32_t folderId) {
    return Transfer().PlanImport(fileName, folderId);
}

}  // namespace vuzazuz
