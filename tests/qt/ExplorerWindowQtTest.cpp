// The explorer's main window on real Qt widgets (offscreen): where exports go, the Database menu and
// what the window keeps between runs, the item list, drops of files and directories, and what the
// status line says after a run that was stopped or failed part way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "apps/explorer/ExplorerWindow.h"
#include "component/RuzoruzIvovizev.h"
#include "component/Vuzazuz.h"
#include "editors/TemplateEditor.h"
#include "host/Runs.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/mariadb/MariaDbDriver.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/qt/QtWidgetset.h"
#include "qt/QtTestSupport.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz::testing {
namespace {

// fromStdString reads the bytes as UTF-8, so paths and status texts go through here whenever a
// std::string meets a Qt call or a QString is expected in a check.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Puts one row straight into RBITEM, behind the window's back: an open window lists it after a
// refresh, so most callers add their items before the database is opened. The size is whatever the
// caller names, not the template's length, which lets a test choose sizes that sort in a telling
// order.
void AddItem(ado::TADOConnection& connection, int id, int folder, const std::string& name, int size,
             int type) {
    ado::TADOQuery q(&connection);
    q.SQL().Add(
        "INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Modified, Template) VALUES "
        "(:I, :F, :N, :S, :Y, 45000.5, :T)");
    // The values are set by position, so these six lines must keep the order in which :I, :F, :N,
    // :S, :Y and :T appear in the statement. Modified is a constant and takes no parameter.
    q.Parameters()[0].Value = id;
    q.Parameters()[1].Value = folder;
    q.Parameters()[2].Value = name;
    q.Parameters()[3].Value = size;
    q.Parameters()[4].Value = type;
    // The template is bound as bytes rather than as text. Each item added here gets the same one.
    q.Parameters()[5].Value = rtl::Variant::FromBytes(kTemplate);
    (void)q.ExecSQL();
}

// Names of the direct entries, without their path. directory_iterator gives no particular order,
// hence the sort, so that callers can compare with a fixed list. A directory that does not exist
// throws, which also fails the test; an empty one gives an empty list.
std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The cells keep the order of the rows on the screen, because callers check sorting with it;
// compare as a set only after sorting. Every cell in the column must hold an item, since
// QTableWidget::item answers null for an empty one.
QStringList Column(const QTableWidget& items, int column) {
    QStringList cells;
    for (int row = 0; row < items.rowCount(); ++row) {
        cells.append(items.item(row, column)->text());
    }
    return cells;
}

// Selects a folder with a real mouse click in the viewport, so the window reacts as it does to the
// user. The folder's row must be laid out and in view, as its rectangle is where the click goes. A
// failed ASSERT leaves this helper but not the calling test.
void ClickFolder(QTreeWidget& tree, const QString& name) {
    QTreeWidgetItem* folder = FindFolder(tree, name);
    ASSERT_NE(folder, nullptr) << name.toStdString();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(folder).center());
    ASSERT_EQ(tree.currentItem(), folder);
}

// The row is looked up by name each time because sorting and reloading move rows; don't keep the
// number across either. An absent name is reported and answered as -1, since indexOf gives -1 and
// the EXPECT lets the test go on.
int RowOf(const QTableWidget& items, const QString& name) {
    const int row = static_cast<int>(Column(items, 0).indexOf(name));
    EXPECT_GE(row, 0) << name.toStdString();
    return row;
}

// Closes the error boxes that are up, answering the texts they showed.
QStringList CloseBoxes(QWidget& window) {
    // findChildren searches the whole tree below the window and returns its own list, so closing a
    // box does not disturb the loop. Boxes already closed may still be children of the window, so
    // just the visible ones count.
    QStringList texts;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
        if (box->isVisible()) {
            texts.append(box->text());
            box->close();
        }
    }
    return texts;
}

class ExplorerWindowTest : public ::testing::Test {
  protected:
    // The window is made but neither shown nor given a database, so that a test can change
    // settings or add rows first and call ShowAndOpen when it is ready.
    void SetUp() override { Make(); }

    void Make() {
        // The old window must be gone before the next one is built. With the assignment alone, the
        // new window would be constructed on settings.ini while the old one still lived, and what
        // the old one stores on its way out would come too late to be read. Tests call Make again
        // to stand for a restart.
        window_.reset();
        window_ = std::make_unique<explorer::ExplorerWindow>(
            std::make_unique<QSettings>(Q(db_.Dir().File("settings.ini")), QSettings::IniFormat));
    }
    // Turns the progress window off, then shows the window and opens the fixture's database. A
    // test that needs the progress form must set showProgress after this call, because it is
    // overwritten here. Other settings made earlier are kept, as the change is applied to a copy
    // of the current ones.
    void ShowAndOpen() {
        explorer::ExplorerSettings settings = window_->Settings();
        settings.showProgress = false;
        window_->SetSettings(settings);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(window_->OpenDatabase(Q(db_.Path()))) << window_->StatusText().toStdString();
    }
    [[nodiscard]] std::string Status() const { return window_->StatusText().toStdString(); }

    // Declared before window_ so that it is destroyed after it: members go in reverse order, and
    // the window still needs the database and the directory with settings.ini while it closes.
    ExplorerDatabase db_;
    std::unique_ptr<explorer::ExplorerWindow> window_;
};

// Exports ask where to write; the directory of the last export is where the next dialog starts,
// and one that is not there (named in the settings, or gone since) is made.
TEST_F(ExplorerWindowTest, ExportsGoWhereTheUserSaysAndTheDirectoryIsKept) {
    // The test creates none of these three levels itself, so the files found below prove that the
    // export made the whole path.
    const std::string deeper = db_.Dir().File("out/new/deeper");
    explorer::ExplorerSettings settings = window_->Settings();
    settings.exportDirectory = Q(deeper);
    window_->SetSettings(settings);
    ShowAndOpen();
    ClickFolder(*window_->FolderTree(), "Reports");
    {
        // The answer has to be in place before the action is triggered, because the directory
        // dialog comes up inside ClickAction. The block ends its life before the next answer is
        // set up.
        const FileDialogAnswer chosen(Q(deeper));
        ClickAction(*window_, window_->exportFolderAction);
        EXPECT_EQ(chosen.Title(), "Export into a directory");
        EXPECT_EQ(chosen.StartedIn(), Q(deeper));
    }
    // Two files and not three: exporting a folder leaves out the report in its subfolder Monthly.
    // The folder and the report name are joined with '#', so \"Sales\" in \"Reports\" becomes
    // Reports#Sales.vav.
    EXPECT_EQ(FilesIn(deeper), (std::vector<std::string>{"Reports#Costs.vav", "Reports#Sales.vav"}))
        << Status();
    EXPECT_EQ(window_->StatusText(), Q("Exported 2 reports into " + deeper));

    const std::string other = db_.Dir().File("other");
    std::filesystem::create_directory(other);
    QTableWidget& items = *window_->ItemTable();
    items.selectRow(RowOf(items, "Sales"));
    {
        const FileDialogAnswer chosen(Q(other));
        ClickAction(*window_, window_->exportReportAction);
        // The dialog starts at the directory of the export before, while the answer just given,
        // other, becomes the start of the next one.
        EXPECT_EQ(chosen.StartedIn(), Q(deeper));
    }
    EXPECT_EQ(FilesIn(other), (std::vector<std::string>{"Reports#Sales.vav"})) << Status();
    // A second QSettings on the same file, opened while the window is still alive: the directory
    // has to be stored at the export itself, not left until the window closes.
    QSettings kept(Q(db_.Dir().File("settings.ini")), QSettings::IniFormat);
    EXPECT_EQ(explorer::ExplorerSettings::Load(kept).exportDirectory, Q(other));

    // Cancelled: nothing is written, and the next dialog still starts at the last directory.
    std::filesystem::remove(other + "/Reports#Sales.vav");
    {
        const FileDialogAnswer cancelled{QString()};
        ClickAction(*window_, window_->exportReportAction);
        EXPECT_TRUE(cancelled.Seen());
        EXPECT_EQ(cancelled.StartedIn(), Q(other));
    }
    // Sales was exported here a moment ago and its file removed before the cancelled run, so an
    // empty directory shows that this run wrote nothing.
    EXPECT_TRUE(FilesIn(other).empty());
    EXPECT_EQ(window_->StatusText(), "Nothing exported (no directory chosen)");
}

// The settings' directory fields take a directory picked with their Browse buttons.
TEST_F(ExplorerWindowTest, SettingsBrowseForTheirDirectories) {
    const std::string picked = db_.Dir().File("picked");
    std::filesystem::create_directory(picked);
    const FileDialogAnswer chosen(Q(picked));
    QString caption;
    // The script is set up before the action is triggered, because the settings dialog holds
    // trigger() until it is closed. A step answers false while the window it waits for is not up
    // yet, and true once it has done its work.
    Script script({
        [&] {
            // qobject_cast takes a null pointer and answers null, so the time before any modal
            // window is up needs no check of its own.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* browse =
                dialog != nullptr ? dialog->findChild<QPushButton*>("browseImportDirectory") : nullptr;
            if (browse == nullptr) {
                return false;
            }
            QTest::mouseClick(browse, Qt::LeftButton);  // returns when the directory dialog has gone
            caption = chosen.Title();
            return true;
        },
        [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return false;
            }
            dialog->accept();
            return true;
        },
    });
    window_->settingsAction->trigger();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(caption, "Import directory");
    // Accepting the dialog has to change both places: the window's settings and the component's
    // own directory, which is what the component works with.
    EXPECT_EQ(window_->Settings().importDirectory, Q(picked));
    EXPECT_EQ(window_->Component().ImportDirectory, picked);
}

// Types the code page into the settings dialog's field and presses OK.
void ChooseCodePage(explorer::ExplorerWindow& window, const QString& name) {
    // The script must exist before trigger(), which returns when the dialog is closed. accept()
    // closes the dialog whether or not the name is a usable page, so a refusal has to be looked
    // for afterwards, in the status line and in the error box.
    Script script({
        [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* field = dialog != nullptr ? dialog->findChild<QComboBox*>("codePage") : nullptr;
            if (field == nullptr) {
                return false;
            }
            field->setCurrentText(name);
            dialog->accept();
            return true;
        },
    });
    window.settingsAction->trigger();
    EXPECT_TRUE(script.Done());
}

// The code page of 8-bit text is a setting: the editors read such text in it from then on, and the
// next start keeps it; a name that is no single-byte page changes nothing and says why.
TEST_F(ExplorerWindowTest, TheCodePageOfEightBitTextIsASettingThatIsKept) {
    ChooseCodePage(*window_, "koi8-r");
    EXPECT_EQ(window_->Settings().codePage, "koi8-r");
    EXPECT_EQ(rtl::AnsiCodePage().Name(), "koi8-r");
    // The byte tells the pages apart: 0xC1 is the Cyrillic small letter a in koi8-r, but a capital
    // A with acute in windows-1252. The expected text is the Cyrillic letter, not the Latin one
    // that looks the same.
    EXPECT_EQ(rtl::DisplayText("\xC1"), "а");
    ChooseCodePage(*window_, "UTF-8");
    EXPECT_TRUE(
        window_->StatusText().startsWith("Settings not changed: The code page \"UTF-8\" is not a "
                                         "single-byte code page"))
        << Status();
    // The refused name must leave the page in force as it was, not fall back to a default.
    EXPECT_EQ(rtl::AnsiCodePage().Name(), "koi8-r");
    CloseBoxes(*window_);
    // The code page belongs to the whole process and outlives the window. Without setting it to
    // another page here, koi8-r would still be in force from the first part, and the checks after
    // Make would pass even if the new window read nothing from its settings.
    rtl::SetAnsiCodePage(rtl::TCodePage::Windows1252());
    Make();
    EXPECT_EQ(window_->Settings().codePage, "koi8-r");
    EXPECT_EQ(rtl::AnsiCodePage().Name(), "koi8-r");
    // Puts the process-wide page back, so that tests run later in the same process do not read
    // their 8-bit text as koi8-r.
    ChooseCodePage(*window_, "windows-1252");
    EXPECT_EQ(rtl::AnsiCodePage().Name(), "windows-1252");
}

// The template editor opened from the explorer saves "Save to ascii file" where the user last
// exported to, not into the directory the explorer started in.
TEST_F(ExplorerWindowTest, SaveToAsciiFileWritesWhereTheUserLastExported) {
    ShowAndOpen();
    ClickFolder(*window_->FolderTree(), "Reports");
    const std::string out = db_.Dir().File("out");
    std::filesystem::create_directory(out);
    {
        const FileDialogAnswer chosen(Q(out));
        // This export has one purpose here: it makes out the last directory exported to, which is
        // where the editor's file is expected later.
        ClickAction(*window_, window_->exportFolderAction);
    }
    ASSERT_TRUE(std::filesystem::exists(out + "/Reports#Sales.vav")) << Status();
    window_->ItemTable()->selectRow(RowOf(*window_->ItemTable(), "Sales"));
    TVuzazuz& component = window_->Component();
    QString told;
    Script script({
        [&] {
            // The form pointer alone does not say that the editor is up: it may be set while the
            // window is hidden, so Visible() decides.
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            if (form == nullptr || !form->Visible()) {
                return false;
            }
            QTest::mouseClick(vcl::qt::WidgetOf(*form->btnSaveToFile), Qt::LeftButton);
            return true;
        },
        [&] { return AnswerBox(QMessageBox::Ok, &told); },
        [&] {
            QTest::mouseClick(vcl::qt::WidgetOf(*component.TemplateEditorForm->btnClose), Qt::LeftButton);
            return true;
        },
    });
    ClickAction(*window_, window_->editTemplateAction);
    EXPECT_TRUE(script.Done());
    // The path is compared in its resolved form, with symbolic links followed, as a temporary
    // directory may be reached through one. The file takes the item's name alone, Sales.rtm,
    // without the folder prefix an exchange file has.
    const std::string saved = std::filesystem::canonical(out).string() + "/Sales.rtm";
    EXPECT_EQ(told, Q("Report template exported to: " + saved));
    EXPECT_TRUE(std::filesystem::exists(saved));
    // The working directory is looked at too, so that a second copy written there would not go
    // unnoticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "Sales.rtm"));
}

// Error boxes belong to their window: the explorer's to the main window, an editor's to the editor,
// each modal to that window alone and in front of it.
TEST_F(ExplorerWindowTest, ErrorBoxesAreModalToTheirWindow) {
    ShowAndOpen();
    // The call comes back with false while its error box is still up, which is why the box can be
    // searched for in the lines that follow instead of from a script.
    EXPECT_FALSE(window_->OpenDatabase(Q(db_.Dir().File("missing.db"))));
    QMessageBox* box = nullptr;
    for (QMessageBox* shown : window_->findChildren<QMessageBox*>()) {
        // Keeps the last visible box and passes over hidden ones, so box stays null if none is up.
        box = shown->isVisible() ? shown : box;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), window_.get());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->windowTitle(), "Vuzazuz explorer");
    CloseBoxes(*window_);

    TVuzazuz& component = window_->Component();
    QWidget* owner = nullptr;
    // Starts at a value the last check refuses, so a script that never reached the box cannot pass
    // for a window-modal one.
    Qt::WindowModality modality = Qt::NonModal;
    QString text;
    Script script({
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            if (form == nullptr || !form->Visible()) {
                return false;
            }
            QTest::mouseClick(vcl::qt::WidgetOf(*form->btnUpdate), Qt::LeftButton);
            return true;
        },
        [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (shown == nullptr) {
                return false;
            }
            // The box's parent and modality are read before AnswerBox presses OK, as the box may
            // be gone after that.
            owner = shown->parentWidget();
            modality = shown->windowModality();
            return AnswerBox(QMessageBox::Ok, &text);
        },
        [&] {
            // Closing the editor is what lets EditTemplate return, so this step must come last.
            QTest::mouseClick(vcl::qt::WidgetOf(*component.TemplateEditorForm->btnClose), Qt::LeftButton);
            return true;
        },
    });
    component.EditTemplate(999, "Nobody");  // no such item: the update fails
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(text, "Update failed....");
    EXPECT_EQ(owner, vcl::qt::WidgetOf(*component.TemplateEditorForm));
    EXPECT_EQ(modality, Qt::WindowModal);
}

// However a database was named (a path, sqlite:PATH, from the recent list), the caption names it
// one way: the explorer's name and the file's whole path.
TEST_F(ExplorerWindowTest, TheCaptionNamesTheDatabaseOneWay) {
    window_->show();
    const QString expected = Q("Vuzazuz explorer - " + db_.Path());
    for (const std::string& url : {db_.Path(), "sqlite:" + db_.Path(), "sqlite://" + db_.Path()}) {
        ASSERT_TRUE(window_->OpenDatabase(Q(url))) << Status();
        EXPECT_EQ(window_->windowTitle(), expected) << url;
        EXPECT_EQ(window_->StatusText(), Q("Opened " + db_.Path() + ": 2 folders, 4 reports")) << url;
    }
    window_->CloseDatabase();
    EXPECT_EQ(window_->windowTitle(), "Vuzazuz explorer");
    // Closing the database empties the caption but not the recent list, so the database can be
    // opened again from the menu's first entry.
    window_->RecentMenu()->actions().front()->trigger();
    EXPECT_EQ(window_->windowTitle(), expected);
}

// Database > New on a SQLite file that holds another program's tables adds the explorer's only when
// the user agrees.
TEST_F(ExplorerWindowTest, NewDatabaseAsksBeforeAddingTablesToAnotherDatabase) {
    window_->show();
    const std::string other = db_.Dir().File("other.db");
    {
        // Makes a SQLite file with a table the explorer knows nothing of. The block closes this
        // connection before the window opens the same file.
        ado::TADOConnection connection("sqlite:" + other, ado::TOpenMode::omReadWriteCreate);
        connection.Execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    }
    // No has to come before Yes. After No the file is unchanged and the question comes again;
    // after Yes it holds the explorer's tables, and a second round would not be asked.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString asked;
        Script script({[&] { return AnswerBox(answer, &asked); }});
        const bool made = window_->CreateDatabase(Q(other));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(asked, Q("\"" + other +
                           "\" is a database without the explorer's tables. Add the tables "
                           "RBFOLDER and RBITEM to it?"));
        EXPECT_EQ(made, answer == QMessageBox::Yes);
        // The file is read through a connection of its own, so the check rests on what is in the
        // file and not on what the window reports. The count is 0 after No and 1 after Yes.
        ado::TADOConnection connection("sqlite:" + other);
        ado::TADOQuery q(&connection);
        q.SQL().Add("SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name = 'RBITEM'");
        q.Open();
        EXPECT_EQ(q.FieldByName("n").AsInteger(), answer == QMessageBox::Yes ? 1 : 0);
    }
    EXPECT_EQ(window_->windowTitle(), Q("Vuzazuz explorer - " + other));
    // An explorer database, or a new file, is made without a question.
    EXPECT_TRUE(window_->CreateDatabase(Q(db_.Dir().File("fresh.db"))));
    // No script stands by for these two calls, so a question would find nobody to answer it.
    EXPECT_TRUE(window_->CreateDatabase(Q(db_.Path())));
}

// An exchange file that does not descramble: the message names the file and says why it may be.
TEST_F(ExplorerWindowTest, AFileThatDoesNotReadIsNamedWithItsLikelyCause) {
    ShowAndOpen();
    const std::string file = db_.Dir().File("Reports#Sales.vav");
    // The file is written under the key in force now, and the key is changed afterwards. In the
    // other order both would match and the file would read without trouble.
    ASSERT_TRUE(WriteSampleExchangeFile(window_->Component(), file));
    explorer::ExplorerSettings settings = window_->Settings();
    settings.key = QString("another key");
    window_->SetSettings(settings);
    {
        const FileDialogAnswer chosen(Q(file));
        ClickAction(*window_, window_->editExchangeFileAction);
    }
    EXPECT_EQ(Status(), "Exchange file editor failed: " + file +
                            ": Invalid file format. (wrong key, or not an exchange file)");
    // Exactly one box, with the same text as the status line: the comparison with a list of one
    // also fails if a second box came up.
    EXPECT_EQ(CloseBoxes(*window_), QStringList({window_->StatusText()}));
}

// Database > New makes the explorer's tables in the file named; the databases opened last are
// offered again, the last one reopens at the next start, and the window's layout is kept.
TEST_F(ExplorerWindowTest, DatabaseMenuAndWhatTheWindowKeeps) {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    const std::string made = db_.Dir().File("made.db");
    {
        const FileDialogAnswer named(Q(made));
        window_->newDatabaseAction->trigger();
        EXPECT_EQ(named.Title(), "New explorer database");
    }
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_EQ(window_->StatusText(), Q("New database " + made + ": 0 folders, 0 reports"));
    {
        // The rows are added through a second connection, so the window cannot know of them until
        // it is refreshed. The connection is closed at the end of the block, before the refresh
        // reads the file.
        ado::TADOConnection connection("sqlite:" + made);
        connection.Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (1, 'Only', 0)");
        AddItem(connection, 1, 1, "One", 10, 1);
    }
    window_->refreshAction->trigger();
    // One of each also checks the singular: \"1 folder, 1 report\", where the counts above read
    // \"0 folders, 0 reports\".
    EXPECT_EQ(window_->StatusText(), "Lists refreshed: 1 folder, 1 report");

    ASSERT_TRUE(window_->OpenDatabase(Q(db_.Path())));
    // The list has the database opened last in front and keeps the sqlite: prefix, while the menu
    // shows the plain path. So entry 1 is made.db in both.
    EXPECT_EQ(window_->RecentDatabases(), QStringList({Q("sqlite:" + db_.Path()), Q("sqlite:" + made)}));
    const QList<QAction*> recent = window_->RecentMenu()->actions();
    ASSERT_EQ(recent.size(), 2);
    EXPECT_EQ(recent[1]->text(), Q(made));

    window_->closeDatabaseAction->trigger();
    EXPECT_EQ(window_->windowTitle(), "Vuzazuz explorer");
    EXPECT_EQ(window_->FolderTree()->topLevelItemCount(), 0);
    EXPECT_FALSE(window_->refreshAction->isEnabled());
    EXPECT_FALSE(window_->closeDatabaseAction->isEnabled());
    // Opening made.db from the menu makes it the last database opened. ReopenLast is expected to
    // bring back this one further down, not the fixture's.
    recent[1]->trigger();
    EXPECT_TRUE(window_->windowTitle().endsWith(Q(made))) << window_->windowTitle().toStdString();

    // The layout as the user left it.
    window_->resize(700, 450);
    // The two sizes add up to the window's 700 pixels, but the splitter's handle and the margins
    // take their share. So the sizes it really settled on are read back after the wait and kept
    // for the comparison, rather than 150 and 550.
    window_->Splitter()->setSizes({150, 550});
    QHeaderView& header = *window_->ItemTable()->horizontalHeader();
    header.resizeSection(0, 123);
    header.setSortIndicator(2, Qt::DescendingOrder);
    // Lets the pending resize and layout events run before the sizes are read.
    QTest::qWait(20);
    const QList<int> splitter = window_->Splitter()->sizes();
    EXPECT_EQ(window_->quitAction->shortcut(), QKeySequence("Ctrl+Q"));
    window_->quitAction->trigger();
    EXPECT_FALSE(window_->isVisible());

    // Stands for the next start: the window that quit is destroyed, and a new one reads the same
    // settings.ini.
    Make();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    EXPECT_EQ(window_->size(), QSize(700, 450));
    EXPECT_EQ(window_->Splitter()->sizes(), splitter);
    EXPECT_EQ(window_->ItemTable()->horizontalHeader()->sectionSize(0), 123);
    EXPECT_EQ(window_->ItemTable()->horizontalHeader()->sortIndicatorSection(), 2);
    // The program was quit with made.db still open, so there is a database to reopen. After
    // closeDatabaseAction there is none, and ReopenLast answers false below, though both databases
    // stay in the recent list.
    ASSERT_TRUE(window_->ReopenLast());
    EXPECT_TRUE(window_->windowTitle().endsWith(Q(made))) << window_->windowTitle().toStdString();
    window_->closeDatabaseAction->trigger();
    Make();
    EXPECT_FALSE(window_->ReopenLast()) << "closed before the window was";
    EXPECT_EQ(window_->RecentDatabases().size(), 2);

    QString about;
    Script script({[&] { return AnswerBox(QMessageBox::Ok, &about); }});
    window_->aboutAction->trigger();
    EXPECT_TRUE(script.Done());
    // VUZAZUZ_VERSION has to be a string literal, as the compiler joins it with the literals on
    // either side.
    EXPECT_TRUE(about.startsWith("Vuzazuz explorer " VUZAZUZ_VERSION "\n")) << about.toStdString();
}

// "Open server database" offers the server engines with their fields; the database opens from
// them, and is remembered without its password, which is asked again when it is opened from the list.
TEST_F(ExplorerWindowTest, AServerDatabaseOpensFromItsFieldsAndIsKeptWithoutItsPassword) {
    if (ServerMissing(Engine::MariaDB)) {
        GTEST_SKIP() << NoServerMessage(Engine::MariaDB);
    }
    // The fixture's own database is not opened in this test; db_ still provides the directory for
    // settings.ini.
    TestDatabase server(Engine::MariaDB);
    {
        ado::TADOConnection connection(server.Url());
        FillExplorerTables(connection);
    }
    const ado::mariadb::TServerAddress a = ado::mariadb::ParseServerUrl(server.Url());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QString port;
    Script fill({[&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* engine = dialog == nullptr ? nullptr : dialog->findChild<QComboBox*>("serverEngine");
        if (engine == nullptr) {
            return false;
        }
        engine->setCurrentIndex(engine->findText("MariaDB"));
        // The port is read right after the engine is chosen and before setValue below replaces it,
        // since the server under test may listen elsewhere. This way the check against 3306 is
        // about what choosing the engine filled in.
        port = dialog->findChild<QSpinBox*>("serverPort")->text();
        dialog->findChild<QLineEdit*>("serverHost")->setText(Q(a.Host));
        dialog->findChild<QSpinBox*>("serverPort")->setValue(static_cast<int>(a.Port));
        dialog->findChild<QLineEdit*>("serverDatabase")->setText(Q(a.Database));
        dialog->findChild<QLineEdit*>("serverUser")->setText(Q(a.User));
        auto* password = dialog->findChild<QLineEdit*>("serverPassword");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        password->setText(Q(a.Password));
        dialog->accept();
        return true;
    }});
    window_->openServerAction->trigger();
    ASSERT_TRUE(fill.Done());
    EXPECT_EQ(port, "3306") << "the engine's usual port comes with it";
    EXPECT_TRUE(window_->StatusText().startsWith("Opened ")) << Status();
    EXPECT_EQ(window_->FolderTree()->topLevelItemCount() > 0, true);
    // value(0) answers an empty string for an empty list, where indexing would be undefined, so
    // the comparison then fails in an orderly way.
    const QString kept = window_->RecentDatabases().value(0);
    EXPECT_EQ(kept.toStdString(),
              "mysql://" + a.User + "@" + a.Host + ":" + std::to_string(a.Port) + "/" + a.Database);
    // The file is read as raw text and not through QSettings, so that the password would be found
    // under whatever key it was stored.
    const QString stored = [&] {
        std::ifstream in(db_.Dir().File("settings.ini"));
        return Q(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }();
    EXPECT_FALSE(stored.contains(Q(a.Password))) << stored.toStdString();

    // From the list, with the password asked for.
    window_->closeDatabaseAction->trigger();
    QString asked;
    // Set up after the first script has finished and before the menu entry is triggered, because
    // the password dialog comes up inside that trigger.
    Script answer({[&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return false;
        }
        asked = dialog->labelText();
        EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
        dialog->setTextValue(Q(a.Password));
        dialog->accept();
        return true;
    }});
    window_->RecentMenu()->actions().value(0)->trigger();
    ASSERT_TRUE(answer.Done());
    EXPECT_TRUE(asked.startsWith("Password for mysql://" + Q(a.User) + "@")) << asked.toStdString();
    EXPECT_TRUE(window_->StatusText().startsWith("Opened ")) << Status();
}

// An ODBC data source is offered with its own field in place of host, port and database; it opens
// from the fields, and is remembered with its PWD left empty, the password asked again from the list.
TEST_F(ExplorerWindowTest, AnOdbcDataSourceOpensFromItsFieldsAndIsKeptWithoutItsPassword) {
    if (ServerMissing(Engine::OdbcPostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::OdbcPostgreSQL);
    }
    TestDatabase source(Engine::OdbcPostgreSQL);
    {
        ado::TADOConnection connection(source.Url());
        FillExplorerTables(connection);
    }
    // The data source as the fixture names it, without its user and password.
    std::string pairs = source.Url().substr(std::string("odbc:").size());
    // Cuts each pair from its leading ';' to the next ';' or the end. In \"DSN=x;UID=u;PWD=p\" the
    // first round finds 5 and 11 and erases six characters, leaving \"DSN=x;PWD=p\". The second
    // finds no further ';', and erase stops at the end of the string, leaving \"DSN=x\". Both keys
    // must be present and neither may come first, or erase throws.
    for (const char* key : {";UID=", ";PWD="}) {
        const std::size_t at = pairs.find(key);
        pairs.erase(at, pairs.find(';', at + 1) - at);
    }
    const testing::ServerUrl server = testing::PartsOf(testing::PostgresUrl());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Starts as true, the value the check below refuses, so the check cannot pass unless the
    // dialog was really looked at.
    bool hostShown = true;
    Script fill({[&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* engine = dialog == nullptr ? nullptr : dialog->findChild<QComboBox*>("serverEngine");
        if (engine == nullptr) {
            return false;
        }
        engine->setCurrentIndex(engine->findText("ODBC"));
        // Visibility has to be read here, while the dialog is up: a child of a hidden dialog
        // counts as not visible, whatever engine is chosen.
        hostShown = dialog->findChild<QLineEdit*>("serverHost")->isVisible();
        auto* dataSource = dialog->findChild<QLineEdit*>("serverDataSource");
        EXPECT_TRUE(dataSource->isVisible());
        dataSource->setText(Q(pairs));
        dialog->findChild<QLineEdit*>("serverUser")->setText(Q(server.user));
        dialog->findChild<QLineEdit*>("serverPassword")->setText(Q(server.password));
        dialog->accept();
        return true;
    }});
    window_->openServerAction->trigger();
    ASSERT_TRUE(fill.Done());
    EXPECT_FALSE(hostShown) << "a data source has no host field";
    EXPECT_TRUE(window_->StatusText().startsWith("Opened ")) << Status();
    EXPECT_GT(window_->FolderTree()->topLevelItemCount(), 0);
    const QString kept = window_->RecentDatabases().value(0);
    EXPECT_EQ(kept.toStdString(), "odbc:" + pairs + ";UID=" + server.user + ";PWD=");
    const QString stored = [&] {
        std::ifstream in(db_.Dir().File("settings.ini"));
        return Q(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }();
    EXPECT_FALSE(stored.contains(Q(server.password))) << stored.toStdString();

    window_->closeDatabaseAction->trigger();
    Script answer({[&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return false;
        }
        EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
        dialog->setTextValue(Q(server.password));
        dialog->accept();
        return true;
    }});
    window_->RecentMenu()->actions().value(0)->trigger();
    ASSERT_TRUE(answer.Done());
    EXPECT_TRUE(window_->StatusText().startsWith("Opened ")) << Status();
}

// The item list: sorted by a click on a header (numbers as numbers), the type in words, the
// template editor on Enter and on a double click, the item's and the folder's actions on a right
// click, and a tool bar whose every action shows at 900 pixels.
TEST_F(ExplorerWindowTest, ItemListSortsOpensAndOffersItsActions) {
    // The numbers are picked so that sorting as text would show. The ids sort as 9, 10, 100 but as
    // text 10, 100, 9; the sizes sort as 30, 100, 2000 but as text 100, 2000, 30. With Costs and
    // Sales already there, the folder has five rows.
    AddItem(db_.Connection(), 10, 1, "Ten", 2000, 1);
    AddItem(db_.Connection(), 100, 1, "Hundred", 30, 0);
    AddItem(db_.Connection(), 9, 1, "Nine", 100, 1);
    window_->resize(900, 560);
    ShowAndOpen();
    ClickFolder(*window_->FolderTree(), "Reports");
    QTableWidget& items = *window_->ItemTable();
    ASSERT_EQ(items.rowCount(), 5);
    EXPECT_EQ(items.item(RowOf(items, "Hundred"), 3)->text(), "Type 0");
    EXPECT_EQ(items.item(RowOf(items, "Ten"), 3)->text(), "Report");

    QHeaderView& header = *items.horizontalHeader();
    // Clicks the middle of a section, away from its edges, where a press would drag the column's
    // width instead of sorting. A section that starts at 100 and is 80 wide is clicked at 140.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                          QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
                                 header.height() / 2));
    };
    for (int column : {1, 2}) {
        // Each column is clicked twice to see both directions. Which one comes first is not
        // assumed: the expected order is built from the cells themselves and turned round when the
        // header's indicator says descending.
        for (int click = 0; click < 2; ++click) {
            clickHeader(column);
            ASSERT_EQ(header.sortIndicatorSection(), column);
            std::vector<long> numbers;
            for (const QString& cell : Column(items, column)) {
                numbers.push_back(cell.toLong());
            }
            std::vector<long> sorted = numbers;
            std::sort(sorted.begin(), sorted.end());
            if (header.sortIndicatorOrder() == Qt::DescendingOrder) {
                std::reverse(sorted.begin(), sorted.end());
            }
            EXPECT_EQ(numbers, sorted) << "column " << column << ", click " << click;
        }
    }

    // Sorted rows still stand for their own items.
    // The editor as it comes up: its caption kept, then closed.
    QStringList opened;
    // Used as the step of two scripts, so it looks the form up anew each time and waits until its
    // widget is visible; after the first round the form may still exist, hidden. The caption tells
    // which item was opened.
    const auto closeEditor = [&] {
        TfrmTemplateEditor* form = window_->Component().TemplateEditorForm;
        QWidget* shown = form != nullptr ? vcl::qt::WidgetOf(*form) : nullptr;
        if (shown == nullptr || !shown->isVisible()) {
            return false;
        }
        opened.append(shown->windowTitle());
        QTest::mouseClick(vcl::qt::WidgetOf(*form->btnClose), Qt::LeftButton);
        return true;
    };
    items.setFocus();
    items.selectRow(RowOf(items, "Nine"));
    {
        // The script must be ready before the key is sent, as the editor runs inside that call and
        // is closed by the script.
        const Script closer({closeEditor});
        QTest::keyClick(&items, Qt::Key_Return);
        EXPECT_TRUE(closer.Done());
    }
    {
        const Script closer({closeEditor});
        // The rectangle is worked out after the sorting above, from the row where \"Ten\" is now.
        const QRect ten = items.visualItemRect(items.item(RowOf(items, "Ten"), 0));
        QTest::mouseClick(items.viewport(), Qt::LeftButton, {}, ten.center());   // a double click: press,
        QTest::mouseDClick(items.viewport(), Qt::LeftButton, {}, ten.center());  // release, press again
        EXPECT_TRUE(closer.Done());
    }
    EXPECT_EQ(opened, QStringList({"Nine", "Ten"}));
    EXPECT_EQ(window_->StatusText(), "Template editor of \"Ten\" closed");

    QStringList offered;
    // The menu is closed by this step once its entries are noted, so that the event sent below can
    // return. Disabled entries are listed with \" (off)\", so one comparison covers the texts,
    // their order and their state.
    Script menu({[&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            return false;
        }
        for (QAction* action : popup->actions()) {
            if (!action->isSeparator()) {
                offered.append(action->text() + (action->isEnabled() ? "" : " (off)"));
            }
        }
        popup->close();
        return true;
    }});
    const QPoint costs = items.visualItemRect(items.item(RowOf(items, "Costs"), 0)).center();
    // The event carries the point twice, in the viewport's coordinates to find the row and in the
    // screen's to place the menu.
    QContextMenuEvent right(QContextMenuEvent::Mouse, costs, items.viewport()->mapToGlobal(costs));
    QApplication::sendEvent(items.viewport(), &right);
    EXPECT_EQ(offered,
              QStringList({"Edit template", "Export report...", "Rename", "Cut", "Paste (off)", "Delete",
                           "Restore (off)", "Export folder...", "Export folder with subfolders...",
                           "Import file into this folder...", "Refresh"}));
    // A right click also makes the row under it the current one, so the menu's actions apply to
    // the item that was clicked and not to the one selected before.
    EXPECT_EQ(items.currentRow(), RowOf(items, "Costs"));

    auto* bar = window_->findChild<QToolBar*>("operations");
    ASSERT_NE(bar, nullptr);
    // Checked first because a window that could not keep its width would make the look at the tool
    // bar meaningless.
    ASSERT_EQ(window_->width(), 900);
    for (QAction* action : bar->actions()) {
        if (!action->isSeparator()) {
            EXPECT_TRUE(bar->widgetForAction(action)->isVisible()) << action->text().toStdString();
        }
    }
    // This is the name Qt gives the arrow button of a tool bar that has run out of room. It may be
    // absent, or present but hidden; both mean that everything fits.
    auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(overflow == nullptr || !overflow->isVisible());
    ASSERT_TRUE(window_->grab().save(Artifact("explorer-item-list.png"), "PNG"));
}

// Exchange files dropped on a folder go into it under their own names; dropped on the list they go
// where their names say; a dropped directory is imported as a whole. Other files are left alone.
TEST_F(ExplorerWindowTest, DroppedFilesAndDirectoriesAreImported) {
    ShowAndOpen();
    const std::string out = db_.Dir().File("out");
    std::filesystem::create_directory(out);
    window_->Component().ExportDirectory = out;
    // The export goes through the component, without a dialog. It takes the subfolder along, so
    // out holds Costs, Sales and Monthly's Summary, the three files the drops below draw on.
    ASSERT_EQ(host::ExportFolder(window_->Component(), 1, true).Summary("exported"), "exported 3 reports");
    std::ofstream(db_.Dir().File("notes.txt")) << "notes";
    QTreeWidget& tree = *window_->FolderTree();
    QTableWidget& items = *window_->ItemTable();
    // The item is looked up at each call, since an import may reload the tree and leave an older
    // pointer or position stale.
    const auto at = [&](const QString& folder) {
        return tree.visualItemRect(FindFolder(tree, folder)).center();
    };
    // Plays a drag as Qt delivers it: first the enter event, and the drop only if the enter was
    // accepted. False therefore means refused at either stage. The mime data lives on the stack
    // here and outlasts both events, which hold just a pointer to it.
    const auto drop = [&](QWidget* view, QPoint pos, const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls.append(QUrl::fromLocalFile(Q(path)));
        }
        data.setUrls(urls);
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent dropped(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dropped);
        return dropped.isAccepted();
    };

    EXPECT_FALSE(drop(tree.viewport(), at("Monthly"), {db_.Dir().File("notes.txt")}));
    EXPECT_FALSE(drop(tree.viewport(), at("Recycle bin"), {out + "/Reports#Sales.vav"}));
    EXPECT_TRUE(drop(tree.viewport(), at("Monthly"), {out + "/Reports#Sales.vav"}));
    EXPECT_EQ(window_->StatusText(), "Imported 1 report into \"Monthly\"");
    EXPECT_EQ(tree.currentItem(), FindFolder(tree, "Monthly"));
    // A file dropped on a folder keeps its whole name: \"Reports#Sales\" is not split at the '#',
    // as the folder was chosen by the drop.
    EXPECT_EQ(Column(items, 0), QStringList({"Summary", "Reports#Sales"}));

    ClickFolder(tree, "Recycle bin");
    // The bin is the current folder, yet the file goes to Monthly as \"Summary\", because a drop
    // on the list follows the file's name. The text file beside it is counted and does not stop
    // the import.
    EXPECT_TRUE(drop(items.viewport(), QPoint(10, 10),
                     {out + "/Reports#Monthly#Summary.vav", db_.Dir().File("notes.txt")}));
    EXPECT_EQ(window_->StatusText(), "Imported 1 report (1 other file left alone)");
    ClickFolder(tree, "Monthly");
    // Still two rows: the imported Summary took the place of the one already there.
    EXPECT_EQ(Column(items, 0), QStringList({"Reports#Sales", "Summary"}));

    {
        // A directory is shown first for what its import would do.
        const PreviewAnswer preview(true);
        EXPECT_TRUE(drop(items.viewport(), QPoint(10, 10), {out}));
        EXPECT_TRUE(preview.Seen());
    }
    EXPECT_EQ(window_->StatusText(), "Imported 3 reports");
    ClickFolder(tree, "Reports");
    // Costs and Sales were replaced in the same way, so importing the directory does not double
    // them.
    EXPECT_EQ(Column(items, 0).size(), 2);

    window_->CloseDatabase();
    // The same directory that was accepted a moment ago is refused once no database is open.
    EXPECT_FALSE(drop(items.viewport(), QPoint(10, 10), {out}));
}

// What would start an operation, as the window offers it.
std::vector<QAction*> StartingActions(const explorer::ExplorerWindow& w) {
    // The tests go by this list, so an action added to the window that starts an operation must be
    // added here to be covered. All of them are enabled together just when a database is open and
    // a report is selected.
    return {w.newDatabaseAction,  w.openDatabaseAction,    w.openServerAction,   w.closeDatabaseAction,
            w.exportReportAction, w.exportFolderAction,    w.exportTreeAction,   w.importFileAction,
            w.importHereAction,   w.importDirectoryAction, w.editTemplateAction, w.editExchangeFileAction,
            w.refreshAction,      w.settingsAction,        w.quitAction,         w.findInTemplatesAction};
}

// While a folder run goes on (the window handles its events between reports) or an editor is open,
// nothing that would start another operation can be used: not the tool bar, the menus, a drop or
// the close box; the progress window's Stop stays live. Afterwards all is as it was.
TEST_F(ExplorerWindowTest, NothingElseStartsWhileARunOrAnEditorIsOpen) {
    ShowAndOpen();
    // ShowAndOpen has turned the progress window off, and the Stop button looked at below is on
    // it, so it is turned on again here.
    explorer::ExplorerSettings settings = window_->Settings();
    settings.showProgress = true;
    window_->SetSettings(settings);
    QTreeWidget& tree = *window_->FolderTree();
    ClickFolder(tree, "Reports");
    // Without a selected report the export and edit actions would be off anyway, and the checks
    // would say nothing about the run.
    window_->ItemTable()->selectRow(0);
    TVuzazuz& component = window_->Component();
    const std::string out = db_.Dir().File("out");
    const std::string other = db_.Dir().File("other");
    std::filesystem::create_directory(out);
    std::filesystem::create_directory(other);
    std::vector<std::string> enabledDuringRun;
    bool stopLive = false;
    // stopLive and closed start at the values the checks below refuse, so a callback that was
    // never called fails the test.
    bool closed = true;
    component.OnAfterExportReport = [&](std::int32_t, const std::string&) {
        // The callback comes after each report, but one look is enough: once it has found Stop
        // live or an action enabled, later calls return at once.
        if (!enabledDuringRun.empty() || stopLive) {
            return;
        }
        for (QAction* action : StartingActions(*window_)) {
            if (action->isEnabled()) {
                enabledDuringRun.push_back(action->text().toStdString());
            }
        }
        QWidget* stop = vcl::qt::WidgetOf(*component.ProgressForm->btnStop);
        stopLive = stop->isVisible() && stop->isEnabled();
        EXPECT_TRUE(window_->grab().save(Artifact("explorer-during-run.png"), "PNG"));
        // The user tries the tool bar's Export folder anyway, and the window's close box.
        auto* bar = window_->findChild<QToolBar*>("operations");
        QTest::mouseClick(bar->widgetForAction(window_->exportFolderAction), Qt::LeftButton);
        // close() answers false when the window refuses, which is what a run in progress must
        // bring about.
        closed = window_->close();
    };
    {
        const FileDialogAnswer chosen(Q(out));
        ClickAction(*window_, window_->exportTreeAction);
    }
    // The callback refers to locals of this test by reference, and the component lives on until
    // the fixture is torn down, so it is taken off as soon as the run is over.
    component.OnAfterExportReport = nullptr;
    // The text after << is evaluated just when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(enabledDuringRun.empty()) << enabledDuringRun.front();
    EXPECT_TRUE(stopLive);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window_->isVisible());
    // Three files from the one tree export: the click on Export folder in the middle of it added
    // nothing and did not cut it short.
    EXPECT_EQ(FilesIn(out).size(), 3U) << Status();
    EXPECT_TRUE(FilesIn(other).empty());
    EXPECT_TRUE(window_->StatusText().startsWith("Exported 3 reports into ")) << Status();
    for (QAction* action : StartingActions(*window_)) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }

    std::vector<std::string> enabledInEditor;
    Script script({
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            if (form == nullptr || !form->Visible()) {
                return false;
            }
            // The same look as during the run, taken while the editor is up. The script is needed
            // because ClickAction below does not return before the editor is closed.
            for (QAction* action : StartingActions(*window_)) {
                if (action->isEnabled()) {
                    enabledInEditor.push_back(action->text().toStdString());
                }
            }
            QTest::mouseClick(vcl::qt::WidgetOf(*form->btnClose), Qt::LeftButton);
            return true;
        },
    });
    ClickAction(*window_, window_->editTemplateAction);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(enabledInEditor.empty()) << enabledInEditor.front();
    EXPECT_TRUE(window_->editTemplateAction->isEnabled());
}

// After Stop the status line says how far the run got; after a directory import that failed part
// way, how many arrived and which file failed. The explorer's directory dialog speaks English; the
// component's own keeps its caption.
TEST_F(ExplorerWindowTest, StatusSaysHowAStoppedOrFailedRunEnded) {
    // Ids 20 to 29 give ten reports, which with Costs and Sales make the 12 that the status line
    // names.
    for (int id = 20; id < 30; ++id) {
        AddItem(db_.Connection(), id, 1, "Report " + std::to_string(id), 10, 1);
    }
    ShowAndOpen();
    explorer::ExplorerSettings settings = window_->Settings();
    settings.showProgress = true;
    window_->SetSettings(settings);
    ClickFolder(*window_->FolderTree(), "Reports");
    TVuzazuz& component = window_->Component();
    int written = 0;
    component.OnAfterExportReport = [&](std::int32_t, const std::string&) {
        if (++written == 2) {  // the user clicks Stop while the second report is written
            QWidget* stop = vcl::qt::WidgetOf(*component.ProgressForm->btnStop);
            const QPointF centre(stop->width() / 2.0, stop->height() / 2.0);
            const QPointF global = stop->mapToGlobal(centre);
            // The click is posted, not sent, so it waits in the queue until the run next handles
            // its events, after this callback has returned and the second report is done. Qt
            // deletes posted events itself, so they must be made with new and not touched again.
            QCoreApplication::postEvent(
                stop, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                      Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(stop, new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
    };
    const std::string out = db_.Dir().File("out");
    {
        const FileDialogAnswer chosen(Q(out));
        std::filesystem::create_directory(out);
        ClickAction(*window_, window_->exportFolderAction);
    }
    component.OnAfterExportReport = nullptr;
    // Stop takes effect between two reports: the second file is complete and a third was not
    // begun.
    EXPECT_EQ(FilesIn(out).size(), 2U);
    EXPECT_EQ(window_->StatusText(), "Stopped after 2 of 12 reports");

    // The name sorts after those of the two files already there, so both are imported before this
    // one fails: \"2 of 3 reports done\".
    std::ofstream(out + "/Reports#Zz.vav") << "not an exchange file";
    {
        const FileDialogAnswer chosen(Q(out));
        // The preview already counts the bad file as refused. It is accepted all the same, so that
        // the import runs into that file and has a failure to report.
        const PreviewAnswer preview(true);
        ClickAction(*window_, window_->importDirectoryAction);
        EXPECT_EQ(chosen.Title(), "Import a directory");
        EXPECT_TRUE(preview.Summary().startsWith("3 files: 2 to replace, 1 refused."))
            << preview.Summary().toStdString();
    }
    // The reason that follows the colon is left open, hence startsWith; the part that is fixed
    // names the file and how far the import got.
    const QString failed = QString("Import failed at %1/Reports#Zz.vav (2 of 3 reports done): ").arg(Q(out));
    EXPECT_TRUE(window_->StatusText().startsWith(failed)) << Status();
    const QStringList shown = CloseBoxes(*window_);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), window_->StatusText());

    const FileDialogAnswer cancelled{QString()};
    std::string directory;
    // The component is asked directly and not through one of the window's actions, so its dialog
    // has the component's own caption. A cancelled choice is answered with false.
    EXPECT_FALSE(component.SelectReportFolder(directory));
    EXPECT_EQ(cancelled.Title(), "Odabir direktorija...");
}

}  // namespace
}  // namespace vuzazuz::testing
