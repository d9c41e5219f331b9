// What the tests of real Qt windows share: where their pictures go, a script of steps that runs
// inside a modal window's event loop, answering a message box or a file dialog as the user would,
// and a small explorer database on SQLite to open the windows on.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "apps/explorer/ExplorerWindow.h"
#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"
#include "editors/ExchangeFileEditor.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rbuilder/ExplorerSchema.h"
#include "support/TempDir.h"

namespace vuzazuz::testing {

inline constexpr const char* kTemplate = "object ppReport1: TppReport\r\n  Caption = 'Sales'\r\nend\r\n";

// A file of this run under the build tree's artifacts folder: offscreen runs write into the folder
// itself, runs on a display into a subfolder named after the platform and the scale (xcb, xcb-2x),
// so that runs at the same time do not write over each other's pictures.
inline QString Artifact(const QString& name) {
    QString dir = QStringLiteral(VUZAZUZ_BINARY_DIR "/artifacts");
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        dir += "/" + QGuiApplication::platformName();
        const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        if (scale != 1.0) {
            dir += QStringLiteral("-%1x").arg(scale);
        }
    }
    EXPECT_TRUE(QDir().mkpath(dir));
    return dir + "/" + name;
}

// Runs the steps one after another from the event loop that the modal window (or a box) runs.
// A step answering false is tried again a little later (it waits for something to appear). A step
// that still waits after ten seconds fails the test, and the script goes on with its last step (as
// a rule the one that closes the window), so that a window that never does what a step waits for
// fails the test instead of hanging it; Done() then stays false.
class Script {
  public:
    explicit Script(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (next_ < steps_.size() && steps_[next_]()) {
                ++next_;
                waited_.restart();
            } else if (next_ + 1 < steps_.size() && waited_.elapsed() > 10000) {
                ADD_FAILURE() << "step " << next_ + 1 << " of " << steps_.size() << " waited in vain";
                next_ = steps_.size() - 1;
                gaveUp_ = true;
                waited_.restart();
            }
            if (next_ == steps_.size()) {
                timer_.stop();
            }
        });
        waited_.start();
        timer_.start();
    }
    [[nodiscard]] bool Done() const { return next_ == steps_.size() && !gaveUp_; }

  private:
    std::vector<std::function<bool()>> steps_;
    std::size_t next_ = 0;
    bool gaveUp_ = false;
    QElapsedTimer waited_;
    QTimer timer_;
};

// Presses a button of the message box that is up, once there is one; false while there is none.
inline bool AnswerBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->button(button) == nullptr) {
        return false;
    }
    if (text != nullptr) {
        *text = box->text();
    }
    QTest::mouseClick(box->button(button), Qt::LeftButton);
    return true;
}

// Answers the next file or directory dialog that comes up as the user would: the answer pasted into
// its name field (typing would call up the completer's popup, which on a real display takes the
// keys) and confirmed with Enter, again on every tick until the dialog has gone; an empty answer
// cancels it. Its caption and the directory it came up in are kept. A dialog still up after
// ten seconds is cancelled, so that one that does not take the answer fails the test instead of
// hanging it.
class FileDialogAnswer {
  public:
    explicit FileDialogAnswer(QString answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(50);
    }
    [[nodiscard]] bool Seen() const { return seen_; }
    [[nodiscard]] const QString& Title() const { return title_; }
    [[nodiscard]] const QString& StartedIn() const { return startedIn_; }

  private:
    void Tick() {
        QFileDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(top); d != nullptr && d->isVisible()) {
                dialog = d;
            }
        }
        if (dialog == nullptr) {
            if (seen_) {
                timer_.stop();  // answered: a later dialog is another one's to answer
            }
            return;
        }
        if (!seen_) {  // as the dialog came up, before anything was typed into it
            seen_ = true;
            waited_.start();
            title_ = dialog->windowTitle();
            startedIn_ = dialog->directory().absolutePath();
        }
        if (answer_.isEmpty() || waited_.elapsed() > 10000) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) {
            return;
        }
        name->setFocus();
        name->setText(answer_);
        QTest::keyClick(name, Qt::Key_Return);
    }

    QString answer_;
    QTimer timer_;
    QElapsedTimer waited_;
    bool seen_ = false;
    QString title_;
    QString startedIn_;
};

// Answers the next import preview that comes up (the explorer's page of what an import would do)
// as the user would: Import, or Cancel. What it showed is kept: its summary and, per file, the
// action and what happens. A preview that does not go when answered fails the test instead of
// hanging it: after ten seconds it is rejected.
class PreviewAnswer {
  public:
    explicit PreviewAnswer(bool import) : import_(import) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(50);
    }
    [[nodiscard]] bool Seen() const { return seen_; }
    [[nodiscard]] const QString& Summary() const { return summary_; }
    // "Action: what happens", one per file, in the page's order.
    [[nodiscard]] const QStringList& Rows() const { return rows_; }

  private:
    void Tick() {
        QDialog* preview = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(top);
                d != nullptr && d->isVisible() && d->objectName() == "importPreview") {
                preview = d;
            }
        }
        if (preview == nullptr) {
            if (seen_) {
                timer_.stop();
            }
            return;
        }
        if (!seen_) {
            seen_ = true;
            waited_.start();
            summary_ = preview->findChild<QLabel*>("importSummary")->text();
            const auto* table = preview->findChild<QTableWidget*>("importPlan");
            for (int row = 0; row < table->rowCount(); ++row) {
                rows_.append(table->item(row, 1)->text() + ": " + table->item(row, 2)->text());
            }
        }
        auto* buttons = preview->findChild<QDialogButtonBox*>();
        QPushButton* button = buttons->button(
            import_ && waited_.elapsed() < 10000 ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        if (button->isEnabled()) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            preview->reject();
        }
    }

    bool import_;
    QTimer timer_;
    QElapsedTimer waited_;
    bool seen_ = false;
    QString summary_;
    QStringList rows_;
};

// The visible controls of a window that do not tell assistive tools both their name and their
// purpose (QAccessible's name and description), each as its class, object name and name.
inline QStringList Undescribed(QWidget& window) {
    QStringList found;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr ||
            qobject_cast<QPlainTextEdit*>(w) != nullptr || qobject_cast<QAbstractItemView*>(w) != nullptr ||
            qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
            qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QMenuBar*>(w) != nullptr ||
            qobject_cast<QToolBar*>(w) != nullptr || qobject_cast<QStatusBar*>(w) != nullptr;
        // The line edit inside a spin box or a combo box is that box's, which tools are told of.
        const bool inner = qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr ||
                           qobject_cast<QComboBox*>(w->parentWidget()) != nullptr;
        if (!control || inner || !w->isVisible()) {
            continue;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a == nullptr || a->text(QAccessible::Name).isEmpty() ||
            a->text(QAccessible::Description).isEmpty()) {
            found.append(QString(w->metaObject()->className()) + " " + w->objectName() + " '" +
                         (a != nullptr ? a->text(QAccessible::Name) : QString()) + "'");
        }
    }
    return found;
}

// The explorer's folder of that name, wherever it is in the tree.
inline QTreeWidgetItem* FindFolder(QTreeWidget& tree, const QString& name) {
    const QList<QTreeWidgetItem*> found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// A click on the action's button in the explorer's tool bar, which must be enabled.
inline void ClickAction(explorer::ExplorerWindow& window, QAction* action) {
    auto* bar = window.findChild<QToolBar*>("operations");
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << action->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The explorer's tables with two folders, Reports and Monthly in it, and four reports, one of them
// in the recycle bin.
inline void FillExplorerTables(ado::TADOConnection& connection) {
    (void)rb::CreateExplorerTables(connection);
    connection.Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (1, 'Reports', 0)");
    connection.Execute("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (2, 'Monthly', 1)");
    ado::TADOQuery q(&connection);
    q.SQL().Add(
        "INSERT INTO RBITEM (ItemId, FolderId, Name, Size, ItemType, Modified, Template) VALUES "
        "(:I, :F, :N, 0, 1, 45000.5, :T)");
    const struct {
        int id;
        int folder;
        const char* name;
    } rows[] = {{1, 1, "Sales"}, {2, 1, "Costs"}, {3, 2, "Summary"}, {4, -1, "Old"}};
    for (const auto& row : rows) {
        q.Close();
        q.Parameters()[0].Value = row.id;
        q.Parameters()[1].Value = row.folder;
        q.Parameters()[2].Value = std::string(row.name);
        q.Parameters()[3].Value = rtl::Variant::FromBytes(kTemplate);
        (void)q.ExecSQL();
    }
}

// The exchange file the editor windows open: "Sales" of folder 7, item 42, 120 bytes of type 1.
[[nodiscard]] inline bool WriteSampleExchangeFile(TVuzazuz& component, const std::string& path) {
    TDataFile file(path);
    TZavaItemInfo info;
    info.ItemName = "Sales";
    info.FolderId = 7;
    info.ItemId = 42;
    info.ItemSize = 120;
    info.ItemType = 1;
    info.Modified = 45000.5;
    info.Template = kTemplate;
    return component.SaveExchangeData(&file, &info);
}

class ExplorerDatabase {
  public:
    ExplorerDatabase() : path_(dir_.File("explorer.db")), connection_("sqlite:" + path_) {
        connection_.Open();
        FillExplorerTables(connection_);
    }
    [[nodiscard]] const std::string& Path() const { return path_; }
    [[nodiscard]] const TempDir& Dir() const { return dir_; }
    ado::TADOConnection& Connection() { return connection_; }
    std::string Template(int item) {
        ado::TADOQuery q(&connection_);
        q.SQL().Add("SELECT Template FROM RBITEM WHERE ItemId = :I");
        q.Parameters()[0].Value = item;
        q.Open();
        return q.FieldByName("Template").AsString();
    }

  private:
    TempDir dir_;
    std::string path_;
    ado::TADOConnection connection_;
};

}  // namespace vuzazuz::testing
