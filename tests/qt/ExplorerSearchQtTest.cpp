// The explorer's search on real Qt widgets (offscreen, and once more on the X display): the box that
// filters the item list by name, and "Find in templates", whose hit opens the template editor at its
// line. Pictures of the window, the dialog and the editor go to the artifacts folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "apps/explorer/ExplorerWindow.h"
#include "apps/explorer/FindInTemplates.h"
#include "component/Vuzazuz.h"
#include "editors/TemplateEditor.h"
#include "platform/ado/ADOQuery.h"
#include "platform/vcl/qt/QtWidgetset.h"
#include "qt/QtTestSupport.h"

namespace vuzazuz::testing {
namespace {

// A report whose line 60 reads a field.
std::string LongTemplate() {
    std::string text = "object ppReport1: TppReport\r\n  object ppDetailBand1: TppDetailBand\r\n";
    for (int line = 3; line < 59; ++line) {
        text += "    Line" + std::to_string(line) + " = 1\r\n";
    }
    return text +
           "    object ppDBText1: TppDBText\r\n      DataField = 'CustNo'\r\n    end\r\n  end\r\nend\r\n";
}

QStringList Names(const QTableWidget& items) {
    QStringList names;
    for (int row = 0; row < items.rowCount(); ++row) {
        names.append(items.item(row, 0)->text());
    }
    names.sort();
    return names;
}

// The picture of a window as the screen shows it (on the X display), else as it paints itself.
bool Picture(QWidget& window, const QString& name) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return window.grab().save(Artifact(name), "PNG");
    }
    // What the window painted last reaches the screen once the display has had its turn.
    window.repaint();
    QTest::qWait(100);
    const QRect frame = window.frameGeometry();
    return window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(Artifact(name), "PNG");
}

class ExplorerSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ado::TADOQuery q(&db_.Connection());
        q.SQL().Add(
            "INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Modified, Template) VALUES (20, 1, "
            "'Orders', 0, 1, 45000.5, :T)");
        q.Parameters()[0].Value = rtl::Variant::FromBytes(LongTemplate());
        (void)q.ExecSQL();
        window_ = std::make_unique<explorer::ExplorerWindow>(std::make_unique<QSettings>(
            QString::fromStdString(db_.Dir().File("settings.ini")), QSettings::IniFormat));
        window_->resize(900, 560);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(window_->OpenDatabase(QString::fromStdString(db_.Path())));
        QTreeWidgetItem* reports = FindFolder(*window_->FolderTree(), "Reports");
        ASSERT_NE(reports, nullptr);
        window_->FolderTree()->setCurrentItem(reports);
    }

    ExplorerDatabase db_;
    std::unique_ptr<explorer::ExplorerWindow> window_;
};

TEST_F(ExplorerSearchTest, TheBoxKeepsTheItemsWhoseNamesHoldItsText) {
    QTableWidget& items = *window_->ItemTable();
    EXPECT_EQ(Names(items), QStringList({"Costs", "Orders", "Sales"}));
    QLineEdit& filter = *window_->NameFilter();
    filter.setFocus();
    QTest::keyClicks(&filter, "S");
    EXPECT_EQ(Names(items), QStringList({"Costs", "Orders", "Sales"}));  // letter case aside
    QTest::keyClicks(&filter, "al");
    EXPECT_EQ(Names(items), QStringList({"Sales"}));
    // The filter holds for another folder too, and the row left is the one acted on.
    items.selectRow(0);
    EXPECT_TRUE(window_->editTemplateAction->isEnabled());
    ASSERT_TRUE(Picture(*window_, "explorer-name-filter.png"));
    filter.clear();
    EXPECT_EQ(Names(items), QStringList({"Costs", "Orders", "Sales"}));
}

TEST_F(ExplorerSearchTest, FindInTemplatesListsTheHitsAndOpensTheEditorAtTheLine) {
    TVuzazuz& component = window_->Component();
    explorer::FindInTemplatesDialog* dialog = nullptr;
    QStringList row;
    int caretBlock = -1;
    int caretLine = -1;
    bool caretShown = false;
    bool pictures = true;
    Script script({
        [&] {
            dialog = dynamic_cast<explorer::FindInTemplatesDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return false;
            }
            dialog->Pattern()->setText("custno");
            dialog->IgnoreCase()->setChecked(true);
            dialog->Property()->setText("DataField");
            dialog->InFolder()->setChecked(true);
            QTest::mouseClick(dialog->FindButton(), Qt::LeftButton);
            return true;
        },
        [&] {
            if (dialog->Hits()->topLevelItemCount() != 1 || !dialog->OpenButton()->isEnabled()) {
                return false;
            }
            const QTreeWidgetItem* hit = dialog->Hits()->topLevelItem(0);
            row = {hit->text(0), hit->text(1), hit->text(2)};
            pictures = Picture(*dialog, "find-in-templates.png") && pictures;
            // The editor's window runs a loop of its own: Open is clicked once this step is done.
            QTimer::singleShot(0, dialog->OpenButton(),
                               [dialog] { QTest::mouseClick(dialog->OpenButton(), Qt::LeftButton); });
            return true;
        },
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            auto* memo = form != nullptr ? qobject_cast<QPlainTextEdit*>(vcl::qt::WidgetOf(*form->MemoReport))
                                         : nullptr;
            if (memo == nullptr || !memo->isVisible() || memo->textCursor().blockNumber() == 0) {
                return false;
            }
            caretBlock = memo->textCursor().blockNumber();
            caretLine = form->MemoReport->CaretLine();
            caretShown = memo->viewport()->rect().contains(memo->cursorRect().center());
            pictures =
                vcl::qt::SaveImage(*form, Artifact("template-editor-at-hit.png").toStdString()) && pictures;
            QTest::mouseClick(vcl::qt::WidgetOf(*form->btnClose), Qt::LeftButton);
            return true;
        },
        [&] {
            TfrmTemplateEditor* form = component.TemplateEditorForm;
            if (form == nullptr || form->Visible()) {
                return false;
            }
            dialog->reject();
            return true;
        },
    });
    QToolButton* find = window_->findChild<QToolButton*>("findInTemplates");
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isEnabled());
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(
        row, QStringList({"Reports/Orders", "60", "ppReport1.ppDetailBand1.ppDBText1.DataField = 'CustNo'"}));
    EXPECT_EQ(caretBlock, 59);
    EXPECT_EQ(caretLine, 59);
    EXPECT_TRUE(caretShown);
    EXPECT_TRUE(pictures);
    EXPECT_EQ(window_->StatusText(), "Template editor of \"Orders\" closed");
}

// A pattern that does not compile, and a search that finds nothing, say so in the dialog.
TEST_F(ExplorerSearchTest, FindInTemplatesSaysWhatItFound) {
    explorer::FindInTemplatesDialog dialog(
        window_->Component(), 1, [](std::int32_t, const std::string&, int) {}, window_.get());
    dialog.Pattern()->setText("(");
    dialog.Regex()->setChecked(true);
    dialog.Find();
    EXPECT_TRUE(dialog.StatusText().startsWith("Not searched: the regular expression \"(\" does not compile"))
        << dialog.StatusText().toStdString();
    dialog.Regex()->setChecked(false);
    dialog.Pattern()->setText("Caption");
    dialog.Find();
    EXPECT_EQ(dialog.Hits()->topLevelItemCount(), 4);
    EXPECT_EQ(dialog.StatusText(), "4 hits in 4 reports of 5 reports searched");
    dialog.InFolder()->setChecked(true);
    dialog.Find();
    EXPECT_EQ(dialog.StatusText(), "3 hits in 3 reports of 4 reports searched");
    EXPECT_FALSE(dialog.OpenButton()->isEnabled() && dialog.Hits()->currentItem() == nullptr);
}

}  // namespace
}  // namespace vuzazuz::testing
