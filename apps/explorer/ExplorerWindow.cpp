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

#include "component/Vuzazuz.h"
#include "datafile/DefaultKey.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ExplorerSchema.h"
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
    : QMainWindow(parent), store_(std::move(store)), settings_(ExplorerSettings::Load(*store_)) {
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
                .arg(listing_.Folders().size())
                .arg(listing_.Items().size());
        });
    });
    settingsAction = add("Settings...", {}, &ExplorerWindow::ShowSettings);

    exportReportAction = run("Export report", {}, [this] {
        const host::ListedItem* item = SelectedItem();
        if (item == nullptr) {
            return;
        }
        const std::string name = item->name;
        const std::int32_t id = item->id;
        Run("Export of \"" + Q(name) + "\"", [this, id] {
            return Outcome(host::ExportItem(Component(), id), "exported",
                           " into " + Q(rtl::ExpandFileName(Component().ExportDirectory)));
        });
    });
    auto exportFolder = [this](bool tree) {
        const std::optional<std::int32_t> folder = SelectedFolder();
        if (!folder) {
            return;
        }
        Run(tree ? "Export of the folder tree" : "Export of the folder", [this, folder, tree] {
            return Outcome(host::ExportFolder(Component(), *folder, tree), "exported",
                           " into " + Q(rtl::ExpandFileName(Component().ExportDirectory)));
        });
    };
    exportFolderAction = run("Export folder", {}, [exportFolder] { exportFolder(false); });
    exportTreeAction = run("Export folder with subfolders", {}, [exportFolder] { exportFolder(true); });

    importFileAction = run("Import file...", {}, [this] {
        Run("Import", [this] {
            const bool ok = Component().ImportReport();
            Reload();
            return ok ? QString("Imported into folder %1").arg(Component().TargetFolderId)
                      : QString("Nothing imported (cancelled, or the import did not complete)");
        });
    });
    importHereAction = run("Import file into this folder...", {}, [this] {
        const std::optional<std::int32_t> folder = SelectedFolder();
        if (!folder) {
            return;
        }
        Run("Import", [this, folder] {
            const bool ok = Component().ImportReportHere(*folder);
            Reload();
            return ok ? QString("Imported into folder %1").arg(*folder)
                      : QString("Nothing imported (cancelled, or the import did not complete)");
        });
    });
    importDirectoryAction = run("Import directory...", {}, [this] {
        Run("Import of a directory", [this] {
            std::string directory;
            if (!Component().SelectReportFolder(directory)) {
                return QString("Nothing imported (no directory chosen)");
            }
            const host::RunOutcome outcome = host::ImportDirectory(Component(), directory);
            Reload();
            return Outcome(outcome, "imported", " from " + Q(directory));
        });
    });
    editTemplateAction = run("Edit template", {}, [this] {
        const host::ListedItem* item = SelectedItem();
        if (item == nullptr) {
            return;
        }
        const std::int32_t id = item->id;
        const std::string name = item->name;
        Run("Template editor", [this, id, name] {
            Component().EditTemplate(id, name);
            return "Template editor of \"" + Q(name) + "\" closed";
        });
    });
    editExchangeFileAction = run("Edit exchange file...", {}, [this] {
        Run("Exchange file editor", [this] {
            std::string file;
            if (!Component().SelectReportFile(Component().ImportDirectory, file)) {
                return QString("No file chosen");
            }
            Component().EditExchangeFile(file);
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

QString ExplorerWindow::Outcome(const host::RunOutcome& outcome, const char* verb, const QString& where) {
    QString text = Q(outcome.Summary(verb));
    if (outcome.Failed()) {
        throw rtl::Exception(S(text));
    }
    text[0] = text[0].toUpper();
    return text + where;
}

QString ExplorerWindow::StatusText() const {
    return statusBar()->currentMessage();
}

void ExplorerWindow::ApplySettings() {
    host::Settings s;
    s.exportDirectory = S(settings_.exportDirectory);
    s.importDirectory = S(settings_.importDirectory);
    s.autoNames = settings_.autoNames;
    s.showProgress = settings_.showProgress;
    s.key = settings_.key ? S(*settings_.key) : std::string(kDefaultKey);
    s.folderDelimiter = S(settings_.folderDelimiter);
    s.recycleBinDelimiter = S(settings_.recycleBinDelimiter);
    s.textTemplates = settings_.textTemplates;
    s.folderTable = S(settings_.folderTable);
    s.itemTable = S(settings_.itemTable);
    session_.Apply(s);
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
            session_.UseLayout();
            ReadLists();
            return QString("Settings saved: %1 folders, %2 reports")
                .arg(listing_.Folders().size())
                .arg(listing_.Items().size());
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
    const QString url = QInputDialog::getText(this, "Open server database",
                                              "PostgreSQL server (postgresql://... or host=... dbname=...)",
                                              QLineEdit::Normal, "postgresql://", &ok);
    if (ok && !url.isEmpty()) {
        (void)OpenDatabase(url);
    }
}

bool ExplorerWindow::HasDatabase() const {
    return session_.IsOpen();
}

bool ExplorerWindow::OpenDatabase(const QString& url) {
    const std::string text = S(url.trimmed());
    try {
        session_.Open(text);
    } catch (const std::exception& error) {
        ShowError("Cannot open \"" + Q(ado::DescribeConnection(text)) +
                  "\": " + Q(ado::WithoutPassword(error.what(), text)));
        UpdateActions();
        return false;
    }
    databaseName_ = Q(session_.DisplayName());
    setWindowTitle("Vuzazuz explorer - " + databaseName_);
    Run("Reading the lists", [this] {
        ReadLists();
        return QString("Opened %1: %2 folders, %3 reports")
            .arg(databaseName_)
            .arg(listing_.Folders().size())
            .arg(listing_.Items().size());
    });
    return true;
}

void ExplorerWindow::Reload() {
    ReadLists();
}

void ExplorerWindow::ReadLists() {
    listing_ = session_.ReadListing();
    ShowFolders();
}

void ExplorerWindow::ShowFolders() {
    const std::optional<std::int32_t> selected = SelectedFolder();
    folders_->clear();
    auto* root = new QTreeWidgetItem(folders_, {"All folders"});
    root->setData(0, kIdRole, host::Listing::kRoot);
    std::map<std::int32_t, QTreeWidgetItem*> nodes{{host::Listing::kRoot, root}};
    // Folders the root does not reach (a missing parent, or a loop) hang under the root.
    for (const host::TreeNode& node : listing_.Tree()) {
        auto* item = new QTreeWidgetItem(nodes.at(node.detached ? host::Listing::kRoot : node.shownUnder),
                                         {Q(listing_.Folder(node.folder)->name)});
        item->setData(0, kIdRole, node.folder);
        nodes.emplace(node.folder, item);
    }
    auto* bin = new QTreeWidgetItem(folders_, {"Recycle bin"});
    bin->setData(0, kIdRole, kRecycleBin);
    nodes.emplace(kRecycleBin, bin);
    folders_->expandAll();
    const auto again = nodes.find(selected.value_or(host::Listing::kRoot));
    folders_->setCurrentItem(again != nodes.end() ? again->second : root);
    ShowItems();
}

void ExplorerWindow::ShowItems() {
    const std::optional<std::int32_t> folder = SelectedFolder();
    shownItems_ = folder ? listing_.ItemsIn(*folder) : std::vector<const host::ListedItem*>{};
    items_->clearContents();
    items_->setRowCount(static_cast<int>(shownItems_.size()));
    for (int row = 0; row < static_cast<int>(shownItems_.size()); ++row) {
        const host::ListedItem& item = *shownItems_[static_cast<std::size_t>(row)];
        const bool dated = !item.modified.IsNull() && !item.modified.IsEmpty();
        const QStringList cells = {Q(item.name), QString::number(item.id), QString::number(item.size),
                                   QString::number(item.type),
                                   dated ? Q(rtl::DateTimeToStr(item.modified.AsDouble())) : QString()};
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

const host::ListedItem* ExplorerWindow::SelectedItem() const {
    const QList<QTableWidgetItem*> selected = items_->selectedItems();
    if (selected.isEmpty()) {
        return nullptr;
    }
    const auto row = static_cast<std::size_t>(selected.front()->row());
    return row < shownItems_.size() ? shownItems_[row] : nullptr;
}

void ExplorerWindow::UpdateActions() {
    host::Selection selection;
    selection.databaseOpen = HasDatabase();
    selection.folder = SelectedFolder();
    if (const host::ListedItem* item = SelectedItem()) {
        selection.item = item->id;
    }
    const std::pair<QAction*, host::Action> actions[] = {
        {refreshAction, host::Action::Refresh},
        {exportReportAction, host::Action::ExportReport},
        {editTemplateAction, host::Action::EditTemplate},
        {exportFolderAction, host::Action::ExportFolder},
        {exportTreeAction, host::Action::ExportTree},
        {importFileAction, host::Action::ImportFile},
        {importHereAction, host::Action::ImportHere},
        {importDirectoryAction, host::Action::ImportDirectory},
        {editExchangeFileAction, host::Action::EditExchangeFile},
    };
    for (const auto& [action, what] : actions) {
        action->setEnabled(host::Allows(selection, what));
    }
}

}  // namespace vuzazuz::explorer
