// ExplorerWindow: the main window of vuzazuz-explorer, a host of the component on Qt.
//
// It shows the explorer database's folder tree (with the recycle bin) and the selected folder's
// items as the explorer's pipelines deliver them, and offers the component's operations on them:
// export a report, a folder or a tree, import a file (into the folder its name encodes or the
// selected one) or a directory, edit the selected item's template or an exchange file, refresh.
// The window owns the host session (report explorer, component and, while a database is open,
// the connection, the pipelines' data sets and the component's query). Settings (directories, names,
// progress, key, delimiters, template format) are kept in the QSettings given. Every operation
// ends with its result in the status line; an error goes to the status line and a message box,
// and leaves the window usable (a database that cannot be opened leaves the previous one open).
// The component's own windows (progress, editors) come through the vcl Qt widgetset, which must
// be installed before the window is made. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Listing.h"
#include "host/Runs.h"
#include "host/Session.h"

class QAction;
class QLabel;
class QSettings;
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
    [[nodiscard]] const ExplorerSettings& Settings() const { return settings_; }
    void SetSettings(const ExplorerSettings& settings);

    [[nodiscard]] QTreeWidget* FolderTree() const { return folders_; }
    [[nodiscard]] QTableWidget* ItemTable() const { return items_; }
    [[nodiscard]] QString StatusText() const;
    [[nodiscard]] TVuzazuz& Component() { return session_.Component(); }

    // The actions, by what they do.
    QAction* openDatabaseAction = nullptr;
    QAction* openServerAction = nullptr;
    QAction* exportReportAction = nullptr;
    QAction* exportFolderAction = nullptr;
    QAction* exportTreeAction = nullptr;
    QAction* importFileAction = nullptr;
    QAction* importHereAction = nullptr;
    QAction* importDirectoryAction = nullptr;
    QAction* editTemplateAction = nullptr;
    QAction* editExchangeFileAction = nullptr;
    QAction* refreshAction = nullptr;
    QAction* settingsAction = nullptr;

  private:
    void BuildActions();
    void ChooseDatabaseFile();
    void ChooseServer();
    void ShowSettings();
    // Runs an operation: its answer goes to the status line, an error to the status line and a box.
    void Run(const QString& what, const std::function<QString()>& operation);
    // Shows how a run ended; a failed one is an error.
    [[nodiscard]] QString Outcome(const host::RunOutcome& outcome, const char* verb, const QString& where);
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

    std::unique_ptr<QSettings> store_;
    ExplorerSettings settings_;
    host::Session session_;
    QString databaseName_;
    host::Listing listing_;
    std::vector<const host::ListedItem*> shownItems_;
    QTreeWidget* folders_ = nullptr;
    QTableWidget* items_ = nullptr;
};

}  // namespace vuzazuz::explorer
