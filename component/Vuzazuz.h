// TVuzazuz: the component that moves report items between a report-explorer database and exchange
// files (".vav").
//
// The host owns the component (as its owner component, or through a std::unique_ptr) and the two
// objects it assigns: the report explorer (`ppReportExplorer`) and the query (`AdoQ`), which the
// component only refers to. The component owns its two file dialogs, `FolderList` and the three
// windows it creates on first use. Operations answer true or false and let the platform's errors
// (rtl::Exception and ado::EDatabaseError) reach the caller; an operation that needs the explorer
// or the query while it is unassigned raises rtl::EInvalidOperation naming what is missing.
// User-interface thread only; not re-entrant: all operations share the query, the column names,
// TargetFolderId and the progress fields.
//
// The methods delegate to classes that know nothing of the component and take the settings they
// need as values: TExchangeRecord (datafile/) for the exchange records, TExplorerStatements and the
// template forms (database/) for the statements, blobs and forms, TFolderRun (transfer/) for the
// progress of folder runs, TNameCodec (transfer/) for the names, TTransfer (transfer/) for export and
// import (holding the fields it changes by reference), and the editor windows (editors/); the last
// two ask the component for what they need through ITransferHost and IEditorHost. The methods are
// defined in component/ (settings, lifetime, progress window, ExchangeMethods.cpp,
// DatabaseMethods.cpp, NamingMethods.cpp, TransferMethods.cpp, EditorMethods.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Export.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Dialogs.h"
#include "transfer/FolderOptions.h"
#include "transfer/ImportOptions.h"

namespace ado {
class TADOQuery;
enum class TFieldType;
}  // namespace ado
namespace rb {
class TppReportExplorer;
}  // namespace rb
namespace vcl {
class TMemo;
}  // namespace vcl

namespace vuzazuz {

class TDataFile;
class TExchangeRecord;
class IEditorHost;
class ITransferHost;
class TExplorerStatements;
struct TExplorerNames;
struct TFolderRunCache;
class TNameCodec;
class TTransfer;
struct TResolvedName;
class TZavaItemInfo;
class TfrmRuzoruzIvovizev;
class TfrmExchangeFileEditor;
class TfrmTemplateEditor;

using TFileName = std::string;

// Events: callbacks bound by the host; raised only when assigned.
using TOnProgress = std::function<void(std::int32_t CurrPos, std::int32_t Total)>;
using TOnBeforeImportReport = std::function<void(std::int32_t FolderId, TFileName ImportedFileName)>;
using TOnBeforeExportReport =
    std::function<void(std::int32_t ItemId, std::int32_t FolderId, std::string ItemName)>;
using TOnAfterImportReport = std::function<void(std::int32_t ItemId, TFileName ImportedFileName)>;
using TOnAfterExportReport = std::function<void(std::int32_t ItemId, TFileName ExportedFileName)>;
// A remark on an operation that went on regardless (a folder found more than once, say): for a
// front end's verbose output.
using TOnNotice = std::function<void(std::string Text)>;

class VUZAZUZ_API TVuzazuz : public vcl::TComponent {
  public:
    explicit TVuzazuz(vcl::TComponent* owner);
    ~TVuzazuz() override;

    // ---- settings and lifetime ----
    [[nodiscard]] rb::TppReportExplorer* GetReportExplorer() const { return ppReportExplorer; }
    void SetReportExplorer(rb::TppReportExplorer* explorer) { ppReportExplorer = explorer; }
    [[nodiscard]] ado::TADOQuery* GetAdoQuery() const { return AdoQ; }
    void SetAdoQuery(ado::TADOQuery* query) { AdoQ = query; }
    // Copies the explorer's table and field names into the settings below, then checks them:
    // rtl::EArgumentError for a name that is neither a plain nor a double-quoted identifier, naming
    // the setting, before any statement is built from it.
    void Initialize();
    [[nodiscard]] std::int32_t VarToInt(const rtl::Variant& value) const;
    void RefreshLists();
    // The table and column names as the settings stand (Initialize takes the explorer's first), for a
    // host that runs statements of its own on the query (TExplorerStatements).
    [[nodiscard]] TExplorerNames ExplorerNames() const;

    // ---- progress window ----
    // A progress run lasts from InitializeProgressForm to FinishProgressForm. Whether it shows the
    // window is settled when it opens, by ShowProgress as it is then: a handler that switches
    // ShowProgress half way neither makes a window appear in the middle of a run nor leaves one
    // open after it. Outside a run, ShowProgress decides what the three operations do.
    // Opens a run and its window (shown, on top, bar at 0); no window while ShowProgress is off.
    void InitializeProgressForm();
    // Sizes the run: ProgressTotal, ProgressPosition 0, the bar's maximum and the labels.
    void InitializeProgressData(std::int32_t total);
    // Closes the run's window (it stays for later runs) and ends the run.
    void FinishProgressForm();

    // ---- exchange records ----
    [[nodiscard]] bool SaveExchangeData(TDataFile* file, TZavaItemInfo* info);
    [[nodiscard]] bool ReadExchangeData(TDataFile* file, TZavaItemInfo* info);
    [[nodiscard]] bool ReadSmallExchangeData(TDataFile* file, TZavaItemInfo* info);
    [[nodiscard]] bool ReadBigExchangeData(TDataFile* file, TZavaItemInfo* info);
    [[nodiscard]] bool WriteSmallExchangeData(TDataFile* file, TZavaItemInfo* info);
    [[nodiscard]] bool WriteBigExchangeData(TDataFile* file, TZavaItemInfo* info);

    // ---- item queries and template blobs ----
    // Every statement runs on AdoQ; a select leaves its result open with the first row current.
    [[nodiscard]] bool RunSQLSelectReport(std::int32_t ItemId);
    [[nodiscard]] bool RunSQLSelectReport(std::int32_t FolderId, std::string_view ItemName);
    [[nodiscard]] std::int32_t RunSQLGetReportId(std::int32_t FolderId, std::string_view ItemName);
    // The item's stored name alone (no template comes along); empty unless exactly one row has the id.
    [[nodiscard]] std::string RunSQLSelectReportName(std::int32_t ItemId);
    [[nodiscard]] bool RunSQLSelectReports(std::int32_t FolderId);
    [[nodiscard]] bool RunSQLInsertReport(const TZavaItemInfo& ItemInfo, bool Replace);
    [[nodiscard]] bool RunSQLInsertReport(std::int32_t FolderId, std::string_view ItemName,
                                          std::string_view Template, bool Replace);
    [[nodiscard]] bool RunSQLUpdateReport(std::int32_t ItemId, std::string_view Template);
    [[nodiscard]] bool RunSQLUpdateReport(std::int32_t FolderId, std::string_view ItemName,
                                          std::string_view Template);
    // ColumnName must be a plain identifier (letters, digits, underscore); anything else raises
    // rtl::EArgumentError before any statement runs.
    [[nodiscard]] bool RunSQLUpdateBlob(std::int32_t ItemId, std::string_view ColumnName,
                                        std::string_view Value, ado::TFieldType FieldType);
    [[nodiscard]] bool RunSQLDeleteReport(std::int32_t FolderId, std::string_view ItemName);
    // Moves the item into the recycle bin (folder id -1) as deleted at Deleted, in one statement.
    [[nodiscard]] bool RunSQLRecycleReport(std::int32_t ItemId, rtl::TDateTime Deleted);
    [[nodiscard]] bool RunSQLDeleteAllReports();
    [[nodiscard]] std::int32_t RunSQLSelectRecycleBinId();
    [[nodiscard]] std::string LoadReportFromDatabaseByStream(std::int32_t ItemId);
    [[nodiscard]] std::string LoadReportFromDatabaseByStream(std::int32_t FolderId,
                                                             std::string_view ItemName);
    [[nodiscard]] std::string LoadReportFromDatabase(std::int32_t ItemId);
    [[nodiscard]] std::string LoadNapomenaFromDatabaseByStream(std::int32_t ItemId);
    [[nodiscard]] bool LoadPictureFromDatabaseByStream(std::int32_t ItemId, rtl::TStream& Stream);
    [[nodiscard]] std::string LoadBlobFromDatabaseByStream(std::int32_t ItemId, std::string_view ColumnName);
    [[nodiscard]] bool LoadBlobFromDatabaseByStreamAsStream(std::int32_t ItemId, std::string_view ColumnName,
                                                            rtl::TStream& Stream);

    // ---- folder queries ----
    [[nodiscard]] bool RunSQLSelectFolder(std::int32_t FolderId);
    [[nodiscard]] bool RunSQLSelectFolder(std::string_view FolderName, std::int32_t ParentId);
    [[nodiscard]] std::int32_t RunSQLSelectFirstFolder(std::int32_t ParentId);
    [[nodiscard]] bool RunSQLSelectFolders(std::int32_t ParentId);
    // Every folder row, by id; true when there is one.
    [[nodiscard]] bool RunSQLSelectAllFolders();
    [[nodiscard]] std::int32_t RunSQLGetParentId(std::int32_t FolderId);
    [[nodiscard]] std::int32_t RunSQLGetNextSibling(std::int32_t FolderId);
    [[nodiscard]] bool RunSQLInsertFolder(std::string_view FolderName, std::int32_t ParentId);
    [[nodiscard]] bool RunSQLDeleteAllFolders();

    // ---- template forms ----
    // The first bytes of a template's binary form and of its text form (no terminator).
    static constexpr char cBinarySignature[4] = {'T', 'P', 'F', '0'};
    static constexpr char cASCIISignature[6] = {'o', 'b', 'j', 'e', 'c', 't'};
    // True when the bytes at the stream's position are the signature; the position is left as it was.
    [[nodiscard]] bool IsValidASCIISignature(rtl::TStream& Stream);
    [[nodiscard]] bool IsValidBinarySignature(rtl::TStream& Stream);
    // The template's text form, whichever form the stream holds.
    [[nodiscard]] std::string SetASCIIFormat(rtl::TStream& Stream);
    // Leaves Stream holding the binary form: a binary stream stays as it is (at position 0); for the
    // text form, Stream is handed back as a new memory stream holding the binary form at position 0,
    // and the old stream is released with the replaced unique_ptr. Always true; conversion errors
    // (rtl::EParserError) propagate and leave Stream untouched.
    [[nodiscard]] bool SetBinaryFormat(std::unique_ptr<rtl::TMemoryStream>& Stream);
    // A new memory stream (the caller's) holding the binary form of the text form in Stream, positioned
    // at its end. The decimal separator is '.' during the conversion and restored on every path.
    [[nodiscard]] std::unique_ptr<rtl::TMemoryStream> TextStreamToBinaryStream(rtl::TMemoryStream& Stream);

    // ---- exchange file naming ----
    // The names of the folders from the outermost one down to FolderId's own, as the file name
    // carries them: the climb stops at an id of 0 or less or at an id without exactly one row.
    // Raises EInvalidOperation when the folder table's parent links form a loop.
    [[nodiscard]] std::vector<std::string> FolderPath(std::int32_t FolderId);
    // The base name of a report's exchange file: its folder path and name, or the recycle-bin form.
    // Raises EInvalidOperation when the folder table's parent links form a loop.
    [[nodiscard]] bool EncodeName(std::int32_t FolderId, std::string_view ItemName, std::string& Name);
    // Resolves the folder path of a base name (creating missing folders), sets TargetFolderId and
    // reduces Name to the report name (through TNameCodec).
    [[nodiscard]] bool DecodeName(std::string& Name);
    // Reduces a path to the file's own name (after the last "/") without the exchange extension.
    void NormalizeFileName(std::string& Name) const;
    [[nodiscard]] bool SelectReportFile(const std::string& StartDirectory, std::string& FileName);
    [[nodiscard]] bool SelectReportFolder(std::string& Directory);

    // ---- export ----
    // The worker: writes one report into its exchange file; never raises. On false,
    // LastExportError says why, in words for the user. With AutoNames on it refuses a report whose
    // file name an import would not read back to the same folder path and name (and with it off, a
    // name that import would not read back whole). Every public export operation clears
    // LastExportError first, so it always belongs to the last operation.
    [[nodiscard]] bool ExportReport(std::int32_t ItemId, std::int32_t FolderId, const std::string& ItemName);
    [[nodiscard]] bool ExportReport(std::int32_t ItemId);
    [[nodiscard]] bool ExportFolder(std::int32_t FolderId);
    [[nodiscard]] bool ExportFolderWithSubFolders(std::int32_t FolderId);
    [[nodiscard]] bool DoExportFolder(std::int32_t FolderId, TExpImpFolderOptions Options);
    // Appends the ids of every folder below FolderId to FolderList, depth first, lowest id first.
    // Raises EInvalidOperation when the folder table's parent links form a loop.
    void GetChildFolders(std::int32_t FolderId);
    [[nodiscard]] std::int32_t GetFirstChild(std::int32_t FolderId);
    [[nodiscard]] bool HasChildren(std::int32_t FolderId);
    [[nodiscard]] std::int32_t GetNextSibling(std::int32_t FolderId);
    [[nodiscard]] bool IsFolderSibling(std::int32_t FolderId1, std::int32_t FolderId2);
    [[nodiscard]] std::int32_t GetNrReportsInFolder(std::int32_t FolderId);

    // ---- import ----
    // The worker: one exchange file into the database, in one transaction on AdoQ's connection.
    // Raises EFOpenError for a file that does not exist, and passes on the errors of the file, the
    // statements and the template conversion (after undoing what the import had changed). On false,
    // LastImportError says why, in words for the user: with AutoNames off, a FolderId of 1 or more
    // that no folder has is refused so, changing nothing (0 is the root, -1 stands for it, other
    // negative ids are the recycle bin). OnBeforeImportReport and OnAfterImportReport fire at most
    // once per file, also when the engine answers busy and the transaction runs again (the first
    // event then names the target as the first run found it). Every public import operation clears
    // LastImportError first.
    [[nodiscard]] bool ImportReport(const std::string& FileName, std::int32_t FolderId);
    [[nodiscard]] bool ImportReport();
    [[nodiscard]] bool ImportReportHere(std::int32_t FolderId);
    [[nodiscard]] bool ImportFolder(const std::string& Directory);
    [[nodiscard]] bool ImportFolder();
    // What ImportReport(FileName, FolderId) would do, with ImportOptions and the settings as they
    // are and the database as it is now: it writes nothing (no folder made, no write lock taken)
    // and raises no event. A file the import would refuse is a step of TImportAction::Refuse with
    // the reason; errors of the database reach the caller.
    [[nodiscard]] TImportStep PlanImportReport(const std::string& FileName, std::int32_t FolderId);

    // ---- editors ----
    // Open their modal window and return when it has closed (it is closed on every path). The
    // template editor shows the item's template in its text form; loading errors reach the caller.
    void EditTemplate(std::int32_t ItemId, const std::string& ReportName);
    // The same, the window opening with the caret at the start of Line (from 1) of the text, scrolled
    // into view (a line past the last: the end); Refresh still shows the text from its start.
    void EditTemplate(std::int32_t ItemId, const std::string& ReportName, int Line);
    void EditExchangeFile(const std::string& FileName);
    // Write the memo's lines, each ended by CR LF, into a file (created, or replaced whole: a failed
    // write leaves an existing file as it was and raises EInOutError). The dialog overloads run
    // TemplateSaveDialog and answer false when it is cancelled; SaveMemoToFile2 first points it at
    // ExportDirectory and proposes FileName.
    [[nodiscard]] bool SaveMemoToFile(const vcl::TMemo& Memo);
    [[nodiscard]] bool SaveMemoToFile(const vcl::TMemo& Memo, const std::string& FileName);
    [[nodiscard]] bool SaveMemoToFile2(const vcl::TMemo& Memo, const std::string& FileName);

    // ---- fields, in declaration order ----
    // The tables every folder and item statement names; RBFOLDER and RBITEM until Initialize
    // copies the explorer's.
    std::string FolderTable;
    std::string ItemTable;
    std::string FolderIdColumn;
    std::string FolderNameColumn;
    std::string FolderParentIdColumn;
    std::string ItemDeletedColumn;
    std::string ItemFolderIdColumn;
    std::string ItemIdColumn;
    std::string ItemTypeColumn;
    std::string ItemModifiedColumn;
    std::string ItemNameColumn;
    std::string ItemSizeColumn;
    std::string ItemTemplateColumn;
    std::unique_ptr<rtl::TStringList> FolderList;
    TOnProgress OnProgress;
    TfrmRuzoruzIvovizev* ProgressForm = nullptr;               // owned through TComponent ownership
    TfrmExchangeFileEditor* ExchangeFileEditorForm = nullptr;  // owned through TComponent ownership
    TfrmTemplateEditor* TemplateEditorForm = nullptr;          // owned through TComponent ownership
    vcl::TSaveDialog* TemplateSaveDialog = nullptr;            // owned through TComponent ownership
    TOnBeforeExportReport OnBeforeExportReport;
    TOnAfterExportReport OnAfterExportReport;
    TOnBeforeImportReport OnBeforeImportReport;
    TOnAfterImportReport OnAfterImportReport;
    TOnNotice OnNotice;
    bool AutoNames = false;
    std::string PasswordPatern;
    std::string ExportDirectory;
    std::string ImportDirectory;
    std::string FolderDelimiter;
    std::string RecycleBinDelimiter;
    rb::TppReportExplorer* ppReportExplorer = nullptr;  // not owned
    ado::TADOQuery* AdoQ = nullptr;                     // not owned
    vcl::TOpenDialog* ExchangeOpenDialog = nullptr;     // owned through TComponent ownership
    bool ShowProgress = false;
    std::uint8_t RecycleBinDelimiterLength = 0;
    std::uint8_t FolderDelimiterLength = 0;
    std::int32_t TargetFolderId = 0;
    std::string DecodedFolderName;
    std::int32_t ProgressPosition = 0;
    std::int32_t ProgressTotal = 0;
    // Why the last export operation answered false (the worker catches every error); cleared at the
    // start of every public export operation.
    std::string LastExportError;
    // Why the last import operation answered false (the file it could not import, in a folder
    // import); cleared at the start of every public import operation.
    std::string LastImportError;
    // What every import does besides replacing (see transfer/ImportOptions.h); the defaults are
    // the import that replaces and stores templates as they come. With SkipSame, or Replace off, a
    // file whose report stays as it is answers true and raises both events, OnAfterImportReport
    // with the id of the report left in place.
    TImportOptions ImportOptions;
    // What the last ImportReport did with its file: the action, the target, the reports of the name
    // it looked at (with the options that make it look), the backups it wrote and the item; set
    // before OnAfterImportReport fires. Where it raised or answered false, what it had found.
    TImportStep LastImport;

    // The statements of AdoQ (EInvalidOperation when it is unassigned) and the names as they stand
    // (after Initialize: the explorer's): for the host's management actions, which the component's own
    // methods do not cover.
    [[nodiscard]] TExplorerStatements Statements() const;

  protected:
    // The explorer and the query, or EInvalidOperation naming the one that is unassigned.
    [[nodiscard]] rb::TppReportExplorer& Explorer() const;
    [[nodiscard]] ado::TADOQuery& Query() const;
    // Empties FolderList through the explorer's FreeItems, or by itself when no explorer is assigned.
    void EmptyFolderList();
    // True between InitializeProgressForm and FinishProgressForm.
    [[nodiscard]] bool ProgressRunOpen() const { return progressRun_ != TProgressRun::None; }
    // The window that the open run shows, or none (no run open, or a run without the window).
    [[nodiscard]] TfrmRuzoruzIvovizev* ProgressWindow() const;
    // Raises rtl::EArgumentError for the first table or column setting that is no identifier.
    void CheckNameSettings() const;
    // After Initialize: the exchange record of PasswordPatern and the item columns in force.
    [[nodiscard]] TExchangeRecord ExchangeRecord();
    // The name codec of FolderDelimiter and RecycleBinDelimiter, on the statements.
    [[nodiscard]] TNameCodec NameCodec();
    // Decodes a base name (see DecodeName) and keeps TargetFolderId and DecodedFolderName as the
    // codec's result says.
    [[nodiscard]] TResolvedName ResolveName(std::string_view baseName);

  private:
    enum class TProgressRun { None, WithoutWindow, WithWindow };
    // The folder FolderName under ParentId, made when there is none, in FolderId; false when it
    // could not be made. Serialised with every other import's look-up of that name under that parent
    // (for the transaction in progress); the id of a folder made here is the one its insert gave
    // back. Of folders that share the name already, the lowest id is taken and OnNotice says so,
    // naming every id.
    [[nodiscard]] bool FindOrInsertFolder(std::string_view FolderName, std::int32_t ParentId,
                                          std::int32_t& FolderId);
    // Whether the progress operations work on the window: as the open run settled it, or, outside
    // a run, as ShowProgress says.
    [[nodiscard]] bool ProgressWindowInUse() const;
    // ---- export and import (component/TransferMethods.cpp) ----
    class TTransferHost;
    // The transfer for one operation, on the component's host for it (made on first use) and its
    // fields.
    [[nodiscard]] TTransfer Transfer();

    // ---- the editor windows' host (component/EditorMethods.cpp) ----
    class TEditorHost;
    // Made on first use; it outlives the windows, which the destructor closes first.
    [[nodiscard]] IEditorHost& EditorHost();

    TProgressRun progressRun_ = TProgressRun::None;
    // The exchange files that the exports of the progress run in progress wrote, each with the item
    // id of its report: no other report of the run writes over one. Emptied as a run opens and ends.
    std::map<std::string, std::int32_t> runFiles_;
    // What the folder run in progress has read (database/FolderRunCache.h), which the statements
    // use; set by the transfer for the run.
    std::unique_ptr<TFolderRunCache> runCache_;
    std::unique_ptr<IEditorHost> editorHost_;
    // The line the template editor opens at (EditTemplate with a line), 0 otherwise.
    int templateLine_ = 0;
    std::unique_ptr<ITransferHost> transferHost_;
};

// Registers TVuzazuz on the palette page "RBuilder".
VUZAZUZ_API void Register();

}  // namespace vuzazuz
