#include "apps/explorer/ExplorerWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <map>
#include <set>

#include "component/DefaultKey.h"
#include "component/Vuzazuz.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/Pipeline.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace vuzazuz::explorer {

namespace {

constexpr int kIdRole = Qt::UserRole;

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// The settings dialog: one field per setting, filled from and read back into ExplorerSettings.
class SettingsDialog : public QDialog {
  public:
    SettingsDialog(const ExplorerSettings& s, QWidget* parent) : QDialog(parent) {
        setWindowTitle("Settings");
        auto* form = new QFormLayout(this);
        exportDir_ = new QLineEdit(s.exportDirectory, this);
        importDir_ = new QLineEdit(s.importDirectory, this);
        autoNames_ = new QCheckBox("File names carry the folder path", this);
        autoNames_->setChecked(s.autoNames);
        showProgress_ = new QCheckBox("Show the progress window for folders", this);
        showProgress_->setChecked(s.showProgress);
        key_ = new QLineEdit(s.key.value_or(QString()), this);
        key_->setPlaceholderText("the default key");
        key_->setEchoMode(QLineEdit::Password);
        key_->setToolTip("Kept for this session only; it is never stored");
        defaultKey_ = new QCheckBox("Use the default key", this);
        defaultKey_->setChecked(!s.key.has_value());
        key_->setEnabled(s.key.has_value());
        connect(defaultKey_, &QCheckBox::toggled, key_, [this](bool on) { key_->setEnabled(!on); });
        folderDelimiter_ = new QLineEdit(s.folderDelimiter, this);
        recycleBinDelimiter_ = new QLineEdit(s.recycleBinDelimiter, this);
        format_ = new QComboBox(this);
        format_->addItems({"binary", "text"});
        format_->setCurrentIndex(s.textTemplates ? 1 : 0);
        folderTable_ = new QLineEdit(s.folderTable, this);
        folderTable_->setObjectName("folderTable");
        itemTable_ = new QLineEdit(s.itemTable, this);
        itemTable_->setObjectName("itemTable");
        for (QLineEdit* table : {folderTable_, itemTable_}) {
            table->setToolTip("A plain SQL name, or one in double quotes to keep its letter case");
        }
        form->addRow("Export directory", exportDir_);
        form->addRow("Import directory", importDir_);
        form->addRow("", autoNames_);
        form->addRow("", showProgress_);
        form->addRow("", defaultKey_);
        form->addRow("Key", key_);
        form->addRow("Folder delimiter", folderDelimiter_);
        form->addRow("Recycle bin delimiter", recycleBinDelimiter_);
        form->addRow("Imported templates", format_);
        form->addRow("Folder table", folderTable_);
        form->addRow("Item table", itemTable_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }

    [[nodiscard]] ExplorerSettings Result() const {
        ExplorerSettings s;
        s.exportDirectory = exportDir_->text();
        s.importDirectory = importDir_->text();
        s.autoNames = autoNames_->isChecked();
        s.showProgress = showProgress_->isChecked();
        if (!defaultKey_->isChecked()) {
            s.key = key_->text();
        }
        s.folderDelimiter = folderDelimiter_->text();
        s.recycleBinDelimiter = recycleBinDelimiter_->text();
        s.textTemplates = format_->currentIndex() == 1;
        s.folderTable = folderTable_->text().trimmed();
        s.itemTable = itemTable_->text().trimmed();
        return s;
    }

  private:
    QLineEdit* exportDir_;
    QLineEdit* importDir_;
    QCheckBox* autoNames_;
    QCheckBox* showProgress_;
    QLineEdit* key_;
    QCheckBox* defaultKey_;
    QLineEdit* folderDelimiter_;
    QLineEdit* recycleBinDelimiter_;
    QComboBox* format_;
    QLineEdit* folderTable_;
    QLineEdit* itemTable_;
};

}  // namespace

ExplorerSettings ExplorerSettings::Load(QSettings& store) {
    ExplorerSettings s;
    s.exportDirectory = store.value("exportDirectory", s.exportDirectory).toString();
    s.importDirectory = store.value("importDirectory", s.importDirectory).toString();
    s.autoNames = store.value("autoNames", s.autoNames).toBool();
    s.showProgress = store.value("showProgress", s.showProgress).toBool();
    // A key of the user's own is a secret: it lives for the session only and is never stored.
    store.remove("key");
    s.folderDelimiter = store.value("folderDelimiter", s.folderDelimiter).toString();
    s.recycleBinDelimiter = store.value("recycleBinDelimiter", s.recycleBinDelimiter).toString();
    s.textTemplates = store.value("templateFormat", "binary").toString() == "text";
    s.folderTable = store.value("folderTable", s.folderTable).toString();
    s.itemTable = store.value("itemTable", s.itemTable).toString();
    return s;
}

void ExplorerSettings::Save(QSettings& store) const {
    store.setValue("exportDirectory", exportDirectory);
    store.setValue("importDirectory", importDirectory);
    store.setValue("autoNames", autoNames);
    store.setValue("showProgress", showProgress);
    store.remove("key");  // kept for this session only (see Load)
    store.setValue("folderDelimiter", folderDelimiter);
    store.setValue("recycleBinDelimiter", recycleBinDelimiter);
    store.setValue("templateFormat", textTemplates ? "text" : "binary");
    store.setValue("folderTable", folderTable);
    store.setValue("itemTable", itemTable);
    store.sync();
}

ExplorerWindow::ExplorerWindow(std::unique_ptr<QSettings> store, QWidget* parent)
    : QMainWindow(parent),
      store_(std::move(store)),
      settings_(ExplorerSettings::Load(*store_)),
      explorer_(std::make_unique<rb::TppReportExplorer>(nullptr)),
      component_(std::make_unique<TVuzazuz>(nullptr)) {
    component_->SetReportExplorer(explorer_.get());
    ApplySettings();
    setWindowTitle("Vuzazuz explorer");
    resize(900, 560);

    auto* splitter = new QSplitter(this);
    folders_ = new QTreeWidget(splitter);
    folders_->setHeaderLabel("Folders");
    items_ = new QTableWidget(0, 5, splitter);
    items_->setHorizontalHeaderLabels({"Name", "Id", "Size", "Type", "Modified"});
    items_->setSelectionBehavior(QAbstractItemView::SelectRows);
    items_->setSelectionMode(QAbstractItemView::SingleSelection);
    items_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    items_->verticalHeader()->hide();
    items_->horizontalHeader()->setStretchLastSection(true);
    for (const auto& [column, width] :
         {std::pair{0, 240}, std::pair{1, 60}, std::pair{2, 70}, std::pair{3, 50}}) {
        items_->setColumnWidth(column, width);
    }
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 640});
    setCentralWidget(splitter);
    BuildActions();
    connect(folders_, &QTreeWidget::currentItemChanged, this, [this] {
        ShowItems();
        UpdateActions();
    });
    connect(items_, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(items_, &QTableWidget::cellDoubleClicked, this, [this] { editTemplateAction->trigger(); });

    // Errors raised inside the component's windows are shown there; the window stays open.
    vcl::Application().Title = "Vuzazuz explorer";
    vcl::Application().OnException = [](const rtl::Exception& error) {
        (void)vcl::MessageDlg(error.Message(), vcl::TMsgDlgType::mtError, {vcl::TMsgDlgBtn::mbOK});
    };
    UpdateActions();
    ShowStatus("No database is open: choose one with Database > Open");
}

ExplorerWindow::~ExplorerWindow() {
    vcl::Application().OnException = nullptr;
    // The component goes first: its windows refer to it, and it refers to the query.
    component_.reset();
    CloseDatabase();
}

void ExplorerWindow::BuildActions() {
    auto add = [this](const QString& text, const QKeySequence& key, void (ExplorerWindow::*slot)()) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto run = [this](const QString& text, const QKeySequence& key, std::function<void()> body) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, std::move(body));
        return action;
    };
    openDatabaseAction =
        add("Open database file...", QKeySequence::Open, &ExplorerWindow::ChooseDatabaseFile);
    openServerAction = add("Open server database...", {}, &ExplorerWindow::ChooseServer);
    refreshAction = run("Refresh", QKeySequence::Refresh, [this] {
        Run("Refresh", [this] {
            Reload();
            return QString("Lists refreshed: %1 folders, %2 reports")
                .arg(folderRows_.size())
                .arg(itemRows_.size());
        });
    });
    settingsAction = add("Settings...", {}, &ExplorerWindow::ShowSettings);

    exportReportAction = run("Export report", {}, [this] {
        const Item* item = SelectedItem();
        if (item == nullptr) {
            return;
        }
        const std::string name = item->name;
        const std::int32_t id = item->id;
        Run("Export of \"" + Q(name) + "\"", [this, id, name] {
            if (!component_->ExportReport(id)) {
                throw rtl::Exception(component_->LastExportError.empty() ? "the report has no template"
                                                                         : component_->LastExportError);
            }
            return "Exported \"" + Q(name) + "\" into " + Q(rtl::ExpandFileName(component_->ExportDirectory));
        });
    });
    auto exportFolder = [this](bool tree) {
        const std::optional<std::int32_t> folder = SelectedFolder();
        if (!folder) {
            return;
        }
        Run(tree ? "Export of the folder tree" : "Export of the folder", [this, folder, tree] {
            const bool ok =
                tree ? component_->ExportFolderWithSubFolders(*folder) : component_->ExportFolder(*folder);
            if (!ok) {
                throw rtl::Exception(component_->LastExportError.empty() ? "the export stopped"
                                                                         : component_->LastExportError);
            }
            return QString(tree ? "Exported the folder tree into %1" : "Exported the folder into %1")
                .arg(Q(rtl::ExpandFileName(component_->ExportDirectory)));
        });
    };
    exportFolderAction = run("Export folder", {}, [exportFolder] { exportFolder(false); });
    exportTreeAction = run("Export folder with subfolders", {}, [exportFolder] { exportFolder(true); });

    importFileAction = run("Import file...", {}, [this] {
        Run("Import", [this] {
            const bool ok = component_->ImportReport();
            Reload();
            return ok ? QString("Imported into folder %1").arg(component_->TargetFolderId)
                      : QString("Nothing imported (cancelled, or the import did not complete)");
        });
    });
    importHereAction = run("Import file into this folder...", {}, [this] {
        const std::optional<std::int32_t> folder = SelectedFolder();
        if (!folder) {
            return;
        }
        Run("Import", [this, folder] {
            const bool ok = component_->ImportReportHere(*folder);
            Reload();
            return ok ? QString("Imported into folder %1").arg(*folder)
                      : QString("Nothing imported (cancelled, or the import did not complete)");
        });
    });
    importDirectoryAction = run("Import directory...", {}, [this] {
        Run("Import of a directory", [this] {
            const bool ok = component_->ImportFolder();
            Reload();
            return ok ? QString("Imported the directory")
                      : QString("Nothing imported (cancelled, or the import did not complete)");
        });
    });
    editTemplateAction = run("Edit template", {}, [this] {
        const Item* item = SelectedItem();
        if (item == nullptr) {
            return;
        }
        const std::int32_t id = item->id;
        const std::string name = item->name;
        Run("Template editor", [this, id, name] {
            component_->EditTemplate(id, name);
            return "Template editor of \"" + Q(name) + "\" closed";
        });
    });
    editExchangeFileAction = run("Edit exchange file...", {}, [this] {
        Run("Exchange file editor", [this] {
            std::string file;
            if (!component_->SelectReportFile(component_->ImportDirectory, file)) {
                return QString("No file chosen");
            }
            component_->EditExchangeFile(file);
            return "Exchange file editor of " + Q(file) + " closed";
        });
    });

    QMenu* database = menuBar()->addMenu("&Database");
    database->addActions({openDatabaseAction, openServerAction, refreshAction, settingsAction});
    QMenu* exports = menuBar()->addMenu("&Export");
    exports->addActions({exportReportAction, exportFolderAction, exportTreeAction});
    QMenu* imports = menuBar()->addMenu("&Import");
    imports->addActions({importFileAction, importHereAction, importDirectoryAction});
    QMenu* edit = menuBar()->addMenu("E&dit");
    edit->addActions({editTemplateAction, editExchangeFileAction});

    QToolBar* bar = addToolBar("Operations");
    bar->setObjectName("operations");
    bar->addActions({refreshAction, exportReportAction, exportFolderAction, exportTreeAction});
    bar->addSeparator();
    bar->addActions({importFileAction, importHereAction, importDirectoryAction});
    bar->addSeparator();
    bar->addActions({editTemplateAction, editExchangeFileAction});
}

void ExplorerWindow::Run(const QString& what, const std::function<QString()>& operation) {
    try {
        ShowStatus(operation());
    } catch (const std::exception& error) {
        ShowError(what + " failed: " + Q(error.what()));
    }
    UpdateActions();
}

void ExplorerWindow::ShowStatus(const QString& text) {
    statusBar()->showMessage(text);
}

void ExplorerWindow::ShowError(const QString& text) {
    ShowStatus(text);
    // Not modal for the application: the window stays usable while the message is up.
    auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

QString ExplorerWindow::StatusText() const {
    return statusBar()->currentMessage();
}

void ExplorerWindow::ApplySettings() {
    TVuzazuz& c = *component_;
    c.ExportDirectory = S(settings_.exportDirectory);
    c.ImportDirectory = S(settings_.importDirectory);
    c.AutoNames = settings_.autoNames;
    c.ShowProgress = settings_.showProgress;
    c.PasswordPatern = settings_.key ? S(*settings_.key) : std::string(kDefaultKey);
    c.FolderDelimiter = S(settings_.folderDelimiter);
    c.RecycleBinDelimiter = S(settings_.recycleBinDelimiter);
    explorer_->TemplateFormat =
        settings_.textTemplates ? rb::TppFormatType::ftASCII : rb::TppFormatType::ftBinary;
    explorer_->FolderTableName = S(settings_.folderTable);
    explorer_->ItemTableName = S(settings_.itemTable);
}

void ExplorerWindow::SetSettings(const ExplorerSettings& settings) {
    settings_ = settings;
    settings_.Save(*store_);
    ApplySettings();
}

void ExplorerWindow::ShowSettings() {
    SettingsDialog dialog(settings_, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const ExplorerSettings chosen = dialog.Result();
    if (chosen.folderDelimiter.isEmpty() || chosen.recycleBinDelimiter.isEmpty()) {
        ShowError("Settings not changed: the delimiters must not be empty");
        return;
    }
    try {
        (void)ado::SqlIdentifier("folder table name", S(chosen.folderTable));
        (void)ado::SqlIdentifier("item table name", S(chosen.itemTable));
    } catch (const rtl::EArgumentError& e) {
        ShowError("Settings not changed: " + Q(e.Message()));
        return;
    }
    const bool otherTables =
        chosen.folderTable != settings_.folderTable || chosen.itemTable != settings_.itemTable;
    SetSettings(chosen);
    ShowStatus("Settings saved");
    if (otherTables && HasDatabase()) {
        // The lists come from the tables now named, on the same connection.
        Run("Reading the lists", [this] {
            rb::RequireExplorerTables(*connection_, *explorer_);
            dataSets_ = std::make_unique<rb::TppExplorerDataSets>(*explorer_, *connection_);
            ReadLists();
            return QString("Settings saved: %1 folders, %2 reports")
                .arg(folderRows_.size())
                .arg(itemRows_.size());
        });
    }
}

void ExplorerWindow::ChooseDatabaseFile() {
    const QString file = QFileDialog::getOpenFileName(this, "Open explorer database", {},
                                                      "SQLite databases (*.db *.sqlite);;All files (*)");
    if (!file.isEmpty()) {
        (void)OpenDatabase(file);
    }
}

void ExplorerWindow::ChooseServer() {
    bool ok = false;
    const QString url =
        QInputDialog::getText(this, "Open server database", "PostgreSQL URL (postgresql://...)",
                              QLineEdit::Normal, "postgresql://", &ok);
    if (ok && !url.isEmpty()) {
        (void)OpenDatabase(url);
    }
}

bool ExplorerWindow::HasDatabase() const {
    return dataSets_ != nullptr;
}

void ExplorerWindow::CloseDatabase() {
    if (component_ != nullptr) {
        component_->SetAdoQuery(nullptr);
    }
    query_.reset();
    dataSets_.reset();
    connection_.reset();
}

bool ExplorerWindow::OpenDatabase(const QString& url) {
    const std::string text = S(url.trimmed());
    try {
        // Opening must not make a database: a file that is not there is an error, not a new file.
        auto connection = std::make_unique<ado::TADOConnection>(text, ado::TOpenMode::omReadWrite);
        connection->Open();
        rb::RequireExplorerTables(*connection, *explorer_);
        auto dataSets = std::make_unique<rb::TppExplorerDataSets>(*explorer_, *connection);
        auto query = std::make_unique<ado::TADOQuery>(connection.get());
        CloseDatabase();
        connection_ = std::move(connection);
        dataSets_ = std::move(dataSets);
        query_ = std::move(query);
        component_->SetAdoQuery(query_.get());
    } catch (const std::exception& error) {
        // The previous database (if any) still feeds the explorer; the failed one's data sets
        // pointed the pipelines elsewhere only while they lived.
        if (dataSets_ != nullptr) {
            explorer_->FolderPipeline.SetDataSource(&dataSets_->FolderSource);
            explorer_->ItemPipeline.SetDataSource(&dataSets_->ItemSource);
        }
        ShowError("Cannot open \"" + Q(ado::WithoutPassword(text)) + "\": " + Q(error.what()));
        UpdateActions();
        return false;
    }
    databaseName_ = Q(ado::WithoutPassword(text));
    setWindowTitle("Vuzazuz explorer - " + databaseName_);
    Run("Reading the lists", [this] {
        ReadLists();
        return QString("Opened %1: %2 folders, %3 reports")
            .arg(databaseName_)
            .arg(folderRows_.size())
            .arg(itemRows_.size());
    });
    return true;
}

void ExplorerWindow::Reload() {
    if (!HasDatabase()) {
        throw rtl::EInvalidOperation("no database is open");
    }
    component_->RefreshLists();
    ReadLists();
}

void ExplorerWindow::ReadLists() {
    const rb::TppFolderFieldNames& fn = explorer_->FolderFieldNames;
    const rb::TppItemFieldNames& in = explorer_->ItemFieldNames;
    std::vector<Folder> folders;
    ado::TDataSet& f = *explorer_->FolderPipeline.GetDataSource()->DataSet;
    for (; !f.Eof(); f.Next()) {
        folders.push_back({component_->VarToInt(f.FieldByName(fn.FolderId).Value()),
                           f.FieldByName(fn.Name).AsString(),
                           component_->VarToInt(f.FieldByName(fn.ParentId).Value())});
    }
    std::vector<Item> items;
    ado::TDataSet& i = *explorer_->ItemPipeline.GetDataSource()->DataSet;
    for (; !i.Eof(); i.Next()) {
        const ado::TField& modified = i.FieldByName(in.Modified);
        items.push_back({component_->VarToInt(i.FieldByName(in.ItemId).Value()),
                         component_->VarToInt(i.FieldByName(in.FolderId).Value()),
                         i.FieldByName(in.Name).AsString(),
                         component_->VarToInt(i.FieldByName(in.Size).Value()),
                         component_->VarToInt(i.FieldByName(in.ItemType).Value()),
                         modified.IsNull() ? 0.0 : modified.AsFloat()});
    }
    folderRows_ = std::move(folders);
    itemRows_ = std::move(items);
    ShowFolders();
}

void ExplorerWindow::ShowFolders() {
    const std::optional<std::int32_t> selected = SelectedFolder();
    folders_->clear();
    auto* root = new QTreeWidgetItem(folders_, {"All folders"});
    root->setData(0, kIdRole, 0);
    std::map<std::int32_t, QTreeWidgetItem*> nodes{{0, root}};
    // Parents first; a folder whose parent never shows up (missing, or a loop) goes under the root.
    std::vector<const Folder*> pending;
    for (const Folder& folder : folderRows_) {
        pending.push_back(&folder);
    }
    while (!pending.empty()) {
        std::vector<const Folder*> later;
        for (const Folder* folder : pending) {
            const auto parent = nodes.find(folder->parent);
            if (parent == nodes.end() || folder->id == 0) {
                later.push_back(folder);
                continue;
            }
            auto* node = new QTreeWidgetItem(parent->second, {Q(folder->name)});
            node->setData(0, kIdRole, folder->id);
            nodes.emplace(folder->id, node);
        }
        if (later.size() == pending.size()) {
            for (const Folder* folder : later) {
                if (folder->id != 0 && !nodes.contains(folder->id)) {
                    auto* node = new QTreeWidgetItem(root, {Q(folder->name)});
                    node->setData(0, kIdRole, folder->id);
                    nodes.emplace(folder->id, node);
                }
            }
            break;
        }
        pending = std::move(later);
    }
    auto* bin = new QTreeWidgetItem(folders_, {"Recycle bin"});
    bin->setData(0, kIdRole, kRecycleBin);
    nodes.emplace(kRecycleBin, bin);
    folders_->expandAll();
    const auto again = nodes.find(selected.value_or(0));
    folders_->setCurrentItem(again != nodes.end() ? again->second : root);
    ShowItems();
}

void ExplorerWindow::ShowItems() {
    const std::optional<std::int32_t> folder = SelectedFolder();
    shownItems_.clear();
    for (const Item& item : itemRows_) {
        const bool inBin = item.folder < 0;
        if (folder && (*folder == kRecycleBin ? inBin : item.folder == *folder && !inBin)) {
            shownItems_.push_back(&item);
        }
    }
    items_->clearContents();
    items_->setRowCount(static_cast<int>(shownItems_.size()));
    for (int row = 0; row < static_cast<int>(shownItems_.size()); ++row) {
        const Item& item = *shownItems_[static_cast<std::size_t>(row)];
        const QStringList cells = {Q(item.name), QString::number(item.id), QString::number(item.size),
                                   QString::number(item.type),
                                   item.modified == 0 ? QString() : Q(rtl::DateTimeToStr(item.modified))};
        for (int column = 0; column < cells.size(); ++column) {
            items_->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
}

std::optional<std::int32_t> ExplorerWindow::SelectedFolder() const {
    const QTreeWidgetItem* current = folders_ != nullptr ? folders_->currentItem() : nullptr;
    if (current == nullptr) {
        return std::nullopt;
    }
    return current->data(0, kIdRole).toInt();
}

const ExplorerWindow::Item* ExplorerWindow::SelectedItem() const {
    const QList<QTableWidgetItem*> selected = items_->selectedItems();
    if (selected.isEmpty()) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(selected.front()->row());
    return row < shownItems_.size() ? shownItems_[row] : nullptr;
}

void ExplorerWindow::UpdateActions() {
    const bool open = HasDatabase();
    const std::optional<std::int32_t> folder = SelectedFolder();
    const bool realFolder = open && folder && *folder != kRecycleBin;
    refreshAction->setEnabled(open);
    exportReportAction->setEnabled(open && SelectedItem() != nullptr);
    editTemplateAction->setEnabled(open && SelectedItem() != nullptr);
    exportFolderAction->setEnabled(realFolder);
    exportTreeAction->setEnabled(realFolder);
    importFileAction->setEnabled(open);
    importHereAction->setEnabled(realFolder);
    importDirectoryAction->setEnabled(open);
    editExchangeFileAction->setEnabled(true);
}

}  // namespace vuzazuz::explorer
