// TTransfer: report items of the database into exchange files (".vav") and back, one report or a
// folder run at a time.
//
// It is the work of the component's export and import operations, which are its callers: what it
// asks of the component (the names refreshed from the explorer, the statements, the exchange record,
// the name codec's decoding, the progress window, the dialogs and the events) it asks through
// ITransferHost, and the component's fields that the operations read and change it holds by
// reference (TTransferFields), each read where it is used. Made for one operation and dropped after
// it; what a folder run has read lives in the component's run cache, which the statements use. The
// operations answer and raise as the component's (see component/Vuzazuz.h). User-interface thread
// only; not re-entrant.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/ExplorerStatements.h"
#include "datafile/ExchangeRecord.h"
#include "transfer/FolderOptions.h"
#include "transfer/FolderRun.h"
#include "transfer/ImportOptions.h"
#include "transfer/NameCodec.h"

namespace rb {
enum class TppFormatType;
}  // namespace rb
namespace rtl {
class TStringList;
}  // namespace rtl

namespace vuzazuz {

struct TExistingReport;
struct TFolderRunCache;
struct TImportFile;
struct TListedReport;

// What the export and the import ask of the component that runs them.
class ITransferHost {
  public:
    ITransferHost() = default;
    ITransferHost(const ITransferHost&) = delete;
    ITransferHost& operator=(const ITransferHost&) = delete;
    virtual ~ITransferHost() = default;

    // Copies the explorer's table and column names into the settings and checks them.
    virtual void Initialize() = 0;
    // The query (EInvalidOperation when none is assigned).
    [[nodiscard]] virtual ado::TADOQuery& Query() = 0;
    // The statements of the query and the names as they stand, with the run cache while it is set.
    [[nodiscard]] virtual TExplorerStatements Statements() = 0;
    // The exchange record of the key and the item columns in force.
    [[nodiscard]] virtual TExchangeRecord ExchangeRecord() = 0;
    // The form the explorer stores templates in.
    [[nodiscard]] virtual rb::TppFormatType TemplateFormat() = 0;
    // The folder path of FolderPath; the decoding of a base name, which also sets where it leads.
    [[nodiscard]] virtual std::vector<std::string> FolderPath(std::int32_t folderId) = 0;
    [[nodiscard]] virtual TResolvedName ResolveName(std::string_view baseName) = 0;

    // The progress run (see the component's InitializeProgressForm and what follows it).
    virtual void InitializeProgressForm() = 0;
    virtual void InitializeProgressData(std::int32_t total) = 0;
    virtual void FinishProgressForm() = 0;
    [[nodiscard]] virtual bool ProgressRunOpen() const = 0;
    // The window that the open run shows, or none.
    [[nodiscard]] virtual IFolderRunWindow* ProgressWindow() = 0;
    // Empties the folder list as the component does.
    virtual void EmptyFolderList() = 0;

    // The dialogs: false when cancelled.
    [[nodiscard]] virtual bool SelectReportFile(const std::string& startDirectory, std::string& fileName) = 0;
    [[nodiscard]] virtual bool SelectReportFolder(std::string& directory) = 0;

    // The events, each raised only when the host has it assigned.
    virtual void BeforeExportReport(std::int32_t itemId, std::int32_t folderId,
                                    const std::string& itemName) = 0;
    virtual void AfterExportReport(std::int32_t itemId, const std::string& exportedFileName) = 0;
    virtual void BeforeImportReport(std::int32_t folderId, const std::string& importedFileName) = 0;
    virtual void AfterImportReport(std::int32_t itemId, const std::string& importedFileName) = 0;
};

// The component's fields that the operations read and change, as the component documents them.
struct TTransferFields {
    bool& AutoNames;
    const bool& ShowProgress;
    const std::string& ExportDirectory;
    const std::string& ImportDirectory;
    const std::string& PasswordPatern;
    const std::string& FolderDelimiter;
    const std::string& RecycleBinDelimiter;
    std::int32_t& TargetFolderId;
    std::int32_t& ProgressPosition;
    std::int32_t& ProgressTotal;
    std::string& LastExportError;
    std::string& LastImportError;
    const TFolderRunEvent& OnProgress;
    rtl::TStringList& FolderList;
    // What the folder run in progress has read: set for the run, none outside one.
    std::unique_ptr<TFolderRunCache>& RunCache;
    // The exchange files the progress run in progress wrote, by path, each with its report's item
    // id; emptied by the component as a run opens and ends.
    std::map<std::string, std::int32_t>& RunFiles;
    // What an import does besides replacing, and what the last one did.
    const TImportOptions& ImportOptions;
    TImportStep& LastImport;
};

class TTransfer {
  public:
    TTransfer(ITransferHost& host, TTransferFields fields) : host_(host), fields_(fields) {}

    // ---- export ----
    [[nodiscard]] bool ExportReport(std::int32_t itemId, std::int32_t folderId, const std::string& itemName);
    [[nodiscard]] bool ExportReport(std::int32_t itemId);
    [[nodiscard]] bool ExportFolder(std::int32_t folderId);
    [[nodiscard]] bool ExportFolderWithSubFolders(std::int32_t folderId);
    [[nodiscard]] bool DoExportFolder(std::int32_t folderId, TExpImpFolderOptions options);
    void GetChildFolders(std::int32_t folderId);
    [[nodiscard]] std::int32_t GetFirstChild(std::int32_t folderId);
    [[nodiscard]] bool HasChildren(std::int32_t folderId);
    [[nodiscard]] std::int32_t GetNextSibling(std::int32_t folderId);
    [[nodiscard]] bool IsFolderSibling(std::int32_t folderId1, std::int32_t folderId2);
    [[nodiscard]] std::int32_t GetNrReportsInFolder(std::int32_t folderId);

    // ---- import ----
    [[nodiscard]] bool ImportReport(const std::string& fileName, std::int32_t folderId);
    [[nodiscard]] bool ImportReport();
    [[nodiscard]] bool ImportReportHere(std::int32_t folderId);
    [[nodiscard]] bool ImportFolder(const std::string& directory);
    [[nodiscard]] bool ImportFolder();
    // What ImportReport(fileName, folderId) would do with the database as it is: writes nothing,
    // makes no folder and takes no write lock (its reads are one snapshot of their own unless the
    // caller's transaction is open). What the import would refuse, and why, is the step's; errors
    // of the database reach the caller.
    [[nodiscard]] TImportStep PlanImport(const std::string& fileName, std::int32_t folderId);

  private:
    // ---- import (transfer/Import.cpp, transfer/ImportPlan.cpp) ----
    // The file's record, read whole and checked (raises what makes the file no report to import);
    // with the options' Validate, its template parsed and in the stored form too.
    [[nodiscard]] TImportFile ReadImportFile(const std::string& fileName);
    // The template as the explorer stores it: the text, or its binary form (raises rtl::EParserError
    // for a text that does not parse).
    [[nodiscard]] std::string StoredForm(const std::string& templ);
    // Where the file's report goes, as the import would find it, looking only: the step's place,
    // or its Reason where there is none.
    void LocateTarget(const TImportFile& file, std::int32_t folderId, TImportStep& step);
    // The reports of the name in the folder, lowest id first.
    [[nodiscard]] std::vector<TExistingReport> ExistingReports(std::int32_t folderId,
                                                               const std::string& name);
    // The step for the file, with what it holds and what the database holds for its name.
    [[nodiscard]] TImportStep PlanFile(TImportFile& file, std::int32_t folderId);
    // Writes each row into the backup directory (raises rtl::EFCreateError naming the report when one
    // cannot be); the files written are added to written as they are.
    void BackUp(const std::vector<TExistingReport>& rows, std::vector<std::string>& written);
    // A file whose report stays as it is: the events as for an import (the first unless announced
    // already), with that report's id, and LastImport.
    bool LeaveAlone(TImportStep step, bool announced);

    // The names refreshed from the explorer, then the statements on them.
    [[nodiscard]] TExplorerStatements RefreshedStatements();
    // The reports of one folder, in a progress run that is open (its own when ownRun).
    bool ExportFolderReports(std::int32_t folderId, bool ownRun);
    // The folder and every folder below it, as one progress run.
    bool ExportFolderTree(std::int32_t folderId);
    // Depth first, lowest id first, into the folder list.
    void CollectChildFolders(std::int32_t folderId, std::set<std::int32_t>& seen);

    // ---- one folder run's reads (database/FolderRunCache.h) ----
    // Runs the folder run with its reads kept (in the run cache, which the statements use) until it
    // returns.
    template <class Run>
    bool InFolderRun(Run&& run);
    // The folder's reports as the statements' SelectReports lists them; from the run's reads where
    // it has them.
    [[nodiscard]] std::vector<TListedReport> FolderReports(std::int32_t folderId);
    // Reads the listings of every folder in the folder list in one ordered pass over the item table,
    // for a table whose folder column has no index (where each folder's listing scans the table).
    void ReadRunListings();

    ITransferHost& host_;
    TTransferFields fields_;
};

}  // namespace vuzazuz
