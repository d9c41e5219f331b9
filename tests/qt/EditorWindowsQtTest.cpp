// The two editor windows and the explorer's main window on real Qt widgets (offscreen): each opens
// on a sample database or file, real key presses and clicks drive one flow, and a PNG of each
// window is saved under the build tree's artifacts folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "apps/explorer/ExplorerWindow.h"
#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "editors/ExchangeFileEditor.h"
#include "editors/TemplateEditor.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/qt/QtWidgetset.h"
#include "qt/QtTestSupport.h"
#include "support/TempDir.h"
#include "support/TestDatabase.h"

namespace vuzazuz::testing {
namespace {

TEST(EditorWindowsQt, TemplateEditorTypedChangeIsWrittenOnEscapeAndYes) {
    ExplorerDatabase db;
    rb::TppReportExplorer explorer(nullptr);
    ado::TADOQuery query(&db.Connection());
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    component.SetAdoQuery(&query);

    QString asked;
    bool imageSaved = false;
    QPlainTextEdit* memo = nullptr;
    Script script({
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            memo = form != nullptr ? qobject_cast<QPlainTextEdit*>(vcl::qt::WidgetOf(*form->MemoReport))
                                   : nullptr;
            if (memo == nullptr || !memo->isVisible()) {
                return false;
            }
            EXPECT_EQ(vcl::qt::WidgetOf(*form)->windowTitle(), "Sales");
            EXPECT_FALSE(vcl::qt::WidgetOf(*form)->windowFlags() & Qt::WindowCloseButtonHint);
            EXPECT_TRUE(
                memo->toPlainText().startsWith("object ppReport1: TppReport\n  Caption = 'Sales'\nend"));
            memo->setFocus();
            QTest::keyClicks(memo, "// checked");
            QTest::keyClick(memo, Qt::Key_Return);
            return true;
        },
        // The typing reaches the window's logic once the loop has dispatched it.
        [&] {
            return component.TemplateEditorForm->MemoReport->Text() ==
                   std::string("// checked\r\n") + kTemplate;
        },
        [&] {
            imageSaved = vcl::qt::SaveImage(*component.TemplateEditorForm,
                                            Artifact("template-editor.png").toStdString());
            QTest::keyClick(memo, Qt::Key_Escape);
            return true;
        },
        [&] { return AnswerBox(QMessageBox::Yes, &asked); },
    });
    component.EditTemplate(1, "Sales");
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(imageSaved);
    EXPECT_EQ(asked, "Template has been changed. Do you want to save to database?");
    EXPECT_EQ(db.Template(1), std::string("// checked\r\n") + kTemplate);
    EXPECT_FALSE(component.TemplateEditorForm->Visible());
    EXPECT_EQ(QImage(Artifact("template-editor.png")).size(), QSize(792, 573));
}

TEST(EditorWindowsQt, ExchangeFileEditorSavesATypedFolderId) {
    TempDir dir;
    rb::TppReportExplorer explorer(nullptr);
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    const std::string path = dir.File("Reports#Sales.vav");
    ASSERT_TRUE(WriteSampleExchangeFile(component, path));
    bool imageSaved = false;
    TfrmExchangeFileEditor* form = nullptr;
    Script script({
        [&] {
            form = component.ExchangeFileEditorForm;
            auto* folder =
                form != nullptr ? qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*form->EditFolderId)) : nullptr;
            if (folder == nullptr || !folder->isVisible()) {
                return false;
            }
            EXPECT_EQ(qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*form->EditItemName))->text(), "Sales");
            EXPECT_EQ(folder->text(), "7");
            folder->setFocus();
            folder->selectAll();
            QTest::keyClicks(folder, "12");
            return true;
        },
        [&] { return form->EditFolderId->Text() == "12"; },
        [&] {
            imageSaved = vcl::qt::SaveImage(*form, Artifact("exchange-file-editor.png").toStdString());
            QTest::mouseClick(qobject_cast<QPushButton*>(vcl::qt::WidgetOf(*form->btnUpdate)),
                              Qt::LeftButton);
            return true;
        },
        [&] {
            QTest::mouseClick(qobject_cast<QPushButton*>(vcl::qt::WidgetOf(*form->btnClose)), Qt::LeftButton);
            return true;
        },
    });
    component.EditExchangeFile(path);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(imageSaved);
    TDataFile file(path, TDataFileAccess::ReadOnly);
    TZavaItemInfo info;
    ASSERT_TRUE(component.ReadExchangeData(&file, &info));
    EXPECT_EQ(info.FolderId, 12);
    EXPECT_EQ(info.ItemName, "Sales");
    EXPECT_EQ(info.ItemId, 42);
    EXPECT_DOUBLE_EQ(info.Modified, 45000.5);
    EXPECT_EQ(info.Template, kTemplate);
}

// Both editors as a user meets them again and again: opened, closed with Escape pressed in the
// field that has the focus, opened again. Each showing appears on the display and stays up until
// the user closes it; a press leaves nothing behind for the next showing.
TEST(EditorWindowsQt, EachEditorAppearsAgainAfterEscape) {
    ExplorerDatabase db;
    rb::TppReportExplorer explorer(nullptr);
    ado::TADOQuery query(&db.Connection());
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    component.SetAdoQuery(&query);
    const std::string file = db.Dir().File("Reports#Sales.vav");
    ASSERT_TRUE(WriteSampleExchangeFile(component, file));
    const struct {
        const char* name;
        std::function<vcl::TForm*()> form;
        std::function<void()> open;
    } editors[] = {
        {"template editor", [&]() -> vcl::TForm* { return component.TemplateEditorForm; },
         [&] { component.EditTemplate(1, "Sales"); }},
        {"exchange file editor", [&]() -> vcl::TForm* { return component.ExchangeFileEditorForm; },
         [&] { component.EditExchangeFile(file); }},
    };
    for (const auto& editor : editors) {
        for (int showing = 1; showing <= 3; ++showing) {
            bool appeared = false;
            bool stayed = false;
            QElapsedTimer shown;
            Script script({
                [&] {
                    vcl::TForm* form = editor.form();
                    QWidget* window = form != nullptr ? vcl::qt::WidgetOf(*form) : nullptr;
                    if (window == nullptr || !window->isVisible() || window->windowHandle() == nullptr ||
                        !window->windowHandle()->isExposed()) {
                        return false;
                    }
                    appeared = true;
                    shown.start();
                    return true;
                },
                [&] {
                    if (shown.elapsed() < 300) {
                        return false;
                    }
                    QWidget* window = vcl::qt::WidgetOf(*editor.form());
                    stayed = window->isVisible() && editor.form()->Visible();
                    QWidget* focused = window->focusWidget() != nullptr ? window->focusWidget() : window;
                    QTest::keyClick(focused, Qt::Key_Escape);
                    return true;
                },
            });
            editor.open();
            EXPECT_TRUE(script.Done()) << editor.name << ", showing " << showing;
            EXPECT_TRUE(appeared) << editor.name << ", showing " << showing;
            EXPECT_TRUE(stayed) << editor.name << ", showing " << showing;
            EXPECT_FALSE(editor.form()->Visible()) << editor.name << ", showing " << showing;
            EXPECT_EQ(vcl::Application().PendingMessages(), 0U) << editor.name << ", showing " << showing;
        }
    }
}

// A template of 8-bit text: every byte from 0x20 to 0xFF, sixteen to a line, lines ended by CR LF.
std::string EightBitTemplate() {
    std::string text = "object ppReport1: TppReport\r\n";
    for (int b = 0x20; b <= 0xFF; ++b) {
        text += static_cast<char>(b);
        if (b % 16 == 15) {
            text += "\r\n";
        }
    }
    return text + "end\r\n";
}

// A character typed as a keyboard or an input method gives it: the text of a key press.
void TypeCharacter(QWidget* widget, const QString& character) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(widget, &release);
}

void CaretToStart(QPlainTextEdit* memo) {
    QTextCursor cursor = memo->textCursor();
    cursor.movePosition(QTextCursor::Start);
    memo->setTextCursor(cursor);
}

// The user's steps on an editor holding 8-bit text, left alone (and saved) or edited: "½" typed
// at the start of the memo (and "é" at the end of the name, where there is one), and "ŋ", which
// Windows-1252 has not, refused with a message.
std::vector<std::function<bool()>> EditEightBitText(const std::function<vcl::TForm*()>& form,
                                                    const std::function<vcl::TMemo*()>& memo,
                                                    const std::function<vcl::TButton*()>& save,
                                                    const std::function<vcl::TButton*()>& close,
                                                    const std::function<vcl::TEdit*()>& name, bool edit,
                                                    QString& refusal) {
    auto widget = [memo] { return qobject_cast<QPlainTextEdit*>(vcl::qt::WidgetOf(*memo())); };
    std::vector<std::function<bool()>> steps{
        [form, widget] {
            return form() != nullptr && vcl::qt::WidgetOf(*form()) != nullptr && widget() != nullptr &&
                   widget()->isVisible();
        },
        [widget] {
            // Shown as the characters they are in Windows-1252, the no-break space as itself.
            const QString shown = widget()->document()->toRawText();
            EXPECT_TRUE(shown.contains(QString::fromUtf8("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F")))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8("\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯")))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8("ðñòóôõö÷øùúûüýþÿ"))) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
            return true;
        },
    };
    if (edit) {
        steps.insert(
            steps.end(),
            {
                [widget] {
                    CaretToStart(widget());
                    TypeCharacter(widget(), QString::fromUtf8("½"));
                    return true;
                },
                [memo] { return memo()->Modified && memo()->Text().front() == '\xBD'; },
                [widget] {
                    TypeCharacter(widget(), QString::fromUtf8("ŋ"));
                    return true;
                },
                [&refusal] { return AnswerBox(QMessageBox::Ok, &refusal); },
                // The memo shows what it holds again, without the refused character.
                [widget] { return !widget()->document()->toRawText().contains(QString::fromUtf8("ŋ")); },
            });
        if (name) {
            steps.insert(
                steps.end(),
                {
                    [name] {
                        auto* line = qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*name()));
                        EXPECT_EQ(line->text(), QString::fromUtf8("Grüße ½"));
                        line->setFocus();
                        line->end(false);
                        TypeCharacter(line, QString::fromUtf8("é"));
                        return true;
                    },
                    [name] {
                        if (!name()->Modified) {
                            return false;
                        }
                        // The caption as the window manager shows it, frame and all, on a real display.
                        QWidget* window = vcl::qt::WidgetOf(*name())->window();
                        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                            const QRect frame = window->frameGeometry();
                            EXPECT_TRUE(
                                window->screen()
                                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                                    .save(Artifact("exchange-file-editor-changed.png"), "PNG"));
                        }
                        EXPECT_EQ(window->windowTitle(), "Reports#Sales.vav *");
                        return true;
                    },
                });
        }
    }
    steps.insert(steps.end(), {
                                  [save] {
                                      QTest::mouseClick(vcl::qt::WidgetOf(*save()), Qt::LeftButton);
                                      return true;
                                  },
                                  [close] {
                                      QTest::mouseClick(vcl::qt::WidgetOf(*close()), Qt::LeftButton);
                                      return true;
                                  },
                              });
    return steps;
}

TEST(EditorWindowsQt, EightBitTemplatesComeBackByteForByteFromBothEditors) {
    const std::string original = EightBitTemplate();
    const std::string name =
        "Gr\xFC\xDF"
        "e \xBD";
    ExplorerDatabase db;
    ado::TADOQuery update(&db.Connection());
    update.SQL().Add("UPDATE RBITEM SET Template = :T WHERE ItemId = 1");
    update.Parameters()[0].Value = rtl::Variant::FromBytes(original);
    (void)update.ExecSQL();
    rb::TppReportExplorer explorer(nullptr);
    ado::TADOQuery query(&db.Connection());
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    component.SetAdoQuery(&query);
    const std::string file = db.Dir().File("Reports#Sales.vav");
    {
        TDataFile data(file);
        TZavaItemInfo info;
        info.ItemName = name;
        info.FolderId = 7;
        info.ItemId = 42;
        info.Modified = 45000.5;
        info.Template = original;
        ASSERT_TRUE(component.SaveExchangeData(&data, &info));
    }
    const std::string refused =
        "The character \"ŋ\" (U+014B) was not entered: this text is kept in the code page windows-1252, "
        "which has no such character.";
    for (const bool edit : {false, true}) {
        const std::string expected = edit ? "\xBD" + original : original;
        QString refusal;
        {
            Script script(EditEightBitText([&]() -> vcl::TForm* { return component.TemplateEditorForm; },
                                           [&] { return component.TemplateEditorForm->MemoReport; },
                                           [&] { return component.TemplateEditorForm->btnUpdate; },
                                           [&] { return component.TemplateEditorForm->btnClose; }, nullptr,
                                           edit, refusal));
            component.EditTemplate(1, "Sales");
            EXPECT_TRUE(script.Done());
        }
        EXPECT_EQ(db.Template(1), expected) << (edit ? "edited" : "left alone");
        EXPECT_EQ(refusal.toStdString(), edit ? refused : "");
        if (edit) {
            ASSERT_TRUE(vcl::qt::SaveImage(*component.TemplateEditorForm,
                                           Artifact("template-editor-8bit.png").toStdString()));
        }

        refusal.clear();
        {
            Script script(EditEightBitText([&]() -> vcl::TForm* { return component.ExchangeFileEditorForm; },
                                           [&] { return component.ExchangeFileEditorForm->MemoReport; },
                                           [&] { return component.ExchangeFileEditorForm->btnUpdate; },
                                           [&] { return component.ExchangeFileEditorForm->btnClose; },
                                           [&] { return component.ExchangeFileEditorForm->EditItemName; },
                                           edit, refusal));
            component.EditExchangeFile(file);
            EXPECT_TRUE(script.Done());
        }
        EXPECT_EQ(refusal.toStdString(), edit ? refused : "");
        TDataFile data(file, TDataFileAccess::ReadOnly);
        TZavaItemInfo info;
        ASSERT_TRUE(component.ReadExchangeData(&data, &info));
        EXPECT_EQ(info.Template, expected) << (edit ? "edited" : "left alone");
        EXPECT_EQ(info.ItemName, edit ? name + "\xE9" : name);
        if (edit) {
            ASSERT_TRUE(vcl::qt::SaveImage(*component.ExchangeFileEditorForm,
                                           Artifact("exchange-file-editor-8bit.png").toStdString()));
        }
    }
}

TEST(ExplorerWindowQt, ShowsTheTreeAndExportsTheSelectedFolder) {
    ExplorerDatabase db;
    const std::string out = db.Dir().File("out");
    std::filesystem::create_directory(out);
    auto store = std::make_unique<QSettings>(QString::fromStdString(db.Dir().File("settings.ini")),
                                             QSettings::IniFormat);
    explorer::ExplorerWindow window(std::move(store));
    explorer::ExplorerSettings settings = window.Settings();
    settings.exportDirectory = QString::fromStdString(out);
    settings.showProgress = false;
    window.SetSettings(settings);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(window.OpenDatabase(QString::fromStdString(db.Path())));
    EXPECT_TRUE(window.StatusText().contains("2 folders, 4 reports")) << window.StatusText().toStdString();
    QTreeWidget& tree = *window.FolderTree();
    QTreeWidgetItem* reports = FindFolder(tree, "Reports");
    ASSERT_NE(reports, nullptr);
    ASSERT_NE(FindFolder(tree, "Monthly"), nullptr);
    EXPECT_EQ(FindFolder(tree, "Monthly")->parent(), reports);
    ASSERT_NE(FindFolder(tree, "Recycle bin"), nullptr);

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(reports).center());
    EXPECT_EQ(tree.currentItem(), reports);
    QTableWidget& items = *window.ItemTable();
    ASSERT_EQ(items.rowCount(), 2);
    EXPECT_EQ(items.item(0, 0)->text(), "Sales");
    EXPECT_EQ(items.item(1, 0)->text(), "Costs");

    {
        const FileDialogAnswer chosen(QString::fromStdString(out));
        ClickAction(window, window.exportTreeAction);
    }
    EXPECT_TRUE(window.StatusText().startsWith("Exported 3 reports into "))
        << window.StatusText().toStdString();
    for (const char* name : {"Reports#Sales.vav", "Reports#Costs.vav", "Reports#Monthly#Summary.vav"}) {
        EXPECT_TRUE(std::filesystem::exists(out + "/" + name)) << name;
    }

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      tree.visualItemRect(FindFolder(tree, "Recycle bin")).center());
    ASSERT_EQ(items.rowCount(), 1);
    EXPECT_EQ(items.item(0, 0)->text(), "Old");
    EXPECT_FALSE(window.exportFolderAction->isEnabled());

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(reports).center());
    QTest::qWait(50);
    ASSERT_TRUE(window.grab().save(Artifact("explorer-window.png"), "PNG"));

    // A file that is no database: the error shows, the open database stays in use.
    const std::string notes = db.Dir().File("notes.db");
    std::ofstream(notes) << "not a database";
    const std::string before = [&] {
        std::ifstream in(notes);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_FALSE(window.OpenDatabase(QString::fromStdString(notes)));
    EXPECT_TRUE(window.StatusText().startsWith("Cannot open")) << window.StatusText().toStdString();
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("Cannot open"));
    box->close();
    EXPECT_FALSE(window.OpenDatabase(QString::fromStdString(db.Dir().File("missing.db"))));
    EXPECT_FALSE(std::filesystem::exists(db.Dir().File("missing.db")));
    {
        std::ifstream in(notes);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    }
    ClickAction(window, window.refreshAction);
    EXPECT_TRUE(window.StatusText().contains("2 folders, 4 reports")) << window.StatusText().toStdString();

    // The settings are kept for the next run.
    QSettings again(QString::fromStdString(db.Dir().File("settings.ini")), QSettings::IniFormat);
    EXPECT_EQ(explorer::ExplorerSettings::Load(again).exportDirectory, QString::fromStdString(out));
    EXPECT_FALSE(explorer::ExplorerSettings::Load(again).showProgress);

    // Secrets are neither stored nor shown: a key of the user's own stays out of the settings file,
    // and a server URL's password out of the window.
    explorer::ExplorerSettings withKey = explorer::ExplorerSettings::Load(again);
    withKey.key = QString("my own secret key");
    withKey.Save(again);
    again.sync();
    {
        std::ifstream in(db.Dir().File("settings.ini"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find("my own secret"),
                  std::string::npos);
    }
    EXPECT_FALSE(explorer::ExplorerSettings::Load(again).key.has_value());
    EXPECT_FALSE(window.OpenDatabase("postgresql://ann:topsecret@127.0.0.1:1/rb"));
    EXPECT_FALSE(window.StatusText().contains("topsecret")) << window.StatusText().toStdString();
    EXPECT_TRUE(window.StatusText().contains("ann:***@")) << window.StatusText().toStdString();
    for (auto* shown : window.findChildren<QMessageBox*>()) {
        EXPECT_FALSE(shown->text().contains("topsecret"));
        shown->close();
    }
}

// A server given as libpq keyword pairs, after "postgres:" or bare, opens as on the command line;
// neither it nor a failing one shows the password.
TEST(ExplorerWindowQt, OpensAServerGivenAsKeywordPairs) {
    if (ServerMissing(Engine::PostgreSQL)) {
        GTEST_SKIP() << NoServerMessage(Engine::PostgreSQL);
    }
    TestDatabase db(Engine::PostgreSQL);
    {
        ado::TADOConnection connection(db.Url());
        FillExplorerTables(connection);
    }
    const std::string server = PostgresUrl();
    const std::size_t colon = server.find(':', server.find("://") + 3);
    const QString password = QString::fromStdString(server.substr(colon + 1, server.find('@') - colon - 1));
    TempDir dir;
    explorer::ExplorerWindow window(
        std::make_unique<QSettings>(QString::fromStdString(dir.File("settings.ini")), QSettings::IniFormat));
    for (const std::string& text : {"postgres:" + db.Keywords(), db.Keywords()}) {
        ASSERT_TRUE(window.OpenDatabase(QString::fromStdString(text))) << window.StatusText().toStdString();
        EXPECT_TRUE(window.StatusText().contains("2 folders, 4 reports"))
            << window.StatusText().toStdString();
        EXPECT_TRUE(window.windowTitle().contains("password=***")) << window.windowTitle().toStdString();
        EXPECT_FALSE(window.windowTitle().contains(password));
        EXPECT_FALSE(window.StatusText().contains(password));
        QTreeWidgetItem* monthly = FindFolder(*window.FolderTree(), "Monthly");
        ASSERT_NE(monthly, nullptr);
        EXPECT_EQ(monthly->parent(), FindFolder(*window.FolderTree(), "Reports"));
    }
    {  // nor is it kept among the databases opened last
        std::ifstream in(dir.File("settings.ini"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).find(password.toStdString()),
                  std::string::npos);
    }

    const std::string closed = "host=127.0.0.1 port=1 password='S3cret PW' dbname=x connect_timeout=5";
    EXPECT_FALSE(window.OpenDatabase(QString::fromStdString(closed)));
    EXPECT_FALSE(std::filesystem::exists(closed));
    const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
    ASSERT_FALSE(boxes.isEmpty());
    for (QMessageBox* box : boxes) {
        EXPECT_TRUE(box->text().contains("127.0.0.1")) << box->text().toStdString();
        EXPECT_FALSE(box->text().contains("S3cret")) << box->text().toStdString();
        box->close();
    }
    EXPECT_FALSE(window.StatusText().contains("S3cret")) << window.StatusText().toStdString();
}

}  // namespace
}  // namespace vuzazuz::testing

namespace vuzazuz::testing {
namespace {

// The file dialog of an import is a real one: the user picks a file in it and accepts.
TEST(ExplorerWindowQt, ImportsAFileIntoTheSelectedFolderThroughTheFileDialog) {
    ExplorerDatabase db;
    const std::string out = db.Dir().File("out");
    std::filesystem::create_directory(out);
    explorer::ExplorerWindow window(std::make_unique<QSettings>(
        QString::fromStdString(db.Dir().File("settings.ini")), QSettings::IniFormat));
    explorer::ExplorerSettings settings = window.Settings();
    settings.exportDirectory = QString::fromStdString(out);
    settings.importDirectory = QString::fromStdString(out);
    settings.showProgress = false;
    window.SetSettings(settings);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.OpenDatabase(QString::fromStdString(db.Path())));
    QTreeWidget& tree = *window.FolderTree();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      tree.visualItemRect(FindFolder(tree, "Reports")).center());
    {
        const FileDialogAnswer chosen(QString::fromStdString(out));
        ClickAction(window, window.exportFolderAction);
    }
    ASSERT_TRUE(std::filesystem::exists(out + "/Reports#Sales.vav")) << window.StatusText().toStdString();

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      tree.visualItemRect(FindFolder(tree, "Monthly")).center());
    const FileDialogAnswer chosen(QString::fromStdString(out + "/Reports#Sales.vav"));
    ClickAction(window, window.importHereAction);
    EXPECT_EQ(chosen.Title(), "Select Vuzazuz file ...");
    EXPECT_EQ(chosen.StartedIn(), QString::fromStdString(std::filesystem::canonical(out).string()));
    // Into the selected folder, under the file's own name (its folder path is not decoded).
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                      tree.visualItemRect(FindFolder(tree, "Monthly")).center());
    QTableWidget& items = *window.ItemTable();
    bool found = false;
    for (int row = 0; row < items.rowCount(); ++row) {
        found = found || items.item(row, 0)->text() == "Reports#Sales";
    }
    EXPECT_TRUE(found) << window.StatusText().toStdString();
}

}  // namespace
}  // namespace vuzazuz::testing

namespace vuzazuz::testing {
namespace {

// Answers the settings dialog as the user would: the two table names typed into their fields, OK.
void ChooseTables(explorer::ExplorerWindow& window, const QString& folderTable, const QString& itemTable) {
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (dialog == nullptr || !dialog->isVisible() || dialog->windowTitle() != "Settings") {
                continue;
            }
            auto* folder = dialog->findChild<QLineEdit*>("folderTable");
            auto* item = dialog->findChild<QLineEdit*>("itemTable");
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            if (folder == nullptr || item == nullptr || buttons == nullptr) {
                dialog->reject();
                return;
            }
            folder->clear();
            QTest::keyClicks(folder, folderTable);
            item->clear();
            QTest::keyClicks(item, itemTable);
            answered = true;
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }
    });
    poll.start(50);
    window.settingsAction->trigger();
    poll.stop();
    EXPECT_TRUE(answered);
}

// An explorer whose tables have other names: opening says which tables are missing and which tables
// look like them; with the names set in the settings, the window shows them.
TEST(ExplorerWindowQt, TableNamesComeFromTheSettings) {
    ExplorerDatabase db;
    db.Connection().Execute("ALTER TABLE RBFOLDER RENAME TO rb_folder");
    db.Connection().Execute("ALTER TABLE RBITEM RENAME TO rb_item");
    explorer::ExplorerWindow window(std::make_unique<QSettings>(
        QString::fromStdString(db.Dir().File("settings.ini")), QSettings::IniFormat));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.OpenDatabase(QString::fromStdString(db.Path())));
    EXPECT_TRUE(
        window.StatusText().contains("no table RBFOLDER and no table RBITEM; it has tables that look "
                                     "like the explorer's: rb_folder (--folder-table) and rb_item"))
        << window.StatusText().toStdString();

    ChooseTables(window, "rb_folder; DROP TABLE rb_item", "rb_item");
    EXPECT_TRUE(window.StatusText().startsWith("Settings not changed")) << window.StatusText().toStdString();
    EXPECT_EQ(window.Settings().folderTable, "RBFOLDER");

    ChooseTables(window, "rb_folder", "rb_item");
    EXPECT_EQ(window.Settings().folderTable, "rb_folder");
    ASSERT_TRUE(window.OpenDatabase(QString::fromStdString(db.Path())));
    EXPECT_TRUE(window.StatusText().contains("2 folders, 4 reports")) << window.StatusText().toStdString();
    QSettings again(QString::fromStdString(db.Dir().File("settings.ini")), QSettings::IniFormat);
    EXPECT_EQ(explorer::ExplorerSettings::Load(again).itemTable, "rb_item");
    for (auto* shown : window.findChildren<QMessageBox*>()) {
        shown->close();
    }
}

}  // namespace
}  // namespace vuzazuz::testing
