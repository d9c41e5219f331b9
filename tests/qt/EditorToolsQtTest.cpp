// The editors' tools on real widgets (offscreen, and again on the X display): the caret's line and
// column follow the arrow keys, Ctrl+F and Ctrl+G ask in an input box and move the selection and the
// caret of the text field, Ctrl+S writes and takes the caption's mark away; every control tells
// assistive tools its name and what it is for. A picture of each editor with its tools is kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <string>

#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "editors/ExchangeFileEditor.h"
#include "editors/TemplateEditor.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ReportExplorer.h"
#include "platform/vcl/qt/QtWidgetset.h"
#include "qt/QtTestSupport.h"

namespace vuzazuz::testing {
namespace {

constexpr const char* kLonger =
    "object ppReport1: TppReport\r\n"
    "  Caption = 'Sales'\r\n"
    "  object ppLabel1: TppLabel\r\n"
    "    Caption = 'Total'\r\n"
    "  end\r\n"
    "end\r\n";

// Answers the input box that is up with text, once there is one.
bool AnswerInput(const QString& text, QString* title = nullptr) {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (box == nullptr) {
        return false;
    }
    if (title != nullptr) {
        *title = box->windowTitle();
    }
    box->setTextValue(text);
    box->accept();
    return true;
}

TEST(EditorToolsQt, TheTemplateEditorFindsGoesToALineAndSavesWithCtrlS) {
    ExplorerDatabase db;
    {
        ado::TADOQuery q(&db.Connection());
        q.SQL().Add("UPDATE RBITEM SET Template = :T WHERE ItemId = 1");
        q.Parameters()[0].Value = rtl::Variant::FromBytes(kLonger);
        (void)q.ExecSQL();
    }
    rb::TppReportExplorer explorer(nullptr);
    explorer.TemplateFormat = rb::TppFormatType::ftASCII;
    ado::TADOQuery query(&db.Connection());
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    component.SetAdoQuery(&query);

    QPlainTextEdit* memo = nullptr;
    QLabel* caret = nullptr;
    QWidget* window = nullptr;
    QString findTitle;
    QString goToTitle;
    QStringList undescribed;
    Script script({
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            memo = form != nullptr ? qobject_cast<QPlainTextEdit*>(vcl::qt::WidgetOf(*form->MemoReport))
                                   : nullptr;
            if (memo == nullptr || !memo->isVisible()) {
                return false;
            }
            window = vcl::qt::WidgetOf(*form);
            caret = qobject_cast<QLabel*>(vcl::qt::WidgetOf(*form->lblCaret));
            EXPECT_NE(caret, nullptr);
            undescribed = Undescribed(*window);
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Down);
            QTest::keyClick(memo, Qt::Key_Down);
            QTest::keyClick(memo, Qt::Key_Right);
            QTest::keyClick(memo, Qt::Key_Right);
            return true;
        },
        [&] { return caret->text() == "3:3"; },
        [&] {
            QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
            return true;
        },
        [&] { return AnswerInput("CAPTION", &findTitle); },
        [&] { return memo->textCursor().selectedText() == "Caption" && caret->text() == "4:5"; },
        [&] {
            EXPECT_EQ(memo->textCursor().blockNumber(), 3);
            EXPECT_TRUE(window->grab().save(Artifact("template-editor-find.png"), "PNG"));
            QTest::keyClick(memo, Qt::Key_G, Qt::ControlModifier);
            return true;
        },
        [&] { return AnswerInput("2", &goToTitle); },
        [&] { return memo->textCursor().blockNumber() == 1 && caret->text() == "2:1"; },
        [&] {
            QTest::keyClicks(memo, "x");
            return true;
        },
        [&] { return window->windowTitle() == "Sales *"; },
        [&] {
            QTest::keyClick(memo, Qt::Key_S, Qt::ControlModifier);
            return true;
        },
        [&] { return window->windowTitle() == "Sales"; },
        [&] {
            QTest::keyClick(memo, Qt::Key_Escape);
            return true;
        },
    });
    component.EditTemplate(1, "Sales");
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(findTitle, "Find");
    EXPECT_EQ(goToTitle, "Go to line");
    EXPECT_EQ(db.Template(1), std::string(kLonger).insert(29, "x")) << "Ctrl+S wrote what was typed";
    EXPECT_TRUE(undescribed.isEmpty()) << undescribed.join(", ").toStdString();
}

TEST(EditorToolsQt, TheExchangeFileEditorSavesWithCtrlSAndNamesItsFields) {
    const TempDir dir;
    rb::TppReportExplorer explorer(nullptr);
    TVuzazuz component(nullptr);
    component.SetReportExplorer(&explorer);
    const std::string path = dir.File("Sales.vav");
    ASSERT_TRUE(WriteSampleExchangeFile(component, path));

    QStringList undescribed;
    QString folderName;
    QWidget* window = nullptr;
    QLineEdit* folder = nullptr;
    Script script({
        [&] {
            TfrmExchangeFileEditor* form = component.ExchangeFileEditorForm;
            folder =
                form != nullptr ? qobject_cast<QLineEdit*>(vcl::qt::WidgetOf(*form->EditFolderId)) : nullptr;
            if (folder == nullptr || !folder->isVisible()) {
                return false;
            }
            window = vcl::qt::WidgetOf(*form);
            undescribed = Undescribed(*window);
            folderName = QAccessible::queryAccessibleInterface(folder)->text(QAccessible::Name);
            folder->setFocus();
            folder->selectAll();
            QTest::keyClicks(folder, "12");
            return true;
        },
        [&] { return window->windowTitle() == "Sales.vav *"; },
        [&] {
            EXPECT_TRUE(window->grab().save(Artifact("exchange-file-editor-tools.png"), "PNG"));
            QTest::keyClick(folder, Qt::Key_S, Qt::ControlModifier);
            return true;
        },
        [&] { return window->windowTitle() == "Sales.vav"; },
        [&] {
            QTest::keyClick(folder, Qt::Key_Escape);
            return true;
        },
    });
    component.EditExchangeFile(path);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(folderName, "FolderId");
    EXPECT_TRUE(undescribed.isEmpty()) << undescribed.join(", ").toStdString();
    TDataFile file(path, TDataFileAccess::ReadOnly);
    TZavaItemInfo saved;
    ASSERT_TRUE(component.ReadExchangeData(&file, &saved));
    EXPECT_EQ(saved.FolderId, 12);
}

}  // namespace
}  // namespace vuzazuz::testing
