/*
 * Runs the explorer's main window: it joins the folder tree and the item list to a host session.
 * Work such as exports, imports and edits goes through Run, which marks the window busy, carries
 * out one operation and shows its status or its error. ReadLists fetches a listing, ShowFolders
 * rebuilds the tree from it, and ShowItems fills the table and keeps pointers into that listing,
 * so the two have to be replaced together. UpdateActions works out what is enabled from the
 * selection, the busy flag and the undo model. Settings pass from the store through
 * ExplorerSettings to the session.
 */
#include "apps/explorer/ExplorerWindow.h"
#include "apps/explorer/ImportPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>
#include <map>
#include <stdexcept>

#include "apps/explorer/ExplorerViews.h"
#include "apps/explorer/FindInTemplates.h"
#include "component/Vuzazuz.h"
#include "datafile/DefaultKey.h"
#include "host/Search.h"
#include "host/Urls.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace vuzazuz::explorer {

namespace {

// How many databases Database > Open recent offers.
constexpr int kRecentCount = 5;
// The first entry holds the list of URLs, newest first, and the second the one URL that ReopenLast
// opens. CloseDatabase removes the second alone, so a closed database stays in the recent menu but
// is not opened again at the next start.
constexpr const char* kRecentKey = "recentDatabases";
constexpr const char* kLastKey = "lastDatabase";
// A cell of the item list that sorts by its number where it has one, else by its text.
class ItemCell : public QTableWidgetItem {
  public:
    explicit ItemCell(const QString& text, std::optional<double> number = std::nullopt)
        : QTableWidgetItem(text), number_(number) {}
    // Both cells need a number to be compared by number: sizes 900 and 1000 then sort in that
    // order, where as text "1000" would come before "900". If either lacks one, the texts are
    // compared by the rules of the user's locale.
    bool operator<(const QTableWidgetItem& other) const override {
        const auto* cell = dynamic_cast<const ItemCell*>(&other);
        if (cell != nullptr && number_ && cell->number_) {
            return *number_ < *cell->number_;
        }
        return QString::localeAwareCompare(text(), other.text()) < 0;
    }

  private:
    // Fixed at construction and independent of the text shown: a date cell shows a formatted date
    // and sorts by the value behind it.
    std::optional<double> number_;
};

// The paths of the local files in a drop.
QStringList DroppedFiles(const QMimeData* data) {
    // Web links and other URLs that are not local are left out; directories stay, since they are
    // local paths too. Null data gives an empty list.
    QStringList paths;
    if (data != nullptr) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        }
    }
    return paths;
}

// The open database as the caption and the status line name it, however it was opened: a file by
// its whole path, a server by its connection string without the password.
QString DatabaseName(const std::string& url) {
    return Q(host::DatabaseTitle(url));
}

// Passes the paths on as UTF-8 and gets them back sorted into files, directories and others. The
// drag code asks the result whether it is empty to decide if a drop is welcome at all.
host::ImportablePaths Importable(const QStringList& paths) {
    std::vector<std::string> all;
    for (const QString& path : paths) {
        all.push_back(S(path));
    }
    return host::SortPaths(all);
}

// "Open server database": the server engines, each with its fields; the password is asked here and
// kept nowhere.
class ServerDialog : public QDialog {
  public:
    // The combo box gets its entries in the order of engines_, so its index is also the index into
    // engines_; fieldsOf and Result both rely on that. Sorting the box, or adding an entry of
    // another kind, would pair a name with the wrong engine.
    explicit ServerDialog(QWidget* parent) : QDialog(parent), engines_(host::ServerEngines()) {
        setWindowTitle("Open server database");
        auto* form = new QFormLayout(this);
        engine_ = new QComboBox(this);
        engine_->setObjectName("serverEngine");
        for (const host::ServerEngine& e : engines_) {
            engine_->addItem(QString::fromStdString(e.name));
        }
        host_ = new QLineEdit("localhost", this);
        host_->setObjectName("serverHost");
        port_ = new QSpinBox(this);
        port_->setObjectName("serverPort");
        // The valid TCP ports. The spin box also clamps what the engine list supplies, so an
        // engine whose port is 0 would show 1.
        port_->setRange(1, 65535);
        database_ = new QLineEdit(this);
        database_->setObjectName("serverDatabase");
        user_ = new QLineEdit(this);
        user_->setObjectName("serverUser");
        password_ = new QLineEdit(this);
        password_->setObjectName("serverPassword");
        password_->setEchoMode(QLineEdit::Password);
        password_->setToolTip("Asked each time the database is opened; it is never stored");
        dataSource_ = new QLineEdit(this);
        dataSource_->setObjectName("serverDataSource");
        dataSource_->setPlaceholderText("DSN=NAME, or Driver=...;Server=...;Database=...");
        form->addRow("Engine", engine_);
        form->addRow("Host", host_);
        form->addRow("Port", port_);
        form->addRow("Database", database_);
        form->addRow("Data source", dataSource_);
        form->addRow("User", user_);
        form->addRow("Password", password_);
        // An engine reached through a data source takes that in place of host, port and database.
        const auto fieldsOf = [this, form](int index) {
            // The index is -1 while the box has no entry. The negative case has to be ruled out
            // before the cast, which would turn -1 into a huge unsigned number.
            if (index < 0 || static_cast<std::size_t>(index) >= engines_.size()) {
                return;
            }
            const host::ServerEngine& e = engines_[static_cast<std::size_t>(index)];
            // Each change to an engine with a port puts that engine's port in, replacing one typed
            // before. An engine with a data source leaves the value alone, as its row is hidden
            // anyway.
            if (!e.dataSource) {
                port_->setValue(static_cast<int>(e.port));
            }
            // Host, port and database show exactly when the data source does not. User and
            // password are not touched here, so they stay visible for both kinds of engine.
            for (QWidget* field : {static_cast<QWidget*>(host_), static_cast<QWidget*>(port_),
                                   static_cast<QWidget*>(database_)}) {
                form->setRowVisible(field, !e.dataSource);
            }
            form->setRowVisible(dataSource_, e.dataSource);
        };
        connect(engine_, &QComboBox::currentIndexChanged, this, fieldsOf);
        // The first entry became current while the box was being filled, before the signal was
        // connected, so its port and its visible rows are set by this direct call.
        fieldsOf(engine_->currentIndex());
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
        // Runs once the rows and buttons exist, since it searches the dialog for them. The calls
        // after it replace the general texts of the fields and of OK; Cancel keeps the general
        // one.
        DescribeDialogParts(*this);
        Describe(engine_, "Engine", "The kind of database server; its usual port comes with it");
        Describe(host_, "Host", "The name or address of the database server");
        Describe(port_, "Port", "The port that the server listens on");
        Describe(database_, "Database", "The database on the server that holds the explorer's tables");
        Describe(dataSource_, "Data source", "The ODBC data source: DSN=NAME, or Driver=...;Server=...");
        Describe(user_, "User", "The user to log in as on the server");
        Describe(password_, "Password", password_->toolTip());
        Describe(buttons->button(QDialogButtonBox::Ok), "OK", "Opens the database on the server");
    }

    // Hidden rows are read as well, so for an engine with a data source the host still holds its
    // text, "localhost" unless it was changed. The scheme keeps its initial value when there is no
    // engine to pick.
    [[nodiscard]] host::ServerFields Result() const {
        host::ServerFields f;
        const int index = engine_->currentIndex();
        if (index >= 0 && static_cast<std::size_t>(index) < engines_.size()) {
            f.scheme = engines_[static_cast<std::size_t>(index)].scheme;
        }
        f.host = host_->text().trimmed().toStdString();
        f.port = static_cast<unsigned>(port_->value());
        f.database = database_->text().trimmed().toStdString();
        // User and password are taken exactly as typed, unlike the trimmed fields around them: a
        // space at either end may belong to them.
        f.user = user_->text().toStdString();
        f.password = password_->text().toStdString();
        f.dataSource = dataSource_->text().trimmed().toStdString();
        return f;
    }

  private:
    std::vector<host::ServerEngine> engines_;
    QComboBox* engine_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* database_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* dataSource_ = nullptr;
};

// The settings dialog: one field per setting, filled from and read back into ExplorerSettings.
class SettingsDialog : public QDialog {
  public:
    // Reads the given settings and never writes to them. The caller fetches the edited copy with
    // Result after the dialog was accepted, so Cancel leaves the settings in force untouched.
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
        // A missing key stands for the default key, which is not the same as an empty key of the
        // user's own. The box is therefore ticked by has_value and not by whether the key field is
        // empty.
        defaultKey_->setChecked(!s.key.has_value());
        key_->setEnabled(s.key.has_value());
        // The key field is usable only while the box is clear. The signal covers later clicks; the
        // line before it sets the starting state.
        connect(defaultKey_, &QCheckBox::toggled, key_, [this](bool on) { key_->setEnabled(!on); });
        folderDelimiter_ = new QLineEdit(s.folderDelimiter, this);
        recycleBinDelimiter_ = new QLineEdit(s.recycleBinDelimiter, this);
        format_ = new QComboBox(this);
        format_->addItems({"binary", "text"});
        // Entry 0 is binary and entry 1 is text. Result compares the index with 1, so the order of
        // the two entries must not change without it.
        format_->setCurrentIndex(s.textTemplates ? 1 : 0);
        folderTable_ = new QLineEdit(s.folderTable, this);
        folderTable_->setObjectName("folderTable");
        itemTable_ = new QLineEdit(s.itemTable, this);
        itemTable_->setObjectName("itemTable");
        for (QLineEdit* table : {folderTable_, itemTable_}) {
            table->setToolTip("A plain SQL name, or one in double quotes to keep its letter case");
        }
        codePage_ = new QComboBox(this);
        codePage_->setObjectName("codePage");
        // A page outside the list can be typed in. Its name is tried in ShowSettings before any
        // setting is taken over, so an unknown one is refused there.
        codePage_->setEditable(true);
        codePage_->addItems({"windows-1252", "windows-1250", "windows-1251", "windows-1253", "windows-1254",
                             "windows-1257", "iso-8859-1", "iso-8859-2", "iso-8859-15", "koi8-r"});
        // In an editable box this sets the text even when the page is not among the entries, so a
        // page typed in an earlier time shows again. It comes after addItems, which makes the
        // first entry current.
        codePage_->setCurrentText(s.codePage);
        codePage_->setToolTip(
            "Templates and names that are not UTF-8 are shown in this single-byte code page, and what "
            "is typed into them is saved in it");
        form->addRow("Export directory", WithBrowse(exportDir_, "browseExportDirectory", "Export directory"));
        form->addRow("Import directory", WithBrowse(importDir_, "browseImportDirectory", "Import directory"));
        form->addRow("", autoNames_);
        form->addRow("", showProgress_);
        form->addRow("", defaultKey_);
        form->addRow("Key", key_);
        form->addRow("Folder delimiter", folderDelimiter_);
        form->addRow("Recycle bin delimiter", recycleBinDelimiter_);
        form->addRow("Imported templates", format_);
        form->addRow("Folder table", folderTable_);
        form->addRow("Item table", itemTable_);
        form->addRow("Code page of 8-bit text", codePage_);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
        // For the two directory rows the form's field is the widget that WithBrowse returns, so
        // the label's text goes to that widget as its name. The line edits inside get theirs from
        // the calls that follow.
        DescribeDialogParts(*this);
        Describe(exportDir_, "Export directory", "Where exports write their exchange files");
        Describe(importDir_, "Import directory", "Where the import dialogs start");
        Describe(autoNames_, autoNames_->text(),
                 "Exports name each file after its report's folder path, and imports make the folders "
                 "again from it");
        Describe(showProgress_, showProgress_->text(),
                 "A window with a Stop button shows how far a folder's export or import has got");
        Describe(defaultKey_, defaultKey_->text(),
                 "Exchange files are read and written with the built-in key");
        Describe(key_, "Key", key_->toolTip());
        Describe(folderDelimiter_, "Folder delimiter", "What stands between folder names in a file's name");
        Describe(recycleBinDelimiter_, "Recycle bin delimiter",
                 "What starts the name of a file exported from the recycle bin");
        Describe(format_, "Imported templates", "The form imported templates are stored in: binary or text");
        Describe(folderTable_, "Folder table", folderTable_->toolTip());
        Describe(itemTable_, "Item table", itemTable_->toolTip());
        Describe(codePage_, "Code page of 8-bit text", codePage_->toolTip());
        Describe(buttons->button(QDialogButtonBox::Ok), "OK", "Takes these settings and closes the dialog");
    }

    // Builds a fresh object in place of changing the old one. Checks are left to ShowSettings, so
    // what this returns may still hold an empty delimiter or a table name that is refused.
    [[nodiscard]] ExplorerSettings Result() const {
        ExplorerSettings s;
        s.exportDirectory = exportDir_->text();
        s.importDirectory = importDir_->text();
        s.autoNames = autoNames_->isChecked();
        s.showProgress = showProgress_->isChecked();
        // With the box ticked the key stays unset, and whatever stands in the disabled field is
        // dropped. With it clear the text is the key, even if it is empty.
        if (!defaultKey_->isChecked()) {
            s.key = key_->text();
        }
        // The delimiters are not trimmed, so " - " keeps its spaces; the table names and the code
        // page below lose spaces at their ends.
        s.folderDelimiter = folderDelimiter_->text();
        s.recycleBinDelimiter = recycleBinDelimiter_->text();
        s.textTemplates = format_->currentIndex() == 1;
        s.folderTable = folderTable_->text().trimmed();
        s.itemTable = itemTable_->text().trimmed();
        s.codePage = codePage_->currentText().trimmed();
        return s;
    }

  private:
    // The field with a Browse button beside it that picks a directory into it.
    QWidget* WithBrowse(QLineEdit* field, const char* name, const QString& caption) {
        // Adding the field to the layout moves it from the dialog into this new widget, which the
        // form then holds as its field. Closing the dialog deletes the widget together with the
        // edit and the button.
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(field, 1);
        auto* browse = new QPushButton("Browse...", row);
        browse->setObjectName(name);
        Describe(browse, "Browse for the " + caption.toLower(), "Picks the directory in a dialog");
        layout->addWidget(browse);
        connect(browse, &QPushButton::clicked, this, [this, field, caption] {
            const QString chosen = QFileDialog::getExistingDirectory(this, caption, field->text());
            // A cancelled directory dialog returns an empty string, which must not wipe the path
            // already in the field.
            if (!chosen.isEmpty()) {
                field->setText(QDir::toNativeSeparators(chosen));
            }
        });
        return row;
    }

    // These widgets belong to the dialog through Qt's parent chain and are not deleted here. The
    // constructor sets all of them, which Result depends on.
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
    QComboBox* codePage_;
};

}  // namespace

// Each lookup passes the value a new ExplorerSettings starts with as its fallback, so an entry
// missing from the store keeps the built-in default. An empty store therefore gives the defaults
// throughout.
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
    // Stored as a word. Anything other than "text", including a missing entry, is read as binary.
    s.textTemplates = store.value("templateFormat", "binary").toString() == "text";
    s.folderTable = store.value("folderTable", s.folderTable).toString();
    s.itemTable = store.value("itemTable", s.itemTable).toString();
    // Taken over only once the lookup of its name has succeeded; when that throws, s keeps the
    // default it was made with and the other settings are still loaded.
    const QString codePage = store.value("codePage", s.codePage).toString();
    try {
        (void)rtl::TCodePage::Named(S(codePage));
        s.codePage = codePage;
    } catch (const rtl::EArgumentError&) {
        // A page this system does not know (the settings came from another one): the default.
    }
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
    store.setValue("codePage", codePage);
    // Writes the values out now, without waiting for QSettings to do so later on its own, so a
    // crash afterwards does not lose them.
    store.sync();
}

// The settings are read through store_, and model_ takes the component of session_, so in the
// class store_ has to be declared before settings_ and session_ before model_: members are built
// in the order of declaration, whatever this list says.
ExplorerWindow::ExplorerWindow(std::unique_ptr<QSettings> store, QWidget* parent)
    : QMainWindow(parent),
      store_(std::move(store)),
      settings_(ExplorerSettings::Load(*store_)),
      model_(session_.Component()) {
    // The session gets the settings before any database can be opened, so that the table names and
    // the code page are in force for the first read.
    ApplySettings();
    setWindowTitle(kTitle);
    resize(900, 560);

    splitter_ = new QSplitter(this);
    folders_ = MakeFolderTree(splitter_);
    folders_->setObjectName("folders");
    folders_->setHeaderLabel("Folders");
    folders_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Renamed by F2 (or after New folder) only: a click selects, a double click opens.
    folders_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The item list with the box that filters it by name, and the search of the templates, above it.
    auto* itemPane = new QWidget(splitter_);
    auto* itemLayout = new QVBoxLayout(itemPane);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    auto* searchRow = new QHBoxLayout;
    nameFilter_ = new QLineEdit(itemPane);
    nameFilter_->setObjectName("nameFilter");
    nameFilter_->setPlaceholderText("Filter the items by name");
    nameFilter_->setClearButtonEnabled(true);
    searchRow->addWidget(nameFilter_, 1);
    auto* findButton = new QToolButton(itemPane);
    findButton->setObjectName("findInTemplates");
    searchRow->addWidget(findButton);
    itemLayout->addLayout(searchRow);
    items_ = MakeItemList(itemPane);
    items_->setObjectName("items");
    items_->setColumnCount(5);
    itemLayout->addWidget(items_, 1);
    items_->setHorizontalHeaderLabels({"Name", "Id", "Size", "Type", "Modified"});
    items_->setSelectionBehavior(QAbstractItemView::SelectRows);
    items_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    items_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    items_->setContextMenuPolicy(Qt::CustomContextMenu);
    items_->verticalHeader()->hide();
    QHeaderView* header = items_->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);  // as read, until a header is clicked
    for (const auto& [column, width] :
         {std::pair{0, 240}, std::pair{1, 60}, std::pair{2, 70}, std::pair{3, 70}}) {
        items_->setColumnWidth(column, width);
    }
    // The item pane, at index 1, takes the extra width as the window grows. The starting widths
    // 260 and 640 add up to the 900 the window opens with.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({260, 640});
    setCentralWidget(splitter_);
    // In a Qt scroll area drags arrive at the viewport, while the focus goes to the view itself.
    // That is why the filter sits on both, and eventFilter tells them apart by the watched object.
    for (QWidget* view : {folders_->viewport(), items_->viewport()}) {
        view->setAcceptDrops(true);
        view->installEventFilter(this);
    }
    for (QWidget* view : std::initializer_list<QWidget*>{folders_, items_}) {
        view->installEventFilter(this);  // which of them has the focus
    }
    // Gives the window a view to act on before either of them has had the focus.
    lastView_ = items_;
    // From the folders to their reports, then to the box that filters them and the search.
    setTabOrder(folders_, items_);
    setTabOrder(items_, nameFilter_);
    setTabOrder(nameFilter_, findButton);
    // BuildActions puts undoAction, cutAction and others that it does not make itself into the
    // Edit menu, so they have to exist before it runs.
    BuildManageActions();
    BuildActions();
    // Possible only now that BuildActions has made the action. The button takes its caption,
    // tooltip and enabled state from it, so UpdateActions governs the button too.
    findButton->setDefaultAction(findInTemplatesAction);
    // Each keystroke in the box rebuilds the rows from the listing in memory; the database is not
    // read again. The rebuilt rows can change the selection, so the actions are worked out anew.
    connect(nameFilter_, &QLineEdit::textChanged, this, [this] {
        ShowItems();
        UpdateActions();
    });
    DescribeControls();
    // Comes before the header's sort signal is connected. A restored sort column takes effect when
    // ShowItems fills the table and looks at the header's indicator.
    RestoreLayout();
    connect(folders_, &QTreeWidget::currentItemChanged, this, [this] {
        ShowItems();
        UpdateActions();
    });
    connect(items_, &QTableWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        UpdateCounts();
    });
    // Enter, and a double click (or a single one where the desktop opens items so).
    connect(items_, &QTableWidget::activated, this, [this] {
        if (editTemplateAction->isEnabled()) {
            editTemplateAction->trigger();
        }
    });
    // Sorts the rows already in the table at a click on a header. After a refill no click happens,
    // so ShowItems applies the same column and order itself.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { items_->sortItems(column, order); });
    connect(items_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click on a row of the selection keeps the selection; on another, selects that one.
        if (const int row = items_->rowAt(pos.y());
            row >= 0 && (items_->item(row, 0) == nullptr || !items_->item(row, 0)->isSelected())) {
            items_->selectRow(row);
        }
        lastView_ = items_;
        UpdateActions();
        ShowContextMenu(items_, pos,
                        {editTemplateAction, exportReportAction, nullptr, renameAction, cutAction,
                         pasteAction, deleteAction, restoreAction, nullptr, exportFolderAction,
                         exportTreeAction, importHereAction, nullptr, refreshAction});
    });
    connect(folders_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click on the empty area below the nodes leaves the current folder as it is, and
        // the menu then acts on that one.
        if (QTreeWidgetItem* under = folders_->itemAt(pos)) {
            folders_->setCurrentItem(under);
        }
        lastView_ = folders_;  // the folder's own actions, whichever view had the focus
        UpdateActions();
        ShowContextMenu(
            folders_, pos,
            {exportFolderAction, exportTreeAction, importHereAction, nullptr, newFolderAction, renameAction,
             cutAction, pasteAction, deleteAction, emptyRecycleBinAction, nullptr, refreshAction});
    });

    // Errors raised inside the component's windows are shown there; the window stays open.
    vcl::Application().Title = kTitle;
    vcl::Application().OnException = [](const rtl::Exception& error) {
        (void)vcl::MessageDlg(error.Message(), vcl::TMsgDlgType::mtError, {vcl::TMsgDlgBtn::mbOK});
    };
    UpdateActions();
    ShowStatus("No database is open: choose one with Database > Open");
}

// Saves the layout here as well as in closeEvent, since a window can be destroyed without having
// been closed. The error handler was set on the application, which can outlive the window, so it
// is taken off again.
ExplorerWindow::~ExplorerWindow() {
    SaveLayout();
    vcl::Application().OnException = nullptr;
}

void ExplorerWindow::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // The run goes on inside this window's event handling; it is stopped with its own window.
        event->ignore();
        ShowStatus("Still running: stop the run (or close the editor) first");
        return;
    }
    SaveLayout();
    QMainWindow::closeEvent(event);
}

// Makes the actions first, then the menus that list them, then the toolbar, which shares the same
// action objects. Enabling or renaming an action in UpdateActions thus reaches all the places
// where it is shown. The helper add binds a member function and run binds a closure; both make the
// window the action's owner.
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
    newDatabaseAction = add("New database...", QKeySequence::New, &ExplorerWindow::ChooseNewDatabase);
    openDatabaseAction =
        add("Open database file...", QKeySequence::Open, &ExplorerWindow::ChooseDatabaseFile);
    openServerAction = add("Open server database...", {}, &ExplorerWindow::ChooseServer);
    closeDatabaseAction = add("Close database", {}, &ExplorerWindow::CloseDatabase);
    quitAction = run("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
    aboutAction = add("About Vuzazuz explorer", {}, &ExplorerWindow::ShowAbout);
    aboutQtAction = run("About Qt", {}, [this] { QMessageBox::aboutQt(this, "About Qt"); });
    refreshAction = run("Refresh", QKeySequence::Refresh, [this] {
        // The text is put together after Reload, so it counts the lists as just read. If the read
        // throws, Run shows the error and no count.
        Run("Refresh", [this] {
            Reload();
            return "Lists refreshed: " + ListsText();
        });
    });
    settingsAction = add("Settings...", {}, &ExplorerWindow::ShowSettings);

    exportReportAction = run("Export report...", QKeySequence(Qt::CTRL | Qt::Key_E), [this] {
        const std::vector<std::int32_t> ids = SelectedIds();
        const host::ListedItem* item = SelectedItem();
        if (item == nullptr || ids.empty()) {
            return;
        }
        // The item points into listing_, which a re-read replaces. The name is copied out here,
        // and ids is a copy already, so neither the directory dialog nor the run has to rely on
        // the pointer.
        const std::string name = item->name;
        const std::optional<std::string> directory = AskExportDirectory();
        if (!directory) {
            return;
        }
        const QString what =
            ids.size() == 1 ? "Export of \"" + Q(name) + "\"" : QString("Export of the reports");
        Run(what, [this, ids, directory] {
            host::MakeDirectory(*directory);
            Component().ExportDirectory = *directory;
            const QString where = " into " + Q(rtl::ExpandFileName(*directory));
            // One report needs no question on failure: its outcome goes straight to Outcome, which
            // raises it as an error. With several, the observer asks AskOnFailure at each failed
            // one, and ShowSkipped gets the outcome before Outcome can throw.
            if (ids.size() == 1) {
                return Outcome(host::ExportItem(Component(), ids.front()), "exported", where);
            }
            // Several reports go on past those that cannot be written, as a folder does.
            host::RunObserver observer;
            observer.failure = [this](const host::RunItem& failed) { return AskOnFailure(failed); };
            const host::RunOutcome outcome =
                host::ExportItems(Component(), ids, observer, host::OnFailure::KeepGoing);
            ShowSkipped(outcome);
            return Outcome(outcome, "exported", where);
        });
    });
    exportFolderAction = run("Export folder...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                             [this] { ExportFolder(false); });
    exportTreeAction = run("Export folder with subfolders...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E),
                           [this] { ExportFolder(true); });

    // One file goes in as it is, into the folder its name says or into the selected one; as every
    // import of the window, it can be undone.
    importFileAction =
        run("Import file...", QKeySequence(Qt::CTRL | Qt::Key_I), [this] { ImportOneFile({}); });
    importHereAction =
        run("Import file into this folder...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), [this] {
            if (const std::optional<std::int32_t> folder = SelectedFolder()) {
                ImportOneFile(folder);
            }
        });
    importDirectoryAction = run("Import directory...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, "Import a directory", settings_.importDirectory);
        if (chosen.isEmpty()) {
            ShowStatus("Nothing imported (no directory chosen)");
            return;
        }
        const std::string directory = S(chosen);
        // The three lists are files, directories and others, so this previews a single directory.
        // No target folder is given, and the import below is recorded with none either.
        const std::optional<TImportOptions> options = PreviewImport({{}, {directory}, {}}, std::nullopt);
        if (!options) {
            return;
        }
        Run("Import of a directory", [this, directory, options] {
            // The options go through a named object that lives until the lambda returns, past the
            // import and the re-read. An unnamed temporary would be destroyed at the end of its
            // own statement, before the import began.
            const ImportOptionsFor chosen(Component(), WithUndoBackups(*options));
            const host::RunOutcome outcome = host::ImportDirectory(Component(), directory);
            // Recorded, and the lists read again, before Outcome is called: Outcome throws for a
            // failed run, and a run that failed half way may still have brought reports in.
            model_.Imported(outcome, std::nullopt);
            Reload();
            return Outcome(outcome, "imported", " from " + Q(directory));
        });
    });
    editTemplateAction = run("Edit template", {}, [this] {
        const host::ListedItem* item = SelectedItem();
        if (item == nullptr) {
            return;
        }
        // Id and name are copied because the editor runs an event loop of its own, in which the
        // item behind the pointer may not last.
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
            // Leaving the file dialog without a choice is no failure: the text is returned as an
            // ordinary status and no error box comes up.
            if (!Component().SelectReportFile(Component().ImportDirectory, file)) {
                return QString("No file chosen");
            }
            try {
                Component().EditExchangeFile(file);
            } catch (const rtl::Exception& error) {
                // "Invalid file format." alone leaves the user guessing which file, and why.
                throw RunFailed("Exchange file editor failed: " + host::FileError(file, error.Message()));
            }
            return "Exchange file editor of " + Q(file) + " closed";
        });
    });

    findInTemplatesAction = run("Find in templates...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                                [this] { FindInTemplates(); });

    QMenu* database = menuBar()->addMenu("&Database");
    database->addActions({newDatabaseAction, openDatabaseAction, openServerAction});
    // Starts empty. ShowRecent, called at the end of the menus, fills it from the store and
    // therefore needs it to exist.
    recentMenu_ = database->addMenu("Open recent");
    recentMenu_->setObjectName("recentDatabases");
    database->addAction(closeDatabaseAction);
    database->addSeparator();
    database->addActions({refreshAction, settingsAction});
    database->addSeparator();
    database->addAction(quitAction);
    QMenu* exports = menuBar()->addMenu("&Export");
    exports->addActions({exportReportAction, exportFolderAction, exportTreeAction});
    QMenu* imports = menuBar()->addMenu("&Import");
    imports->addActions({importFileAction, importHereAction, importDirectoryAction});
    QMenu* edit = menuBar()->addMenu("E&dit");
    edit->addActions({undoAction, redoAction});
    edit->addSeparator();
    edit->addActions({cutAction, pasteAction, deleteAction, renameAction, restoreAction});
    edit->addSeparator();
    edit->addActions({newFolderAction, emptyRecycleBinAction});
    edit->addSeparator();
    edit->addAction(selectAllAction);
    edit->addSeparator();
    edit->addActions({editTemplateAction, editExchangeFileAction});
    edit->addSeparator();
    edit->addAction(findInTemplatesAction);
    QMenu* help = menuBar()->addMenu("&Help");
    help->addActions({aboutAction, aboutQtAction});
    ShowRecent();

    // Icons with short captions under them, so that every operation fits a window of 900 pixels;
    // the menus and the tooltips give the whole captions.
    QToolBar* bar = addToolBar("Operations");
    bar->setObjectName("operations");
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The order of the buttons; a row with a null action becomes a separator in the loop below.
    const struct {
        QAction* action;
        const char* caption;
        QStyle::StandardPixmap icon;
    } tools[] = {
        {refreshAction, "Refresh", QStyle::SP_BrowserReload},
        {exportReportAction, "Export", QStyle::SP_DialogSaveButton},
        {exportFolderAction, "Export folder", QStyle::SP_DirIcon},
        {exportTreeAction, "Export tree", QStyle::SP_DirLinkIcon},
        {nullptr, nullptr, {}},
        {importFileAction, "Import", QStyle::SP_DialogOpenButton},
        {importHereAction, "Import here", QStyle::SP_FileDialogToParent},
        {importDirectoryAction, "Import dir", QStyle::SP_DirOpenIcon},
        {nullptr, nullptr, {}},
        {editTemplateAction, "Edit", QStyle::SP_FileDialogDetailedView},
        {editExchangeFileAction, "Edit file", QStyle::SP_FileIcon},
    };
    for (const auto& tool : tools) {
        if (tool.action == nullptr) {
            bar->addSeparator();
            continue;
        }
        // The icon text is what the toolbar shows, while the menus go on showing the action's full
        // text. "Export tree" and "Export folder with subfolders..." are thus the same action.
        tool.action->setIconText(tool.caption);
        tool.action->setIcon(style()->standardIcon(tool.icon));
        bar->addAction(tool.action);
    }
}

// A null entry in the list becomes a separator. The menu is a local object, and exec returns once
// it has closed, so an operation chosen from it runs before the menu is destroyed.
void ExplorerWindow::ShowContextMenu(QWidget* view, const QPoint& pos, const QList<QAction*>& actions) {
    QMenu menu(this);
    for (QAction* action : actions) {
        if (action == nullptr) {
            menu.addSeparator();
        } else {
            menu.addAction(action);
        }
    }
    // For a scroll area Qt gives the position of a context menu request relative to the viewport.
    // Mapped through the view itself, the menu would come up too high by the height of the header.
    auto* scrolled = qobject_cast<QAbstractScrollArea*>(view);
    (void)menu.exec((scrolled != nullptr ? scrolled->viewport() : view)->mapToGlobal(pos));
}

void ExplorerWindow::ShowAbout() {
    QMessageBox::about(this, "About Vuzazuz explorer",
                       QString("Vuzazuz explorer %1\n\nMoves report templates between report explorer "
                               "databases and exchange files (.vav).")
                           .arg(VUZAZUZ_VERSION));
}

// Returns nullopt when the user cancels, and callers then do nothing more. A new choice is kept as
// the export directory in the settings before the export starts, so it is remembered even if the
// export fails.
std::optional<std::string> ExplorerWindow::AskExportDirectory() {
    // The directory of the last export, made again when it has gone (or was named in the settings
    // before it was there), so that the dialog opens in it.
    const QString last = settings_.exportDirectory;
    try {
        host::MakeDirectory(S(last));
    } catch (const std::exception& error) {
        // Failing to make the old directory is only reported in the status line; the dialog still
        // opens and another directory can be picked.
        ShowStatus(Q(error.what()));
    }
    const QString chosen = QFileDialog::getExistingDirectory(this, "Export into a directory", last);
    if (chosen.isEmpty()) {
        ShowStatus("Nothing exported (no directory chosen)");
        return std::nullopt;
    }
    // Brought to the platform's separators before the comparison, as the Browse button of the
    // settings does. On Windows "C:/out" becomes "C:\out", so the same directory does not look
    // like a new one.
    const QString directory = QDir::toNativeSeparators(chosen);
    if (directory != settings_.exportDirectory) {
        // Goes through a copy and SetSettings, and not straight into settings_, so that the store
        // and the session learn of the change as well.
        ExplorerSettings kept = settings_;
        kept.exportDirectory = directory;
        SetSettings(kept);
    }
    return S(directory);
}

// The folder is taken before the directory dialog opens and carried into the run by value, so the
// run exports the folder that was selected when the action was chosen. With tree set, the
// subfolders are exported too.
void ExplorerWindow::ExportFolder(bool tree) {
    const std::optional<std::int32_t> folder = SelectedFolder();
    if (!folder) {
        return;
    }
    const std::optional<std::string> directory = AskExportDirectory();
    if (!directory) {
        return;
    }
    Run(tree ? "Export of the folder tree" : "Export of the folder", [this, folder, tree, directory] {
        host::MakeDirectory(*directory);
        Component().ExportDirectory = *directory;
        // A report that cannot be written does not end the run unless the user says so.
        host::RunObserver observer;
        observer.failure = [this](const host::RunItem& failed) { return AskOnFailure(failed); };
        const host::RunOutcome outcome =
            host::ExportFolder(Component(), *folder, tree, observer, host::OnFailure::KeepGoing);
        ShowSkipped(outcome);
        return Outcome(outcome, "exported", " into " + Q(rtl::ExpandFileName(*directory)));
    });
}

// A hit opened in the dialog calls back into this window, which starts the editor at the given
// line through Run. The dialog stays open meanwhile, as exec returns only when it is closed.
void ExplorerWindow::FindInTemplates() {
    FindInTemplatesDialog dialog(
        Component(), SelectedFolder(),
        [this](std::int32_t id, const std::string& name, int line) {
            Run("Template editor", [this, id, name, line] {
                Component().EditTemplate(id, name, line);
                return "Template editor of \"" + Q(name) + "\" closed";
            });
        },
        this);
    (void)dialog.exec();
}

// Returning true ends the handling of an event here, so the views do not see the drags and drops
// that are decided in this method; they are set up as drag sources only and would not take them.
// Focus events are merely noted and passed on.
bool ExplorerWindow::eventFilter(QObject* watched, QEvent* event) {
    // Which of the two views the user works in: the explorer's own actions act on it.
    if (event->type() == QEvent::FocusIn && (watched == folders_ || watched == items_)) {
        lastView_ = static_cast<QWidget*>(watched);
        UpdateActions();
        return QMainWindow::eventFilter(watched, event);
    }
    const bool onTree = watched == folders_->viewport();
    if (!onTree && watched != items_->viewport()) {
        return QMainWindow::eventFilter(watched, event);
    }
    // A drag of the window's own reports or folder moves them (on the tree only).
    const auto inside = [](const QMimeData* data) {
        return !DraggedReports(data).empty() || DraggedFolder(data).has_value();
    };
    // Gives the id of whatever node lies there, the root and the recycle bin included, and nullopt
    // beside the nodes. It differs from DropFolder, which refuses the bin.
    const auto nodeAt = [this](const QPoint& pos) -> std::optional<std::int32_t> {
        const QTreeWidgetItem* under = folders_->itemAt(pos);
        return under != nullptr ? std::optional<std::int32_t>(under->data(0, kIdRole).toInt()) : std::nullopt;
    };
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // A drag from the window's own views is settled first, and returns in either case, so
            // it never reaches the test for files below.
            if (inside(drag->mimeData())) {
                if (HasDatabase() && !busy_ && onTree &&
                    MayDropInside(drag->mimeData(), nodeAt(drag->position().toPoint()))) {
                    // A copy for the view it came from, which must not take its rows away.
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                return true;
            }
            // Files may land anywhere on the item list, as the import then gets no target folder.
            // On the tree they need a node under the pointer that is a folder and not the recycle
            // bin.
            const bool wanted = HasDatabase() && !busy_ &&
                                !Importable(DroppedFiles(drag->mimeData())).Empty() &&
                                (!onTree || DropFolder(drag->position().toPoint()).has_value());
            if (wanted) {
                drag->acceptProposedAction();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Checked again at the drop, since the last drag move may lie some time back and a run
            // must not start inside another.
            if (busy_) {
                drop->ignore();
                return true;
            }
            if (inside(drop->mimeData())) {
                const std::optional<std::int32_t> onto = nodeAt(drop->position().toPoint());
                // The conditions of the drag move are tested once more. Reading onto below depends
                // on MayDropInside having refused a drop that hits no node.
                if (!HasDatabase() || !onTree || !MayDropInside(drop->mimeData(), onto)) {
                    drop->ignore();
                    return true;
                }
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                DropInside(drop->mimeData(), *onto);
                return true;
            }
            const QStringList paths = DroppedFiles(drop->mimeData());
            std::optional<std::int32_t> into;
            // On the item list the target stays empty and the drop is passed on without one; on
            // the tree a position without a usable folder refuses the drop.
            if (onTree) {
                into = DropFolder(drop->position().toPoint());
                if (!into) {
                    drop->ignore();
                    return true;
                }
            }
            drop->acceptProposedAction();
            ImportDropped(paths, into);
            return true;
        }
        default:
            return QMainWindow::eventFilter(watched, event);
    }
}

// The root counts as a folder here, and its id means the top level. The empty area and the recycle
// bin give nullopt, so files cannot be imported into the bin.
std::optional<std::int32_t> ExplorerWindow::DropFolder(const QPoint& pos) const {
    const QTreeWidgetItem* under = folders_->itemAt(pos);
    if (under == nullptr || under->data(0, kIdRole).toInt() == kRecycleBin) {
        return std::nullopt;
    }
    return under->data(0, kIdRole).toInt();
}

// Does nothing without an open database or when nothing in the drop can be imported. Files of
// other kinds do not stop the import; they are counted at the end of the status text.
void ExplorerWindow::ImportDropped(const QStringList& paths, std::optional<std::int32_t> into) {
    const host::ImportablePaths importable = Importable(paths);
    if (!HasDatabase() || importable.Empty()) {
        return;
    }
    QString where;
    if (into) {
        // The root has an id but no entry in the listing, so a null folder is put into words as
        // the top level.
        const host::ListedFolder* folder = listing_.Folder(*into);
        where = " into " + (folder != nullptr ? "\"" + Q(folder->name) + "\"" : QString("the top level"));
        // The folder dropped on is the one shown, with what arrived in it.
        for (QTreeWidgetItemIterator node(folders_); *node != nullptr; ++node) {
            if ((*node)->data(0, kIdRole).toInt() == *into) {
                folders_->setCurrentItem(*node);
                break;
            }
        }
    }
    // One file goes in as it is; what several, or a directory, would do is shown first.
    std::optional<TImportOptions> options = Component().ImportOptions;
    // One file alone skips the preview and uses the options the component has now. Two files, or a
    // single directory, are previewed, and a cancelled preview ends the import here.
    if (importable.files.size() > 1 || !importable.directories.empty()) {
        options = PreviewImport(importable, into);
        if (!options) {
            return;
        }
    }
    Run("Import", [this, importable, into, where, options] {
        const ImportOptionsFor chosen(Component(), WithUndoBackups(*options));
        const host::RunOutcome outcome = host::ImportPaths(Component(), importable, into);
        // Has to come before Outcome, which throws for a failed run; the undo record and the fresh
        // lists are wanted for what did arrive.
        model_.Imported(outcome, into);
        Reload();
        QString text = Outcome(outcome, "imported", where);
        // Reached only when Outcome did not throw, so the note on other files goes with a
        // successful import and not with an error.
        if (!importable.others.empty()) {
            text += " (" +
                    Q(host::Counted(static_cast<std::int64_t>(importable.others.size()), "other file",
                                    "other files")) +
                    " left alone)";
        }
        return text;
    });
}

// Returns the options the user accepted, or nullopt after a cancel or an error. The message has
// been shown by then in both cases, so callers just return.
std::optional<TImportOptions> ExplorerWindow::PreviewImport(const host::ImportablePaths& paths,
                                                            std::optional<std::int32_t> into) {
    // Works out a plan for the options it is handed and can be called again with others. It holds
    // its own copies of the paths and the target, so it does not depend on the caller's objects.
    const ImportPreview::Planner plan = [this, paths, into](const TImportOptions& options) {
        const ImportOptionsFor chosen(Component(), options);
        return host::PlanPaths(Component(), paths, into);
    };
    std::unique_ptr<ImportPreview> preview;
    // Only the making of the dialog runs inside Run, so that an error in planning is shown like
    // any other. The dialog is executed after Run has ended and the window is no longer busy.
    Run("Preview of the import", [&] {
        preview = std::make_unique<ImportPreview>(Component().ImportOptions, plan, this);
        return QString("What the import would do is shown");
    });
    // Still null when the constructor threw; Run has shown that error, so nothing is added here.
    if (preview == nullptr) {
        return std::nullopt;
    }
    if (preview->exec() != QDialog::Accepted) {
        ShowStatus("Nothing imported (the preview was cancelled)");
        return std::nullopt;
    }
    return preview->Options();
}

// Carries out the operation at once and returns when it has ended; errors derived from
// std::exception are shown and not passed on. Calls must not be nested: an inner Run would clear
// busy_ while the outer one was still at work, and closing the window or starting another
// operation would be allowed too early.
void ExplorerWindow::Run(const QString& what, const std::function<QString()>& operation) {
    // A run lets the window handle its events after each report, and an editor runs a loop of its
    // own: what would start another operation stays disabled until this one has ended.
    busy_ = true;
    UpdateActions();
    QString status;
    QString error;
    try {
        // RunFailed is caught first, as it is a std::exception too and would otherwise get the
        // prefix. With "Refresh" as the name, an ordinary error "no such table" reads "Refresh
        // failed: no such table".
        status = operation();
    } catch (const RunFailed& failed) {
        error = Q(failed.what());
    } catch (const std::exception& e) {
        error = what + " failed: " + Q(e.what());
    }
    // Cleared before the message is shown, so the actions are usable again while an error box is
    // up.
    busy_ = false;
    UpdateActions();
    if (error.isEmpty()) {
        ShowStatus(status);
    } else {
        ShowError(error);
    }
}

void ExplorerWindow::ShowStatus(const QString& text) {
    statusBar()->showMessage(text);
}

void ExplorerWindow::ShowError(const QString& text) {
    ShowStatus(text);
    // Not modal for the application: the window stays usable while the message is up.
    // Modal to this window, in front of it; the code goes on meanwhile.
    auto* box = new QMessageBox(QMessageBox::Critical, kTitle, text, QMessageBox::Ok, this);
    // show returns at once and nothing here keeps the pointer, so the box deletes itself when it
    // is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

// Gives the text for a run that went well and throws RunFailed for one that failed, which Run then
// shows as it is. Whatever has to happen after a partly failed run belongs before this call.
QString ExplorerWindow::Outcome(const host::RunOutcome& outcome, const char* verb, const QString& where) {
    // "Stopped after 432 of 3,000 reports" says it all.
    const bool done = outcome.state == host::RunOutcome::State::Done;
    QString text = Q(outcome.Summary(verb, done ? S(where) : std::string()));
    text[0] = text[0].toUpper();
    if (outcome.Failed()) {
        throw RunFailed(S(text));
    }
    return text;
}

QString ExplorerWindow::StatusText() const {
    return statusBar()->currentMessage();
}

// Counts the whole listing, whatever folder is selected and whatever the name filter hides.
QString ExplorerWindow::ListsText() const {
    return Q(host::Counted(static_cast<std::int64_t>(listing_.Folders().size()), "folder", "folders") + ", " +
             host::Reports(static_cast<std::int64_t>(listing_.Items().size())));
}

// Turns the window's settings into the form the session takes. It has to run after each change of
// settings_, which is why the constructor and SetSettings both call it; changing settings_ alone
// has no effect on the session.
void ExplorerWindow::ApplySettings() {
    host::Settings s;
    // Where "Save to ascii file" of the template editor writes too: the directory chosen last, or the
    // user's home before any was chosen (never the directory the explorer happened to start in).
    s.exportDirectory = S(settings_.exportDirectory.isEmpty() ? QDir::homePath() : settings_.exportDirectory);
    s.importDirectory = S(settings_.importDirectory);
    s.autoNames = settings_.autoNames;
    s.showProgress = settings_.showProgress;
    // A missing key becomes the default key here, while an empty key of the user's own is passed
    // on as empty.
    s.key = settings_.key ? S(*settings_.key) : std::string(kDefaultKey);
    s.folderDelimiter = S(settings_.folderDelimiter);
    s.recycleBinDelimiter = S(settings_.recycleBinDelimiter);
    s.textTemplates = settings_.textTemplates;
    s.folderTable = S(settings_.folderTable);
    s.itemTable = S(settings_.itemTable);
    s.codePage = S(settings_.codePage);
    session_.Apply(s);
}

// The one way to change settings while the window lives: the copy in memory, the store and the
// session are brought into line in that order.
void ExplorerWindow::SetSettings(const ExplorerSettings& settings) {
    settings_ = settings;
    settings_.Save(*store_);
    ApplySettings();
}

// All checks come before SetSettings, so one bad value leaves every setting as it was, the good
// ones included. The user is told which check failed.
void ExplorerWindow::ShowSettings() {
    SettingsDialog dialog(settings_, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const ExplorerSettings chosen = dialog.Result();
    // An empty delimiter would let folder names run together in a file name: A and B would give
    // "AB", which cannot be taken apart again.
    if (chosen.folderDelimiter.isEmpty() || chosen.recycleBinDelimiter.isEmpty()) {
        ShowError("Settings not changed: the delimiters must not be empty");
        return;
    }
    try {
        host::CheckName("folder table name", S(chosen.folderTable));
        host::CheckName("item table name", S(chosen.itemTable));
        (void)rtl::TCodePage::Named(S(chosen.codePage));
    } catch (const rtl::EArgumentError& e) {
        ShowError("Settings not changed: " + Q(e.Message()));
        return;
    }
    // Compared before SetSettings overwrites the old names; afterwards both sides would be equal
    // and the lists would never be read again.
    const bool otherTables =
        chosen.folderTable != settings_.folderTable || chosen.itemTable != settings_.itemTable;
    SetSettings(chosen);
    ShowStatus("Settings saved");
    if (otherTables && HasDatabase()) {
        // The lists come from the tables now named, on the same connection.
        Run("Reading the lists", [this] {
            session_.UseLayout();
            ReadLists();
            return "Settings saved: " + ListsText();
        });
    }
}

// The file dialog does not ask about overwriting, because an existing file is not overwritten:
// CreateDatabase adds tables to it and asks its own question where that matters.
void ExplorerWindow::ChooseNewDatabase() {
    const QString file =
        QFileDialog::getSaveFileName(this, "New explorer database", {}, Q(host::DatabaseFileFilter()),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty()) {
        (void)CreateDatabase(file);
    }
}

void ExplorerWindow::ChooseDatabaseFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, "Open explorer database", {}, Q(host::DatabaseFileFilter()));
    if (!file.isEmpty()) {
        (void)OpenDatabase(Q(host::FileUrl(S(file))));
    }
}

void ExplorerWindow::ChooseServer() {
    ServerDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) {
        (void)OpenServer(dialog.Result());
    }
}

// Fields that make no valid URL are reported here and give false; from then on a server is opened
// just like a file.
bool ExplorerWindow::OpenServer(const host::ServerFields& fields) {
    std::string url;
    try {
        url = host::ServerUrl(fields);
    } catch (const rtl::Exception& error) {
        ShowError("Cannot open the server database: " + Q(error.Message()));
        return false;
    }
    return OpenDatabase(Q(url));
}

// Remembered server URLs come without their password, so it is asked for when the URL needs one.
// Cancel leaves ok false and nothing is opened; an empty password confirmed with OK is tried as it
// is.
bool ExplorerWindow::OpenRemembered(const QString& url) {
    const std::string text = S(url);
    if (!host::AsksForPassword(text)) {
        return OpenDatabase(url);
    }
    bool ok = false;
    const QString password =
        QInputDialog::getText(this, "Open server database", "Password for " + Q(host::ShownUrl(text)),
                              QLineEdit::Password, {}, &ok);
    return ok && OpenDatabase(Q(host::UrlWithPassword(text, S(password))));
}

bool ExplorerWindow::HasDatabase() const {
    return session_.IsOpen();
}

// Makes the explorer's tables in a new or an existing file and opens it. Returns false when the
// user declines, when the tables cannot be made or when the open fails; a message has been shown
// in each of these cases.
bool ExplorerWindow::CreateDatabase(const QString& file) {
    // Named as a file, whatever the name looks like.
    const QString path = QFileInfo(file).absoluteFilePath();
    const std::string url = host::FileUrl(S(path));
    int made = 0;
    try {
        // Another program's database gets the explorer's tables only when the user says so.
        if (QFileInfo(path).size() > 0 && session_.ExplorerTablesIn(url) < 2 &&
            QMessageBox::question(this, kTitle,
                                  "\"" + path +
                                      "\" is a database without the explorer's tables. Add the tables " +
                                      settings_.folderTable + " and " + settings_.itemTable + " to it?",
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            ShowStatus("Nothing made: \"" + path + "\" is left as it was");
            return false;
        }
        // The count of tables made: 0 means that both were there, which the status at the end puts
        // into words.
        made = session_.CreateTables(url);
    } catch (const std::exception& error) {
        ShowError("Cannot make the explorer's tables in \"" + file + "\": " + Q(error.what()));
        return false;
    }
    if (!OpenDatabase(Q(url))) {
        return false;
    }
    // Replaces the status that OpenDatabase has just set, so that the user reads whether the
    // tables were new.
    ShowStatus((made == 0 ? "The explorer's tables were there already; opened " : "New database ") + path +
               ": " + ListsText());
    return true;
}

// Returns true once the connection is open. The lists are read after that in a Run of their own,
// so a failure there is shown but does not turn the result into false.
bool ExplorerWindow::OpenDatabase(const QString& url) {
    const std::string text = S(url.trimmed());
    // Has to come before the session is opened on another database, while the tree still shows the
    // folders of the old one.
    RememberFolder();
    try {
        session_.Open(text, host::OpenMode::omReadWrite, true);
    } catch (const std::exception& error) {
        // Both the URL and the error text are freed of the password first, since a driver's
        // message may repeat the connection string.
        ShowError("Cannot open \"" + Q(host::ShownUrl(text)) +
                  "\": " + Q(host::WithoutPassword(error.what(), text)));
        UpdateActions();
        return false;
    }
    databaseName_ = DatabaseName(text);
    setWindowTitle(QString(kTitle) + " - " + databaseName_);
    RememberDatabase(text);
    model_.Forget();  // what it could undo was done in another database
    // The remembered folder is selected after ReadLists, because its node does not exist until the
    // tree has been rebuilt.
    Run("Reading the lists", [this] {
        ReadLists();
        ShowRememberedFolder();
        return "Opened " + databaseName_ + ": " + ListsText();
    });
    return true;
}

// Does nothing when no database is open. The name is copied for the last message before it is
// cleared, and the folder is remembered while the tree still has it.
void ExplorerWindow::CloseDatabase() {
    if (!HasDatabase()) {
        return;
    }
    const QString name = databaseName_;
    RememberFolder();
    session_.Close();
    model_.Forget();
    // shownItems_ points into the listing, so it is emptied right after it. Both go before the
    // widgets are cleared: a selection handler that runs while the tree empties then finds no
    // items.
    listing_ = host::Listing();
    shownItems_.clear();
    folders_->clear();
    items_->setRowCount(0);
    databaseName_.clear();
    setWindowTitle(kTitle);
    // Without this entry ReopenLast finds nothing, so a database closed on purpose stays closed at
    // the next start.
    store_->remove(kLastKey);
    store_->sync();
    UpdateActions();
    ShowStatus("Closed " + name);
}

// True only when a database was opened. A missing entry, a cancelled password and a failed open
// all give false.
bool ExplorerWindow::ReopenLast() {
    const QString last = store_->value(kLastKey).toString();
    return !last.isEmpty() && OpenRemembered(last);
}

QStringList ExplorerWindow::RecentDatabases() const {
    return store_->value(kRecentKey).toStringList();
}

void ExplorerWindow::RememberDatabase(const std::string& url) {
    // A password is a secret: a server URL is kept without it (and asked for again when it is
    // opened), and a connection string with a password in it elsewhere is not kept at all.
    const std::string withoutPassword = host::UrlWithoutPassword(url);
    // A difference means that ShownUrl still had something to hide. The last entry is removed as
    // well, or the next start would open the database used before this one.
    if (host::ShownUrl(withoutPassword) != withoutPassword) {
        store_->remove(kLastKey);
        store_->sync();
        return;
    }
    const QString kept = Q(host::LastingUrl(withoutPassword));
    QStringList recent = RecentDatabases();
    // Removing the URL before it is put in front keeps the list free of duplicates. With A, B, C,
    // D, E kept, opening C gives C, A, B, D, E, and opening F then gives F, C, A, B, D.
    recent.removeAll(kept);
    recent.prepend(kept);
    while (recent.size() > kRecentCount) {
        recent.removeLast();
    }
    store_->setValue(kRecentKey, recent);
    store_->setValue(kLastKey, kept);
    store_->sync();
    ShowRecent();
}

// Rebuilds the submenu from the store, so it has to be called after each change of the list. An
// empty list leaves the submenu disabled.
void ExplorerWindow::ShowRecent() {
    recentMenu_->clear();
    for (const QString& url : RecentDatabases()) {
        QString title = url;
        try {
            title = Q(host::DatabaseTitle(S(url)));
        } catch (const rtl::Exception&) {
            // A URL that no engine here takes any more is listed as it was kept.
        }
        QAction* entry = recentMenu_->addAction(title);
        // The closure copies the URL, since the loop variable is gone by the time the entry is
        // chosen. The full URL is opened, not the shorter title shown.
        connect(entry, &QAction::triggered, this, [this, url] { (void)OpenRemembered(url); });
    }
    recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

// The plain size is stored beside the geometry because RestoreLayout falls back on it when the
// geometry cannot be restored.
void ExplorerWindow::SaveLayout() {
    store_->setValue("window/geometry", saveGeometry());
    store_->setValue("window/size", size());
    store_->setValue("window/splitter", splitter_->saveState());
    // The columns' widths and order, and the column the list is sorted by.
    store_->setValue("window/columns", items_->horizontalHeader()->saveState());
    RememberFolder();
    store_->sync();
}

void ExplorerWindow::RestoreLayout() {
    // Where the window was and how large; settings of an older explorer kept the size alone.
    if (!restoreGeometry(store_->value("window/geometry").toByteArray())) {
        if (const QSize kept = store_->value("window/size").toSize(); kept.isValid()) {
            resize(kept);
        }
    }
    (void)splitter_->restoreState(store_->value("window/splitter").toByteArray());
    (void)items_->horizontalHeader()->restoreState(store_->value("window/columns").toByteArray());
}

void ExplorerWindow::Reload() {
    ReadLists();
}

// Replacing the listing leaves the pointers in shownItems_ without their items until ShowFolders
// has led to ShowItems, so nothing that reads them may be put between these two steps.
void ExplorerWindow::ReadLists() {
    listing_ = session_.ReadListing();
    ShowFolders();
}

// Rebuilds the whole tree and keeps the selection by id, since the node objects themselves are
// deleted. The selected id is therefore read before the clear.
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
        item->setFlags(item->flags() | Qt::ItemIsEditable);  // renamed in place
        nodes.emplace(node.folder, item);
    }
    auto* bin = new QTreeWidgetItem(folders_, {"Recycle bin"});
    bin->setData(0, kIdRole, kRecycleBin);
    nodes.emplace(kRecycleBin, bin);
    folders_->expandAll();
    // When the folder that was selected no longer exists, or none was, the root is selected.
    const auto again = nodes.find(selected.value_or(host::Listing::kRoot));
    folders_->setCurrentItem(again != nodes.end() ? again->second : root);
    // Called directly so that the table is filled from the new listing even if selecting the node
    // raised no signal.
    ShowItems();
}

// Takes the items of the current folder, drops those the name filter rejects, fills one row for
// each that is left, and sorts at the end. Without a current folder the table is empty.
void ExplorerWindow::ShowItems() {
    const std::optional<std::int32_t> folder = SelectedFolder();
    // Replaced before the table is touched, because clearing cells can raise the selection signal,
    // whose handlers look items up in this vector.
    shownItems_ = folder ? listing_.ItemsIn(*folder) : std::vector<const host::ListedItem*>{};
    const std::string filter = S(nameFilter_->text());
    std::erase_if(shownItems_,
                  [&filter](const host::ListedItem* item) { return !host::NameMatches(item->name, filter); });
    items_->clearContents();
    items_->setRowCount(static_cast<int>(shownItems_.size()));
    // In the recycle bin, when a report went in matters more than when it was last changed.
    const bool recycled = folder == kRecycleBin;
    items_->horizontalHeaderItem(4)->setText(recycled ? "Deleted" : "Modified");
    for (int row = 0; row < static_cast<int>(shownItems_.size()); ++row) {
        const host::ListedItem& item = *shownItems_[static_cast<std::size_t>(row)];
        const rtl::Variant& date = recycled ? item.deleted : item.modified;
        const bool dated = !date.IsNull() && !date.IsEmpty();
        // A missing date counts as the lowest double, so such rows come before all dated ones in
        // ascending order; their cell shows no text.
        const double when = dated ? date.AsDouble() : std::numeric_limits<double>::lowest();
        auto* name = new ItemCell(Q(item.name));
        name->setData(kRowRole, row);  // the row's item, wherever a sort puts the row
        name->setData(kIdRole, item.id);
        items_->setItem(row, 0, name);  // the one cell renamed in place
        // Id, size and date carry a number and sort by it; the type has none and sorts by its
        // text. A date sorts by value, whatever the order of day and month in its text.
        const std::pair<int, ItemCell*> others[] = {
            {1, new ItemCell(QString::number(item.id), item.id)},
            {2, new ItemCell(QString::number(item.size), item.size)},
            {3, new ItemCell(Q(host::ItemTypeName(item.type)))},
            {4, new ItemCell(dated ? Q(rtl::DateTimeToStr(when)) : QString(), when)},
        };
        for (const auto& [column, cell] : others) {
            // Qt makes table cells editable by default. Taking the flag away here leaves the name
            // as the one column that can be edited.
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            items_->setItem(row, column, cell);
        }
    }
    const QHeaderView* header = items_->horizontalHeader();
    // Section -1 means that no header was clicked, and the rows stay in the listing's order. The
    // sort waits until all cells are set: done earlier, it would move rows that the loop still
    // addresses by number.
    if (header->sortIndicatorSection() >= 0 && header->sortIndicatorSection() < items_->columnCount()) {
        items_->sortItems(header->sortIndicatorSection(), header->sortIndicatorOrder());
    }
    UpdateCounts();
}

// The id may be that of the root or of the recycle bin, not just of a real folder, so callers have
// to expect both. The null test lets it be called before the tree exists.
std::optional<std::int32_t> ExplorerWindow::SelectedFolder() const {
    const QTreeWidgetItem* current = folders_ != nullptr ? folders_->currentItem() : nullptr;
    if (current == nullptr) {
        return std::nullopt;
    }
    return current->data(0, kIdRole).toInt();
}

// The pointer leads into listing_ and holds until the lists are next read; code that runs longer
// copies what it needs.
const host::ListedItem* ExplorerWindow::SelectedItem() const {
    const QList<QTableWidgetItem*> selected = items_->selectedItems();
    if (selected.isEmpty()) {
        return nullptr;
    }
    // The current row where it is selected (the one Enter opens), else the first selected.
    const QTableWidgetItem* current = items_->currentItem();
    // With rows 2 and 5 selected and 5 current, the item of row 5 is meant. A Ctrl-click that
    // deselects a row leaves it current but not selected, and then the first selected cell
    // decides.
    const int row = current != nullptr && current->isSelected() ? current->row() : selected.front()->row();
    const QTableWidgetItem* name = items_->item(row, 0);
    // The row's number on screen changes with a sort, so the place in shownItems_ is read from the
    // name cell. Without that cell the index is set to the size, which the bound check below turns
    // into null.
    const auto at =
        name != nullptr ? static_cast<std::size_t>(name->data(kRowRole).toInt()) : shownItems_.size();
    return at < shownItems_.size() ? shownItems_[at] : nullptr;
}

// Collects the state of the window in one Selection and lets host::Allows decide for each action.
// It has to run whenever something in that state changes, as Run does at its start and its end. A
// new action governed by these rules needs a row in the table below.
void ExplorerWindow::UpdateActions() {
    host::Selection selection;
    selection.databaseOpen = HasDatabase();
    selection.busy = busy_;
    selection.folder = SelectedFolder();
    if (const host::ListedItem* item = SelectedItem()) {
        selection.item = item->id;
    }
    selection.selected = SelectedIds().size();
    selection.onFolder = OnFolder();
    selection.cut = model_.HasCut();
    selection.undo = model_.CanUndo();
    selection.redo = model_.CanRedo();
    selection.recycled = listing_.ItemsIn(host::Listing::kRecycleBin).size();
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
        {renameAction, host::Action::Rename},
        {deleteAction, host::Action::Delete},
        {restoreAction, host::Action::Restore},
        {cutAction, host::Action::Cut},
        {pasteAction, host::Action::Paste},
        {newFolderAction, host::Action::NewFolder},
        {emptyRecycleBinAction, host::Action::EmptyRecycleBin},
        {undoAction, host::Action::Undo},
        {redoAction, host::Action::Redo},
        {findInTemplatesAction, host::Action::FindInTemplates},
    };
    for (const auto& [action, what] : actions) {
        action->setEnabled(host::Allows(selection, what));
    }
    // Decided here and not by host::Allows: it depends on the rows that the filter left in the
    // table.
    selectAllAction->setEnabled(!busy_ && items_->rowCount() > 0);
    // What Undo and Redo would take back or do again, in their captions.
    const std::string undo = model_.UndoName();
    const std::string redo = model_.RedoName();
    // A name's "&" is no mnemonic.
    undoAction->setText(undo.empty() ? QString("Undo") : "Undo " + Q(undo).replace('&', "&&"));
    redoAction->setText(redo.empty() ? QString("Redo") : "Redo " + Q(redo).replace('&', "&&"));
    closeDatabaseAction->setEnabled(HasDatabase() && !busy_);
    // These make sense without an open database, so nothing but a run in progress turns them off.
    for (QAction* action :
         {newDatabaseAction, openDatabaseAction, openServerAction, settingsAction, quitAction}) {
        action->setEnabled(!busy_);
    }
    recentMenu_->setEnabled(!busy_ && !recentMenu_->isEmpty());
}

}  // namespace vuzazuz::explorer
