// ExplorerWindow: the main window of vuzazuz-explorer, a host of the component on Qt.
//
// It shows the explorer database's folder tree (with the recycle bin) and the selected folder's
// items as the explorer's pipelines deliver them (sorted by a click on a column's header), and
// offers the component's operations on them: export a report, a folder or a tree into a directory
// the user picks (made when it is not there), import a file (into the folder its name encodes or
// the selected one) or a directory, edit the selected item's template (also Enter or a double
// click on it) or an exchange file, refresh. A box above the item list keeps the items whose names
// hold its text; "Find in templates" searches the templates (FindInTemplatesDialog) and opens the
// template editor at a hit's line. Exchange files and directories dropped on a folder or
// on the list are imported. The Database menu makes a new database, opens one (also one of the
// last few) and closes it. The list selects many reports (Shift, Ctrl, Ctrl+A), which an export
// writes as one run; the explorer's own actions (host::ExplorerModel) rename in place (F2), move
// (a drag onto a folder, Cut and Paste), delete to the recycle bin (Del) and restore from it, empty
// it, make folders (Ctrl+Shift+N) and undo and redo all of these and every import (Ctrl+Z,
// Ctrl+Shift+Z), an import from a backup of what it replaced. A folder
// or tree export that meets a report it cannot write asks once whether to skip it, every such one,
// or stop, and lists what it skipped at its end. The status bar counts the folder's reports and
// the selected ones; every control has an accessible name and description. The window owns the host session
// (report explorer, component and, while a database is open, the connection, the pipelines' data sets and the
// component's query). Settings (directories, names, progress, key, delimiters, template format), the
// databases opened last (never one whose connection string holds a password), the window's layout (geometry,
// splitter, columns and sort) and the folder shown last in each database are kept in the QSettings
// given. Every operation ends with its result in the status line; an error goes to
// the status line and a message box, and leaves the window usable (a database that cannot be
// opened leaves the previous one open). While an operation runs (a run lets the window handle its
// events between reports; an editor is a window of its own), nothing that would start another one
// is enabled, drops are refused and the window does not close; the progress window and its Stop
// button stay live.
// The component's own windows (progress, editors) come through the vcl Qt widgetset, which must
// be installed before the window is made. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ExplorerModel.h"
#include "host/Listing.h"
#include "host/Runs.h"
#include "host/Session.h"
#include "host/Urls.h"
#include "transfer/ImportOptions.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QTreeWidgetItem;
class QSettings;
class QSplitter;
class QTemporaryDir;
class QTableWidget;
class QTreeWidget;

namespace vuzazuz::explorer {

// The component's settings as the explorer keeps them between runs.
struct ExplorerSettings {
    QString exportDirectory;
    QString importDirectory;
    bool autoNames = true;
    bool showProgress = true;
    std::optional<QString> key;  // none: the component's default key
    QString folderDelimiter = "#";
    QString recycleBinDelimiter = "@";
    bool textTemplates = false;  // how imports store templates
    // The explorer database's tables: plain SQL identifiers or names in double quotes.
    QString folderTable = "RBFOLDER";
    QString itemTable = "RBITEM";
    // The single-byte code page in which the editors show 8-bit text that is not UTF-8.
    QString codePage = "windows-1252";

    [[nodiscard]] static ExplorerSettings Load(QSettings& store);
    void Save(QSettings& store) const;
};

class ExplorerWindow : public QMainWindow {
    Q_OBJECT

  public:
    // The folder id the tree gives the recycle bin (every negative item folder id).
    static constexpr std::int32_t kRecycleBin = host::Listing::kRecycleBin;

    explicit ExplorerWindow(std::unique_ptr<QSettings> store, QWidget* parent = nullptr);
    ~ExplorerWindow() override;

    // Opens a database URL in any form the command line takes (an existing file only: it is neither
    // created nor has its journal mode changed) holding the explorer's tables (those the settings
    // name); true when open. On failure the error is shown and nothing changes.
    bool OpenDatabase(const QString& url);
    // Makes the explorer's tables in a database file (made when it is not there, by the embedded default) and
    // opens it; a file that holds a database without them gets them only when the user agrees.
    bool CreateDatabase(const QString& file);
    // Opens the database that was open when the window last closed; false when there is none or
    // it cannot be opened.
    bool ReopenLast();
    // Opens the server database of the fields (the "Open server database" dialog's); false, with
    // the reason shown, when it cannot.
    bool OpenServer(const host::ServerFields& fields);
    void CloseDatabase();
    // The databases opened last, the latest first, as Database > Open recent offers them.
    [[nodiscard]] QStringList RecentDatabases() const;
    [[nodiscard]] const ExplorerSettings& Settings() const { return settings_; }
    void SetSettings(const ExplorerSettings& settings);

    [[nodiscard]] QTreeWidget* FolderTree() const { return folders_; }
    [[nodiscard]] QTableWidget* ItemTable() const { return items_; }
    // The box whose text the item list's names must hold.
    [[nodiscard]] QLineEdit* NameFilter() const { return nameFilter_; }
    [[nodiscard]] QSplitter* Splitter() const { return splitter_; }
    [[nodiscard]] QMenu* RecentMenu() const { return recentMenu_; }
    [[nodiscard]] QString StatusText() const;
    [[nodiscard]] TVuzazuz& Component() { return session_.Component(); }

    // The actions, by what they do.
    QAction* newDatabaseAction = nullptr;
    QAction* openDatabaseAction = nullptr;
    QAction* openServerAction = nullptr;
    QAction* closeDatabaseAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* exportReportAction = nullptr;
    QAction* exportFolderAction = nullptr;
    QAction* exportTreeAction = nullptr;
    QAction* importFileAction = nullptr;
    QAction* importHereAction = nullptr;
    QAction* importDirectoryAction = nullptr;
    QAction* editTemplateAction = nullptr;
    QAction* editExchangeFileAction = nullptr;
    QAction* findInTemplatesAction = nullptr;
    QAction* refreshAction = nullptr;
    QAction* settingsAction = nullptr;
    QAction* aboutQtAction = nullptr;
    // The explorer's own actions (host::ExplorerModel): on the selected reports, or on the folder
    // when the folder tree has the focus.
    QAction* renameAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* restoreAction = nullptr;
    QAction* emptyRecycleBinAction = nullptr;
    QAction* newFolderAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* selectAllAction = nullptr;

    // The counts of the status bar: "12 reports, 3 selected".
    [[nodiscard]] QString CountsText() const;
    [[nodiscard]] const host::ExplorerModel& Model() const { return model_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Drops on the folder tree and on the item list.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildActions();
    void ChooseNewDatabase();
    void ChooseDatabaseFile();
    void ChooseServer();
    // Opens a remembered URL, asking first for the password that was not kept with it.
    bool OpenRemembered(const QString& url);
    void ShowSettings();
    // Runs an operation: its answer goes to the status line, an error to the status line and a box.
    void Run(const QString& what, const std::function<QString()>& operation);
    // How a run ended, for the status line; a failed one is an error.
    [[nodiscard]] QString Outcome(const host::RunOutcome& outcome, const char* verb, const QString& where);
    // Asks for the directory to export into, starting at the last one; the one chosen is kept.
    [[nodiscard]] std::optional<std::string> AskExportDirectory();
    void ExportFolder(bool tree);
    void FindInTemplates();
    void ImportDropped(const QStringList& paths, std::optional<std::int32_t> into);
    // Shows what importing the paths would do (ImportPreview) and answers the import's options the
    // user accepted it with; none where the user cancelled, or the import could not be planned (the
    // error shown).
    [[nodiscard]] std::optional<TImportOptions> PreviewImport(const host::ImportablePaths& paths,
                                                              std::optional<std::int32_t> into);
    // The folder a drop at pos on the tree goes into; none for the recycle bin and empty space.
    [[nodiscard]] std::optional<std::int32_t> DropFolder(const QPoint& pos) const;
    void ShowContextMenu(QWidget* view, const QPoint& pos, const QList<QAction*>& actions);
    void RememberDatabase(const std::string& url);
    void ShowRecent();
    void SaveLayout();
    void RestoreLayout();
    void ShowAbout();
    [[nodiscard]] QString ListsText() const;
    void ShowError(const QString& text);
    void ShowStatus(const QString& text);
    // Makes the explorer reread its lists (RefreshLists), then shows them again.
    void Reload();
    // Reads the pipelines' data sets (reopened) into the tree and the table.
    void ReadLists();
    void ShowFolders();
    void ShowItems();
    void UpdateActions();
    void ApplySettings();
    [[nodiscard]] bool HasDatabase() const;
    [[nodiscard]] std::optional<std::int32_t> SelectedFolder() const;
    [[nodiscard]] const host::ListedItem* SelectedItem() const;

    // ---- the explorer's own actions (ExplorerManage.cpp) ----
    void BuildManageActions();
    // Tool tips of the actions, accessible names and descriptions of the controls.
    void DescribeControls();
    // The selected reports' ids, in list order.
    [[nodiscard]] std::vector<std::int32_t> SelectedIds() const;
    // The folder tree had the focus last (rather than the item list): Rename, Delete and Cut act on
    // its folder.
    [[nodiscard]] bool OnFolder() const;
    // Runs an action of the model: the lists are read again and show where it acted; what it
    // refused goes to the status line and a box. The outcome, when the action ran.
    std::optional<host::ActionOutcome> Manage(const QString& what,
                                              const std::function<host::ActionOutcome()>& action);
    void StartRename();
    void RenameItemTo(std::int32_t id, const QString& name);
    void RenameFolderTo(std::int32_t id, const QString& name);
    void DeleteSelected();
    void CutSelected();
    void EmptyRecycleBin();
    void NewFolder();
    // The folder's node in the tree, or null.
    [[nodiscard]] QTreeWidgetItem* FolderNode(std::int32_t id) const;
    void SelectItems(const std::vector<std::int32_t>& ids);
    void UpdateCounts();
    // Reports dragged from the list, or a folder from the tree, may be dropped on that folder.
    [[nodiscard]] bool MayDropInside(const QMimeData* data, std::optional<std::int32_t> onto) const;
    void DropInside(const QMimeData* data, std::int32_t onto);
    // Asks whether a run that meets a report it cannot write goes on.
    [[nodiscard]] host::FailureAnswer AskOnFailure(const host::RunItem& failed);
    // Shows the reports a run went past, once it has ended.
    void ShowSkipped(const host::RunOutcome& outcome);
    // Remembers the folder shown for the open database, and shows it again when it is opened.
    void RememberFolder();
    void ShowRememberedFolder();
    // The import's options with a directory for what it replaces: the user's, or the window's own
    // (made on first use, removed with the window), so that undo can put the replaced reports back.
    [[nodiscard]] TImportOptions WithUndoBackups(TImportOptions options);
    // Asks for one exchange file and imports it, into the folder given under its own name, or where
    // its name says.
    void ImportOneFile(std::optional<std::int32_t> into);

    std::unique_ptr<QSettings> store_;
    ExplorerSettings settings_;
    host::Session session_;
    QString databaseName_;
    host::Listing listing_;
    std::vector<const host::ListedItem*> shownItems_;
    QSplitter* splitter_ = nullptr;
    QTreeWidget* folders_ = nullptr;
    QTableWidget* items_ = nullptr;
    QLineEdit* nameFilter_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QLabel* counts_ = nullptr;
    host::ExplorerModel model_;
    std::unique_ptr<QTemporaryDir> undoBackups_;
    // The view that had the focus last, of the tree and the list.
    QWidget* lastView_ = nullptr;
    // A run or an editor is open (see Run).
    bool busy_ = false;
};

}  // namespace vuzazuz::explorer
