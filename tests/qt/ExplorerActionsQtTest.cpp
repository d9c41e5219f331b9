// The explorer window's own actions on real widgets (offscreen, and again on the X display): many
// reports selected and exported, rename in place, moves by drag and by Cut and Paste, delete to and
// restore from the recycle bin, new folders, undo and redo, an export that asks before it skips a
// report, what the window keeps, and what assistive tools and the keyboard find.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <ostream>

#include "apps/explorer/ExplorerWindow.h"
#include "editors/TemplateEditor.h"
#include "host/Runs.h"
#include "platform/ado/ADOQuery.h"
#include "platform/vcl/qt/QtWidgetset.h"
#include "qt/QtTestSupport.h"

// Texts as they read in failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vuzazuz::testing {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QStringList Names(const QTableWidget& items) {
    QStringList names;
    for (int row = 0; row < items.rowCount(); ++row) {
        names.append(items.item(row, 0)->text());
    }
    names.sort();
    return names;
}

int RowOf(const QTableWidget& items, const QString& name) {
    for (int row = 0; row < items.rowCount(); ++row) {
        if (items.item(row, 0)->text() == name) {
            return row;
        }
    }
    ADD_FAILURE() << "no row " << name.toStdString();
    return -1;
}

// The texts of the boxes that are up, which are closed.
QStringList CloseBoxes(QWidget& window) {
    QStringList texts;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            texts.append(box->text());
            box->close();
        }
    }
    return texts;
}

// Presses the button of that caption in the box that is up, once there is one.
bool PressInBox(const QString& caption, QString* text = nullptr) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
        return false;
    }
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == caption) {
            if (text != nullptr) {
                *text = box->text();
            }
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

class ExplorerActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Make();
        window_->resize(900, 560);
        explorer::ExplorerSettings settings = window_->Settings();
        settings.showProgress = false;
        window_->SetSettings(settings);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(window_->OpenDatabase(Q(db_.Path()))) << Status();
    }

    void Make() {
        window_.reset();
        window_ = std::make_unique<explorer::ExplorerWindow>(
            std::make_unique<QSettings>(Q(db_.Dir().File("settings.ini")), QSettings::IniFormat));
    }
    [[nodiscard]] std::string Status() const { return window_->StatusText().toStdString(); }
    QTreeWidget& Tree() { return *window_->FolderTree(); }
    QTableWidget& Items() { return *window_->ItemTable(); }

    void ClickFolder(const QString& name) {
        QTreeWidgetItem* folder = FindFolder(Tree(), name);
        ASSERT_NE(folder, nullptr) << name.toStdString();
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualItemRect(folder).center());
        ASSERT_EQ(Tree().currentItem(), folder);
    }
    void ClickRow(const QString& name, Qt::KeyboardModifiers modifiers = {}) {
        const int row = RowOf(Items(), name);
        ASSERT_GE(row, 0);
        QTest::mouseClick(Items().viewport(), Qt::LeftButton, modifiers,
                          Items().visualItemRect(Items().item(row, 0)).center());
    }
    // A key pressed where the focus is, as the user presses it (shortcuts included); the window is
    // made the active one again where a box that closed left no focus behind it.
    void Press(int key, Qt::KeyboardModifiers modifiers = {}) {
        if (QApplication::focusWidget() == nullptr) {
            window_->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
    // The editor that renames in place, once it is up.
    static QLineEdit* RenameEditor(QAbstractItemView& view) {
        for (QLineEdit* line : view.viewport()->findChildren<QLineEdit*>()) {
            if (line->isVisible()) {
                return line;
            }
        }
        return nullptr;
    }
    // Types the name into the editor in place and confirms it; the window takes it once idle.
    void Rename(QAbstractItemView& view, const QString& name) {
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = RenameEditor(view)) != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::qWait(50);
    }
    // Drops the drag data made by the views onto the tree's folder of that name.
    bool DropOn(QMimeData* data, const QString& folder) {
        const std::unique_ptr<QMimeData> owned(data);
        const QPoint at = Tree().visualItemRect(FindFolder(Tree(), folder)).center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Tree().viewport(), &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Tree().viewport(), &drop);
        QTest::qWait(50);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    // What a drag of the selected reports, or of the folder, carries.
    QMimeData* DragSelectedReports() {
        return Items().model()->mimeData(Items().selectionModel()->selectedRows());
    }
    QMimeData* FolderDrag(const QString& name) {
        Tree().setCurrentItem(FindFolder(Tree(), name));
        return Tree().model()->mimeData({Tree().currentIndex()});
    }

    ExplorerDatabase db_;
    std::unique_ptr<explorer::ExplorerWindow> window_;
};

// Shift and Ctrl select a range and single reports, Ctrl+A all; the status bar counts them, and the
// export writes every selected report as one run.
TEST_F(ExplorerActionsTest, ManyReportsAreSelectedCountedAndExported) {
    for (int id = 5; id <= 7; ++id) {
        ado::TADOQuery q(&db_.Connection());
        q.SQL().Add(
            "INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Template) VALUES (:I, 1, :N, 0, 1, "
            ":T)");
        q.Parameters()[0].Value = id;
        q.Parameters()[1].Value = std::string("Extra ") + std::to_string(id);
        q.Parameters()[2].Value = rtl::Variant::FromBytes(kTemplate);
        (void)q.ExecSQL();
    }
    window_->refreshAction->trigger();
    ClickFolder("Reports");
    ASSERT_EQ(Items().rowCount(), 5);
    auto* counts = window_->statusBar()->findChild<QLabel*>("counts");
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts->text(), "5 reports");

    ClickRow("Sales");
    ClickRow("Extra 6", Qt::ControlModifier);
    EXPECT_EQ(counts->text(), "5 reports, 2 selected");
    ClickRow("Costs");
    ClickRow("Extra 6", Qt::ShiftModifier);  // Costs, Extra 5, Extra 6 in list order
    EXPECT_EQ(counts->text(), "5 reports, 3 selected");
    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(counts->text(), "5 reports, 5 selected");
    ClickRow("Sales");
    ClickRow("Extra 7", Qt::ControlModifier);
    ASSERT_TRUE(window_->grab().save(Artifact("explorer-selection.png"), "PNG"));

    const std::string out = db_.Dir().File("selection");
    std::filesystem::create_directory(out);
    {
        const FileDialogAnswer chosen(Q(out));
        EXPECT_EQ(window_->exportReportAction->shortcut(), QKeySequence("Ctrl+E"));
        Press(Qt::Key_E, Qt::ControlModifier);
    }
    EXPECT_EQ(window_->StatusText(), Q("Exported 2 reports into " + out));
    EXPECT_TRUE(std::filesystem::exists(out + "/Reports#Sales.vav"));
    EXPECT_TRUE(std::filesystem::exists(out + "/Reports#Extra 7.vav"));
    EXPECT_FALSE(std::filesystem::exists(out + "/Reports#Costs.vav"));
}

// F2 renames the report, or the folder, in place; a name the exports could not write is refused and
// the old one stays; Ctrl+Z takes a rename back and Ctrl+Shift+Z does it again.
TEST_F(ExplorerActionsTest, RenameInPlaceUndoAndRedo) {
    ClickFolder("Reports");
    ClickRow("Sales");
    Press(Qt::Key_F2);
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = RenameEditor(Items())) != nullptr);
    ASSERT_TRUE(window_->grab().save(Artifact("explorer-rename.png"), "PNG"));
    Rename(Items(), "Sales 2024");
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Sales 2024"}));
    EXPECT_EQ(window_->StatusText(), "Renamed \"Sales\" to \"Sales 2024\"");
    EXPECT_EQ(window_->undoAction->text(), "Undo rename of \"Sales\"");

    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Sales"}));
    EXPECT_EQ(window_->StatusText(), "Undid rename of \"Sales\"");
    Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Sales 2024"}));

    ClickRow("Costs");
    Press(Qt::Key_F2);
    Rename(Items(), "Costs|old");
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Sales 2024"}));
    const QStringList refused = CloseBoxes(*window_);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.front().startsWith("Cannot rename \"Costs\" to \"Costs|old\": "))
        << refused.front().toStdString();

    ClickFolder("Monthly");
    Press(Qt::Key_F2);
    Rename(Tree(), "Weekly");
    EXPECT_NE(FindFolder(Tree(), "Weekly"), nullptr);
    EXPECT_EQ(FindFolder(Tree(), "Monthly"), nullptr);
    EXPECT_EQ(window_->StatusText(), "Renamed the folder \"Monthly\" to \"Weekly\"");
}

// Del moves the selected reports into the recycle bin, which shows them like a folder; Restore puts
// them back where they were; emptying the bin asks first, and No leaves it as it was.
TEST_F(ExplorerActionsTest, DeleteRestoreAndEmptyTheRecycleBin) {
    ClickFolder("Reports");
    ClickRow("Costs");
    Press(Qt::Key_Delete);
    EXPECT_EQ(Names(Items()), QStringList({"Sales"}));
    EXPECT_EQ(window_->StatusText(), "Deleted \"Costs\" to the recycle bin");

    ClickFolder("Recycle bin");
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Old"}));
    // When each went in, where the folders show when it was changed.
    EXPECT_EQ(Items().horizontalHeaderItem(4)->text(), "Deleted");
    EXPECT_FALSE(Items().item(RowOf(Items(), "Costs"), 4)->text().isEmpty());
    EXPECT_TRUE(Items().item(RowOf(Items(), "Old"), 4)->text().isEmpty()) << "put there without a date";
    EXPECT_FALSE(window_->deleteAction->isEnabled()) << "in the recycle bin a report is restored";
    ASSERT_TRUE(window_->grab().save(Artifact("explorer-recycle-bin.png"), "PNG"));
    ClickRow("Costs");
    ASSERT_TRUE(window_->restoreAction->isEnabled());
    window_->restoreAction->trigger();
    EXPECT_EQ(Names(Items()), QStringList({"Old"}));
    EXPECT_EQ(window_->StatusText(), "Restored \"Costs\" into \"Reports\"");
    ClickFolder("Reports");
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Sales"}));

    QString asked;
    {
        Script no({[&] { return AnswerBox(QMessageBox::No, &asked); }});
        window_->emptyRecycleBinAction->trigger();
        EXPECT_TRUE(no.Done());
    }
    EXPECT_EQ(asked, "Remove the 1 report of the recycle bin for good? This cannot be undone.");
    ClickFolder("Recycle bin");
    EXPECT_EQ(Items().rowCount(), 1);
    {
        Script yes({[&] { return AnswerBox(QMessageBox::Yes); }});
        window_->emptyRecycleBinAction->trigger();
        EXPECT_TRUE(yes.Done());
    }
    EXPECT_EQ(Items().rowCount(), 0);
    EXPECT_EQ(window_->StatusText(), "Emptied the recycle bin: 1 report removed for good");
    EXPECT_FALSE(window_->emptyRecycleBinAction->isEnabled());
}

// The recycle bin is exported like a folder; its files come back into it when they are imported where
// their names say.
TEST_F(ExplorerActionsTest, TheRecycleBinIsExportedAndImportedLikeAFolder) {
    ClickFolder("Recycle bin");
    const std::string out = db_.Dir().File("bin");
    std::filesystem::create_directory(out);
    {
        const FileDialogAnswer chosen(Q(out));
        ClickAction(*window_, window_->exportFolderAction);
    }
    EXPECT_EQ(window_->StatusText(), Q("Exported 1 report into " + out));
    EXPECT_TRUE(std::filesystem::exists(out + "/@Old.vav"));
    {
        Script yes({[&] { return AnswerBox(QMessageBox::Yes); }});
        window_->emptyRecycleBinAction->trigger();
        EXPECT_TRUE(yes.Done());
    }
    EXPECT_EQ(Items().rowCount(), 0);
    {
        const FileDialogAnswer chosen(Q(out));
        const PreviewAnswer preview(true);
        ClickAction(*window_, window_->importDirectoryAction);
        EXPECT_TRUE(preview.Seen());
    }
    EXPECT_EQ(window_->StatusText(), Q("Imported 1 report from " + out));
    ClickFolder("Recycle bin");
    EXPECT_EQ(Names(Items()), QStringList({"Old"}));
}

// An import is undone like the explorer's own actions: what it replaced comes back from the backup
// the window kept of it, and redo imports the file again.
TEST_F(ExplorerActionsTest, AnImportIsUndoneAndRedone) {
    const auto captionOfSales = [this] {
        ado::TADOQuery q(&db_.Connection());
        q.SQL().Add("SELECT Template FROM RBITEM WHERE FolderId = 1 AND Name = 'Sales'");
        q.Open();
        const std::string stored = q.Eof() ? std::string() : q.FieldByName("Template").AsString();
        return stored.find("Old") != std::string::npos     ? "Old"
               : stored.find("Sales") != std::string::npos ? "Sales"
                                                           : "";
    };
    const std::string out = db_.Dir().File("out");
    std::filesystem::create_directory(out);
    window_->Component().ExportDirectory = out;
    ASSERT_FALSE(host::ExportItem(window_->Component(), 1).Failed());
    {
        ado::TADOQuery q(&db_.Connection());
        q.SQL().Add("UPDATE RBITEM SET Template = :T WHERE ItemId = 1");
        q.Parameters()[0].Value =
            rtl::Variant::FromBytes("object ppReport1: TppReport\r\n  Caption = 'Old'\r\nend\r\n");
        (void)q.ExecSQL();
    }
    window_->refreshAction->trigger();
    ClickFolder("Reports");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(out + "/Reports#Sales.vav"))});
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Items().viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Items().viewport(), &drop);
    EXPECT_EQ(window_->StatusText(), "Imported 1 report");
    EXPECT_EQ(captionOfSales(), "Sales");
    EXPECT_EQ(window_->undoAction->text(), "Undo import of \"Sales\"");

    window_->undoAction->trigger();
    EXPECT_EQ(window_->StatusText(), "Undid import of \"Sales\"");
    EXPECT_EQ(captionOfSales(), "Old") << "the report it replaced is back";
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Sales"}));
    window_->redoAction->trigger();
    EXPECT_EQ(captionOfSales(), "Sales");
    window_->undoAction->trigger();
    EXPECT_EQ(captionOfSales(), "Old") << "undone once more from the backup its redo kept";
}

// Reports dragged onto a folder move into it (onto the recycle bin: deleted); a folder dragged onto
// another goes below it; Cut and Paste move the same way; undo takes a move back.
TEST_F(ExplorerActionsTest, MovesByDragAndByCutAndPaste) {
    ClickFolder("Reports");
    ClickRow("Sales");
    EXPECT_TRUE(DropOn(DragSelectedReports(), "Monthly"));
    EXPECT_EQ(Tree().currentItem(), FindFolder(Tree(), "Monthly")) << "the folder they went into is shown";
    EXPECT_EQ(Names(Items()), QStringList({"Sales", "Summary"}));
    EXPECT_EQ(window_->StatusText(), "Moved \"Sales\" into \"Monthly\"");
    EXPECT_FALSE(DropOn(DragSelectedReports(), "Monthly")) << "where they are already";

    ClickRow("Summary");
    EXPECT_TRUE(DropOn(DragSelectedReports(), "Recycle bin"));
    EXPECT_EQ(window_->StatusText(), "Deleted \"Summary\" to the recycle bin");

    EXPECT_TRUE(DropOn(FolderDrag("Monthly"), "All folders"));
    EXPECT_EQ(FindFolder(Tree(), "Monthly")->parent(), FindFolder(Tree(), "All folders"));
    EXPECT_FALSE(DropOn(FolderDrag("Reports"), "Recycle bin")) << "a folder does not go into the recycle bin";

    ClickFolder("Monthly");
    ClickRow("Sales");
    Press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(window_->pasteAction->isEnabled());
    ClickFolder("Reports");
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Names(Items()), QStringList({"Costs", "Sales"}));
    EXPECT_EQ(window_->StatusText(), "Moved \"Sales\" into \"Reports\"");
    EXPECT_FALSE(window_->pasteAction->isEnabled()) << "the clipboard is empty again";

    window_->undoAction->trigger();
    ClickFolder("Monthly");
    EXPECT_EQ(Names(Items()), QStringList({"Sales"}));
}

// Ctrl+Shift+N makes a folder in the selected one and opens its name for typing; undo removes it.
TEST_F(ExplorerActionsTest, ANewFolderIsNamedInPlace) {
    ClickFolder("Reports");
    Press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTreeWidgetItem* made = FindFolder(Tree(), "New folder");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), FindFolder(Tree(), "Reports"));
    Rename(Tree(), "Weekly");
    ASSERT_NE(FindFolder(Tree(), "Weekly"), nullptr);
    EXPECT_EQ(FindFolder(Tree(), "Weekly")->parent(), FindFolder(Tree(), "Reports"));
    ASSERT_TRUE(window_->grab().save(Artifact("explorer-new-folder.png"), "PNG"));

    window_->undoAction->trigger();
    EXPECT_NE(FindFolder(Tree(), "New folder"), nullptr);
    window_->undoAction->trigger();
    EXPECT_EQ(FindFolder(Tree(), "New folder"), nullptr);
    EXPECT_EQ(window_->StatusText(), "Undid new folder \"New folder\"");
}

// A folder export that meets a report it cannot write asks: Skip goes on and asks again at the next,
// "Skip all such" goes on without asking, Stop ends the run; the reports skipped are listed at the end.
TEST_F(ExplorerActionsTest, AnExportAsksBeforeItSkipsAReport) {
    for (const auto& [id, name] : {std::pair{8, "Bad|One"}, std::pair{9, "Bad|Two"}}) {
        ado::TADOQuery q(&db_.Connection());
        q.SQL().Add(
            "INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Template) VALUES (:I, 1, :N, 0, 1, "
            ":T)");
        q.Parameters()[0].Value = id;
        q.Parameters()[1].Value = std::string(name);
        q.Parameters()[2].Value = rtl::Variant::FromBytes(kTemplate);
        (void)q.ExecSQL();
    }
    window_->refreshAction->trigger();
    ClickFolder("Reports");
    const std::string out = db_.Dir().File("out");
    std::filesystem::create_directory(out);
    const auto exportFolder = [&](std::vector<QString> answers) {
        std::vector<std::function<bool()>> steps;
        int asked = 0;
        for (const QString& answer : answers) {
            steps.emplace_back([&asked, answer] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    box != nullptr && asked == 0) {
                    EXPECT_TRUE(box->grab().save(Artifact("explorer-skip-question.png"), "PNG"));
                }
                const bool pressed = PressInBox(answer);
                asked += pressed ? 1 : 0;
                return pressed;
            });
        }
        const FileDialogAnswer chosen(Q(out));
        Script script(steps);
        ClickAction(*window_, window_->exportFolderAction);
        EXPECT_TRUE(script.Done());
        return asked;
    };

    EXPECT_EQ(exportFolder({"Skip this report", "Skip this report"}), 2);
    EXPECT_EQ(window_->StatusText(), Q("Exported 2 of 4 reports into " + out + ", 2 failed"));
    QMessageBox* listed = nullptr;
    QTRY_VERIFY((listed = window_->findChild<QMessageBox*>("skippedReports")) != nullptr &&
                listed->isVisible());
    EXPECT_TRUE(listed->text().startsWith("Skipped 2 reports:\n\"Bad|One\" (report 8): "))
        << listed->text().toStdString();
    EXPECT_TRUE(listed->text().contains("\n\"Bad|Two\" (report 9): "));
    ASSERT_TRUE(listed->grab().save(Artifact("explorer-skipped-reports.png"), "PNG"));
    CloseBoxes(*window_);

    EXPECT_EQ(exportFolder({"Skip all such"}), 1);
    EXPECT_EQ(window_->StatusText(), Q("Exported 2 of 4 reports into " + out + ", 2 failed"));
    CloseBoxes(*window_);
    EXPECT_EQ(exportFolder({"Stop"}), 1);
    EXPECT_TRUE(window_->StatusText().startsWith("Stopped after ")) << Status();
    CloseBoxes(*window_);
}

// The window opens the folder that was shown when it closed, counts in its status bar and offers
// About Qt; export and import have shortcuts.
TEST_F(ExplorerActionsTest, TheWindowKeepsTheLastFolderAndOffersItsShortcuts) {
    ClickFolder("Monthly");
    // Where the window is goes with it; on a display, the window manager has the last word.
    const bool placed = QGuiApplication::platformName() == QLatin1String("offscreen");
    window_->move(60, 70);
    window_->quitAction->trigger();
    Make();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    if (placed) {
        EXPECT_EQ(window_->pos(), QPoint(60, 70));
    }
    ASSERT_TRUE(window_->ReopenLast());
    ASSERT_NE(Tree().currentItem(), nullptr);
    EXPECT_EQ(Tree().currentItem()->text(0), "Monthly");
    EXPECT_EQ(window_->CountsText(), "1 report");

    const std::pair<QAction*, const char*> keys[] = {
        {window_->exportReportAction, "Ctrl+E"},
        {window_->exportFolderAction, "Ctrl+Shift+E"},
        {window_->exportTreeAction, "Ctrl+Alt+E"},
        {window_->importFileAction, "Ctrl+I"},
        {window_->importHereAction, "Ctrl+Shift+I"},
        {window_->importDirectoryAction, "Ctrl+Alt+I"},
        {window_->renameAction, "F2"},
        {window_->newFolderAction, "Ctrl+Shift+N"},
        {window_->undoAction, "Ctrl+Z"},
        {window_->redoAction, "Ctrl+Shift+Z"},
    };
    for (const auto& [action, key] : keys) {
        EXPECT_EQ(action->shortcut(), QKeySequence(key)) << action->text().toStdString();
    }
    QString about;
    Script script({[&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return false;
        }
        about = box->windowTitle();
        box->close();
        return true;
    }});
    window_->aboutQtAction->trigger();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(about, "About Qt");
}

// The dialogs the window opens describe every control to assistive tools as well: the settings, the
// server's fields and Find in templates (the import's preview page: ImportPreviewQtTest).
TEST_F(ExplorerActionsTest, EveryDialogDescribesItsControls) {
    for (QAction* action :
         {window_->settingsAction, window_->openServerAction, window_->findInTemplatesAction}) {
        SCOPED_TRACE(action->text().toStdString());
        QStringList undescribed;
        QString title;
        Script script({[&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return false;
            }
            title = dialog->windowTitle();
            undescribed = Undescribed(*dialog);
            dialog->reject();
            return true;
        }});
        action->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_FALSE(title.isEmpty());
        EXPECT_TRUE(undescribed.isEmpty())
            << title.toStdString() << ": " << undescribed.join(", ").toStdString();
    }
}

// Every control the window shows has an accessible name and description; Tab goes from the folders
// to the reports, the arrows move in each, Enter opens the template editor and Escape closes it, with
// a question first where it holds edits, so that none is lost.
TEST_F(ExplorerActionsTest, AssistiveToolsAndTheKeyboardReachEverything) {
    const QStringList unnamed = Undescribed(*window_);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();

    Tree().setFocus();
    Tree().setCurrentItem(FindFolder(Tree(), "All folders"));
    Press(Qt::Key_Down);
    EXPECT_EQ(Tree().currentItem()->text(0), "Reports");
    Press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &Items());
    Press(Qt::Key_Down);
    EXPECT_EQ(window_->CountsText(), "2 reports, 1 selected");

    TVuzazuz& component = window_->Component();
    bool asked = false;
    bool editsKept = false;
    QWidget* memo = nullptr;
    Script editor({
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            if (form == nullptr || !form->Visible() || vcl::qt::WidgetOf(*form->MemoReport) == nullptr) {
                return false;
            }
            memo = vcl::qt::WidgetOf(*form->MemoReport);
            memo->setFocus();
            QTest::keyClicks(memo, "x");
            return true;
        },
        [&] {
            QTest::keyClick(memo, Qt::Key_Escape);
            return true;
        },
        [&] {
            // The question, closed without an answer: the window stays with its edits.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return false;
            }
            asked = true;
            box->reject();
            return true;
        },
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            if (!form->Visible()) {
                return false;
            }
            editsKept = form->MemoReport->Modified;
            return true;
        },
        [&] {
            QTest::keyClick(memo, Qt::Key_Escape);
            return true;
        },
        [&] { return AnswerBox(QMessageBox::No); },
    });
    Press(Qt::Key_Return);
    EXPECT_TRUE(editor.Done());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(editsKept);
    EXPECT_FALSE(component.TemplateEditorForm->Visible());
}

}  // namespace
}  // namespace vuzazuz::testing
