// The explorer window's own actions, as host::ExplorerModel does them: rename in place, move by a
// drag onto a folder or by Cut and Paste, delete to the recycle bin and restore from it, empty it,
// new folders, undo and redo; the selection and its counts, the questions of a run that meets a
// report it cannot write, the folder shown last, and what the controls say to assistive tools.
#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <set>

#include "apps/explorer/ExplorerViews.h"
#include "apps/explorer/ExplorerWindow.h"
#include "apps/explorer/ImportPreview.h"
#include "component/Vuzazuz.h"

namespace vuzazuz::explorer {

namespace {

// Settings key of one map from database name to the id of the folder shown last in it.
constexpr const char* kLastFolders = "lastFolders";
// At most this many of the reports a run skipped are named in its box; the box's details name all.
constexpr std::size_t kSkippedShown = 10;

}  // namespace

// Creates the actions of this part, hooks up editing in place and makes the counts label. Most
// handlers end in Manage, which reloads the views and reports the outcome. DescribeControls uses
// these widgets afterwards, counts_ among them, so this has to run first.
void ExplorerWindow::BuildManageActions() {
    auto make = [this](const QString& text, const QKeySequence& key, const QString& tip, auto body) {
        auto* action = new QAction(text, this);
        // An empty key sequence, as Restore passes, leaves the action without a shortcut.
        action->setShortcut(key);
        action->setToolTip(tip);
        action->setStatusTip(tip);
        connect(action, &QAction::triggered, this, body);
        return action;
    };
    renameAction = make("Rename", QKeySequence(Qt::Key_F2),
                        "Renames the selected report, or the folder, in place", [this] { StartRename(); });
    deleteAction =
        make("Delete", QKeySequence::Delete,
             "Moves the selected reports into the recycle bin, or deletes the folder when it is empty",
             [this] { DeleteSelected(); });
    restoreAction =
        make("Restore", {}, "Puts the selected reports of the recycle bin back where they were deleted from",
             [this] {
                 (void)Manage("Restore", [this] { return model_.RestoreReports(listing_, SelectedIds()); });
             });
    emptyRecycleBinAction = make("Empty recycle bin", {}, "Removes every report of the recycle bin for good",
                                 [this] { EmptyRecycleBin(); });
    newFolderAction =
        make("New folder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
             "Makes a folder in the selected one and lets you name it", [this] { NewFolder(); });
    cutAction =
        make("Cut", QKeySequence::Cut, "Marks the selected reports, or the folder, to be moved by Paste",
             [this] { CutSelected(); });
    pasteAction = make("Paste", QKeySequence::Paste, "Moves what was cut into the selected folder", [this] {
        // The target is read when Paste is triggered, not when the reports were cut; without a
        // selected folder nothing happens.
        const std::optional<std::int32_t> folder = SelectedFolder();
        if (folder) {
            (void)Manage("Paste", [this, folder] { return model_.Paste(listing_, *folder); });
        }
    });
    undoAction = make("Undo", QKeySequence(Qt::CTRL | Qt::Key_Z),
                      "Takes back the last rename, move, delete or restore",
                      [this] { (void)Manage("Undo", [this] { return model_.Undo(); }); });
    redoAction =
        make("Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "Does again what Undo took back",
             [this] { (void)Manage("Redo", [this] { return model_.Redo(); }); });
    selectAllAction =
        make("Select all", QKeySequence::SelectAll, "Selects every report of the folder", [this] {
            // The list takes the focus too, so that the keys pressed next go to the reports and
            // not to the tree.
            items_->setFocus();
            items_->selectAll();
        });

    // A name typed in place is taken once the editor has closed; the lists are read again then.
    connect(items_->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this](QWidget* editor) {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const QTableWidgetItem* cell = items_->currentItem();
        // The report's id is kept in column 0, which is also the cell StartRename opens, so an
        // edit elsewhere is ignored.
        if (line == nullptr || cell == nullptr || cell->column() != 0) {
            return;
        }
        const std::int32_t id = cell->data(kIdRole).toInt();
        const QString name = line->text();
        // The signal comes while the editor is still open, and the rename reloads the lists under
        // it. The id and the name are therefore copied now, and neither the editor nor the cell is
        // touched later.
        QTimer::singleShot(0, this, [this, id, name] { RenameItemTo(id, name); });
    });
    connect(folders_->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this](QWidget* editor) {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const QTreeWidgetItem* node = folders_->currentItem();
        if (line == nullptr || node == nullptr) {
            return;
        }
        // The current node is the one being edited: StartRename and NewFolder both edit the
        // current item.
        const std::int32_t id = node->data(0, kIdRole).toInt();
        const QString name = line->text();
        QTimer::singleShot(0, this, [this, id, name] { RenameFolderTo(id, name); });
    });

    counts_ = new QLabel(this);
    counts_->setObjectName("counts");
    counts_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for large counts from the start, so that a long status message never squeezes them.
    counts_->setMinimumWidth(counts_->fontMetrics().horizontalAdvance("000,000 reports, 000,000 selected"));
    // A permanent widget stays at the right of the status bar and is not covered by temporary
    // messages.
    statusBar()->addPermanentWidget(counts_);
}

// Gives the actions their tips and the controls their names for assistive tools. The action
// pointers are used unchecked, so every action in the table must exist before this is called.
void ExplorerWindow::DescribeControls() {
    // What the tool bar's buttons and the menus say of each operation, beside its caption.
    const std::pair<QAction*, const char*> tips[] = {
        {newDatabaseAction, "Makes a new SQLite database with the explorer's tables and opens it"},
        {openDatabaseAction, "Opens a SQLite file that holds the explorer's tables"},
        {openServerAction, "Opens the explorer's tables on a database server"},
        {closeDatabaseAction, "Closes the open database"},
        {quitAction, "Closes the explorer"},
        {aboutAction, "The explorer's version and what it does"},
        {aboutQtAction, "The version of Qt the explorer runs on"},
        {refreshAction, "Reads the folders and reports again, with what others changed"},
        {settingsAction, "Directories, names, key, delimiters and the form of imported templates"},
        {exportReportAction, "Writes the selected reports into exchange files in a directory you choose"},
        {exportFolderAction, "Writes the reports of the selected folder into exchange files"},
        {exportTreeAction, "Writes the reports of the selected folder and every folder below it"},
        {importFileAction, "Reads an exchange file into the folder its name says"},
        {importHereAction, "Reads an exchange file into the selected folder"},
        {importDirectoryAction, "Reads every exchange file of a directory"},
        {editTemplateAction, "Opens the selected report's template in the template editor"},
        {editExchangeFileAction, "Opens an exchange file in the exchange file editor"},
        {findInTemplatesAction, "Searches the text of the templates and lists the lines found"},
    };
    for (const auto& [action, tip] : tips) {
        action->setToolTip(tip);
        action->setStatusTip(tip);
    }
    // What assistive tools say of each control.
    const struct {
        QWidget* widget;
        const char* name;
        const char* description;
    } described[] = {
        {folders_, "Folders",
         "The explorer database's folders and the recycle bin. F2 renames the folder, Del deletes it when it "
         "is "
         "empty; reports and folders dragged onto a folder move into it"},
        {items_, "Reports",
         "The reports of the selected folder. Enter opens the template editor, F2 renames, Del moves the "
         "selected reports into the recycle bin"},
        {counts_, "Counts", "How many reports the folder holds, and how many of them are selected"},
        {nameFilter_, "Filter", "Shows only the reports of the folder whose names hold this text"},
        {statusBar(), "Status", "What the last operation did"},
        {splitter_, "Folders and reports", "The folder tree beside the reports of the selected folder"},
        {menuBar(), "Menu", "The explorer's operations by topic: database, export, import, edit, help"},
    };
    for (const auto& d : described) {
        Describe(d.widget, d.name, d.description);
    }
    for (QHeaderView* header : {items_->horizontalHeader(), folders_->header()}) {
        Describe(header, "Columns", "A click on a column sorts by it; a drag of its edge widens it");
    }
    // The tool bar is found by its object name; if none is called "operations", its description is
    // left out.
    if (auto* bar = findChild<QToolBar*>("operations")) {
        Describe(bar, "Operations", "The operations used most: refresh, export, import, edit");
    }
}

// The ids of the selected reports from top to bottom as the list shows them. The selection model
// promises no order, so the rows are sorted first: with row 5 picked before row 2, the id of row 2
// still comes first. Rename, Delete, Cut and Restore work from this list.
std::vector<std::int32_t> ExplorerWindow::SelectedIds() const {
    std::vector<int> rows;
    for (const QModelIndex& index : items_->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::int32_t> ids;
    for (const int row : rows) {
        // A row without a first cell has no id and is passed over, so there can be fewer ids than
        // selected rows.
        if (const QTableWidgetItem* name = items_->item(row, 0)) {
            ids.push_back(name->data(kIdRole).toInt());
        }
    }
    return ids;
}

// Decides what Rename, Delete and Cut act on: the folder when the tree was the last view used,
// otherwise the selected reports. It goes by lastView_ and not by the keyboard focus, which a menu
// or a button may have taken.
bool ExplorerWindow::OnFolder() const {
    return lastView_ == folders_;
}

QString ExplorerWindow::CountsText() const {
    if (!HasDatabase()) {
        return {};
    }
    return Q(host::ExplorerModel::Counts(static_cast<std::size_t>(items_->rowCount()), SelectedIds().size()));
}

// May be called before BuildManageActions has made the label, hence the null check.
void ExplorerWindow::UpdateCounts() {
    if (counts_ != nullptr) {
        counts_->setText(CountsText());
    }
}

// The common path of the actions that change the database: runs the action inside Run, reads the
// lists again, selects the folder and reports the outcome names, and hands its text on as the
// result. The caller gets the outcome back, as NewFolder needs it; it is empty when the action
// ended without giving one.
std::optional<host::ActionOutcome> ExplorerWindow::Manage(
    const QString& what, const std::function<host::ActionOutcome()>& action) {
    std::optional<host::ActionOutcome> result;
    Run(what, [&] {
        result = action();
        // Comes before the lookups below, since the nodes and rows found before a reload may no
        // longer exist after it.
        Reload();
        if (result->folder) {
            if (QTreeWidgetItem* node = FolderNode(*result->folder)) {
                folders_->setCurrentItem(node);
            }
        }
        // Follows the change of folder, because the ids are looked for among the rows of the
        // folder then shown.
        SelectItems(result->items);
        // A refusal is thrown last, so that the views are up to date and the selection is set even
        // when the action failed. The exception carries the text to Run.
        if (!result->ok) {
            throw RunFailed(result->text);
        }
        return Q(result->text);
    });
    // What can be done next, such as Undo or Paste, may differ after success and failure alike.
    UpdateActions();
    return result;
}

// Opens the editor in place and changes nothing itself; the new name arrives through the
// commitData connections made in BuildManageActions.
void ExplorerWindow::StartRename() {
    if (OnFolder()) {
        QTreeWidgetItem* node = folders_->currentItem();
        // Just ids above 0 can be renamed; DeleteSelected and CutSelected hold folders to the same
        // bound.
        if (node != nullptr && node->data(0, kIdRole).toInt() > 0) {
            folders_->setFocus();
            folders_->editItem(node, 0);
        }
        return;
    }
    const std::vector<std::int32_t> ids = SelectedIds();
    // One name can be typed at a time, so none or several selected reports open no editor.
    if (ids.size() != 1) {
        return;
    }
    for (int row = 0; row < items_->rowCount(); ++row) {
        QTableWidgetItem* name = items_->item(row, 0);
        if (name != nullptr && name->data(kIdRole).toInt() == ids.front()) {
            items_->setFocus();
            // The commit handler reads the id from the current item, so the cell must be current
            // before it is edited.
            items_->setCurrentItem(name);
            items_->editItem(name);
            return;
        }
    }
}

// Runs once the editor has closed. Manage reloads even when the model refuses the name, so the
// typed text does not stay in the list as if it had been taken.
void ExplorerWindow::RenameItemTo(std::int32_t id, const QString& name) {
    (void)Manage("Rename", [this, id, name] { return model_.RenameReport(listing_, id, S(name)); });
}

void ExplorerWindow::RenameFolderTo(std::int32_t id, const QString& name) {
    (void)Manage("Rename", [this, id, name] { return model_.RenameFolder(listing_, id, S(name)); });
}

// The ids are copied into the action, because the reload that follows it changes the selection
// they came from.
void ExplorerWindow::DeleteSelected() {
    if (OnFolder()) {
        const std::optional<std::int32_t> folder = SelectedFolder();
        if (folder && *folder > 0) {
            (void)Manage("Delete", [this, folder] { return model_.DeleteFolder(listing_, *folder); });
        }
        return;
    }
    const std::vector<std::int32_t> ids = SelectedIds();
    if (!ids.empty()) {
        (void)Manage("Delete", [this, ids] { return model_.DeleteReports(listing_, ids); });
    }
}

// Just marks what Paste is to move, in the model, so it does without Manage and its reload. A
// folder needs an id above 0, and an empty selection leaves an earlier cut as it was.
void ExplorerWindow::CutSelected() {
    if (OnFolder()) {
        const std::optional<std::int32_t> folder = SelectedFolder();
        if (!folder || *folder <= 0) {
            return;
        }
        model_.CutFolder(*folder);
        ShowStatus("Cut the folder \"" + Q(listing_.Folder(*folder)->name) +
                   "\": Paste moves it into the folder then selected");
    } else {
        const std::vector<std::int32_t> ids = SelectedIds();
        if (ids.empty()) {
            return;
        }
        model_.CutReports(ids);
        ShowStatus("Cut " + Q(host::Reports(static_cast<std::int64_t>(ids.size()))) +
                   ": Paste moves them into the folder then selected");
    }
    // Manage is not involved here, so the actions are brought up to date directly; Paste depends
    // on what was cut.
    UpdateActions();
}

void ExplorerWindow::EmptyRecycleBin() {
    // The number in the question comes from the listing as last read.
    const std::size_t count = listing_.ItemsIn(host::Listing::kRecycleBin).size();
    // No is the default button, and an answer other than Yes keeps the reports, since Undo cannot
    // bring them back.
    if (QMessageBox::question(this, kTitle,
                              "Remove the " + Q(host::Reports(static_cast<std::int64_t>(count))) +
                                  " of the recycle bin for good? This cannot be undone.",
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        ShowStatus("The recycle bin is left as it was");
        return;
    }
    (void)Manage("Empty recycle bin", [this] { return model_.EmptyRecycleBin(listing_); });
}

void ExplorerWindow::NewFolder() {
    // With no folder selected the new one goes to the top level, and so it does when the selected
    // id lies below kRoot, which max raises to kRoot.
    const std::int32_t parent =
        std::max(SelectedFolder().value_or(host::Listing::kRoot), host::Listing::kRoot);
    const std::optional<host::ActionOutcome> made =
        Manage("New folder", [this, parent] { return model_.NewFolder(listing_, parent); });
    // Named by the user at once, in place.
    if (made && made->ok && made->folder) {
        // Looked up by id after Manage has rebuilt the tree; a failed action or a node that is not
        // shown opens no editor.
        if (QTreeWidgetItem* node = FolderNode(*made->folder)) {
            // Set by hand because the user did not go to the tree: without it a following F2 or
            // Del could still act on the reports.
            lastView_ = folders_;
            folders_->setFocus();
            folders_->setCurrentItem(node);
            folders_->editItem(node, 0);
        }
    }
}

// Walks the whole tree, nested folders included, and gives null when the id is not there. The node
// belongs to the tree and should not be kept across a reload.
QTreeWidgetItem* ExplorerWindow::FolderNode(std::int32_t id) const {
    for (QTreeWidgetItemIterator node(folders_); *node != nullptr; ++node) {
        if ((*node)->data(0, kIdRole).toInt() == id) {
            return *node;
        }
    }
    return nullptr;
}

// Selects the rows of the given reports; ids that the list does not show are passed over. An empty
// list keeps the present selection, so an outcome without items does not clear it.
void ExplorerWindow::SelectItems(const std::vector<std::int32_t>& ids) {
    if (ids.empty()) {
        return;
    }
    items_->clearSelection();
    bool first = true;
    for (int row = 0; row < items_->rowCount(); ++row) {
        QTableWidgetItem* name = items_->item(row, 0);
        if (name == nullptr || std::find(ids.begin(), ids.end(), name->data(kIdRole).toInt()) == ids.end()) {
            continue;
        }
        // The first match becomes the current row and replaces the selection; later ones are added
        // through the selection model, which leaves the current row alone. With matches in rows 1
        // and 4, both end up selected and row 1 is current.
        if (first) {
            items_->setCurrentItem(name, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            first = false;
        } else {
            items_->selectionModel()->select(items_->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

// Answers whether a drag may be dropped there, without changing anything; DropInside does the
// work. Dragged reports are looked at first, then a dragged folder, and data that holds neither is
// turned down.
bool ExplorerWindow::MayDropInside(const QMimeData* data, std::optional<std::int32_t> onto) const {
    if (!onto) {
        return false;
    }
    // Dragged reports come from the folder shown, so dropping them there would move nothing. With
    // no folder selected this is empty and differs from every target.
    const std::optional<std::int32_t> shown = SelectedFolder();
    if (!DraggedReports(data).empty()) {
        // Into a folder, the top level or the recycle bin; not where they are.
        return onto != shown;
    }
    const std::optional<std::int32_t> folder = DraggedFolder(data);
    // Ids below kRoot, the recycle bin's among them, take reports but no folders, and a folder
    // cannot go into itself.
    return folder && *onto >= host::Listing::kRoot && *onto != *folder;
}

void ExplorerWindow::DropInside(const QMimeData* data, std::int32_t onto) {
    // Both are read out at once and copied into the timer's call, because the mime data belongs to
    // the drag and may be gone when the call runs.
    const std::vector<std::int32_t> reports = DraggedReports(data);
    const std::optional<std::int32_t> folder = DraggedFolder(data);
    // After the drag has ended: the views it came from are rebuilt by the action.
    QTimer::singleShot(0, this, [this, reports, folder, onto] {
        // A dragged folder comes before reports. Reports dropped on the recycle bin take the same
        // way as the Delete action, so they can be restored like others.
        if (folder) {
            (void)Manage("Move", [this, folder, onto] { return model_.MoveFolder(listing_, *folder, onto); });
        } else if (onto == kRecycleBin) {
            (void)Manage("Delete", [this, reports] { return model_.DeleteReports(listing_, reports); });
        } else {
            (void)Manage("Move",
                         [this, reports, onto] { return model_.MoveReports(listing_, reports, onto); });
        }
    });
}

// Asks what to do about a report that cannot be exported and waits for the answer, which the run
// needs before it goes on.
host::FailureAnswer ExplorerWindow::AskOnFailure(const host::RunItem& failed) {
    // A report without a name is shown by its id, as in "Report 42".
    QMessageBox box(
        QMessageBox::Warning, kTitle,
        (failed.name.empty() ? "Report " + QString::number(failed.id) : "\"" + Q(failed.name) + "\"") +
            " cannot be exported: " + Q(failed.reason),
        QMessageBox::NoButton, this);
    box.setObjectName("skipQuestion");
    // Above the progress window, which stays on top of the explorer.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QPushButton* skip = box.addButton("Skip this report", QMessageBox::AcceptRole);
    QPushButton* skipAll = box.addButton("Skip all such", QMessageBox::AcceptRole);
    QPushButton* stop = box.addButton("Stop", QMessageBox::RejectRole);
    // Enter skips this one report; Esc or closing the box stops the run.
    box.setDefaultButton(skip);
    box.setEscapeButton(stop);
    (void)box.exec();
    if (box.clickedButton() == skipAll) {
        return host::FailureAnswer::SkipAll;
    }
    // Whatever is neither of the two skip buttons counts as Stop.
    return box.clickedButton() == skip ? host::FailureAnswer::Skip : host::FailureAnswer::Stop;
}

// Tells after a run which reports were left out, and shows nothing when there were none. With 12
// skipped the box names 10 and adds "... and 2 more"; with exactly 10 that last line is absent.
// The details hold the full list in both cases.
void ExplorerWindow::ShowSkipped(const host::RunOutcome& outcome) {
    const std::vector<std::string> skipped = host::SkippedReports(outcome);
    if (skipped.empty()) {
        return;
    }
    QString text = "Skipped " + Q(host::Reports(static_cast<std::int64_t>(skipped.size()))) + ":";
    QString all;
    for (std::size_t i = 0; i < skipped.size(); ++i) {
        if (i < kSkippedShown) {
            text += "\n" + Q(skipped[i]);
        }
        all += Q(skipped[i]) + "\n";
    }
    if (skipped.size() > kSkippedShown) {
        text += "\n... and " + QString::number(skipped.size() - kSkippedShown) + " more (see the details)";
    }
    // Like an error's box: modal to this window only, which stays usable behind it.
    auto* box = new QMessageBox(QMessageBox::Information, kTitle, text, QMessageBox::Ok, this);
    box->setObjectName("skippedReports");
    box->setDetailedText(all);
    // show returns at once, so the box has to outlive this method; it frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

// Gives import options under which replaced templates are backed up, so that an import can be
// undone. The temporary directory is made at the first import and then shared by later ones; it is
// removed together with undoBackups_.
TImportOptions ExplorerWindow::WithUndoBackups(TImportOptions options) {
    if (undoBackups_ == nullptr) {
        undoBackups_ = std::make_unique<QTemporaryDir>();
        // If the directory could not be made, the model gets an empty path.
        model_.KeepReplacedIn(undoBackups_->isValid() ? S(undoBackups_->path()) : std::string());
    }
    // A backup directory the user has set is kept; the temporary one just fills the gap.
    if (options.BackupDirectory.empty() && undoBackups_->isValid()) {
        options.BackupDirectory = S(undoBackups_->path());
    }
    return options;
}

// Lets the user choose one exchange file and imports it. Without a value in into, the folder
// follows from the file's name. A cancelled choice ends before Run and before the backup directory
// is made.
void ExplorerWindow::ImportOneFile(std::optional<std::int32_t> into) {
    std::string file;
    if (!Component().SelectReportFile(Component().ImportDirectory, file)) {
        ShowStatus("Nothing imported (no file chosen)");
        return;
    }
    Run("Import", [this, file, into] {
        // Named so that it lives until the end of the lambda: ImportFiles is handed the component
        // and not the options, so these have to be in place around the call.
        const ImportOptionsFor chosen(Component(), WithUndoBackups(Component().ImportOptions));
        const host::RunOutcome outcome = host::ImportFiles(Component(), {file}, into);
        // The model is told of the import before the lists are read again, so that Undo knows of
        // it.
        model_.Imported(outcome, into);
        Reload();
        // The title is looked up after the reload, so that a folder the import has made can be
        // named. It is the first item's folder, or that of id 0 when there are no items.
        return Outcome(outcome, "imported",
                       " into " + Q(host::FolderTitle(
                                      listing_, outcome.items.empty() ? 0 : outcome.items.front().folderId)));
    });
}

void ExplorerWindow::RememberFolder() {
    const std::optional<std::int32_t> folder = SelectedFolder();
    if (!HasDatabase() || !folder) {
        return;
    }
    // The whole map is read, changed and written back, which keeps the entries of other databases.
    // An entry of the same name is replaced.
    QVariantMap folders = store_->value(kLastFolders).toMap();
    folders.insert(databaseName_, *folder);
    store_->setValue(kLastFolders, folders);
}

void ExplorerWindow::ShowRememberedFolder() {
    // Checked for validity before use, because a missing entry would otherwise turn into id 0.
    const QVariant kept = store_->value(kLastFolders).toMap().value(databaseName_);
    if (!kept.isValid()) {
        return;
    }
    // A folder that has since been deleted is not found, and the selection stays where it is.
    if (QTreeWidgetItem* node = FolderNode(kept.toInt())) {
        folders_->setCurrentItem(node);
    }
}

}  // namespace vuzazuz::explorer
