// The explorer's import preview on real Qt widgets: before a directory or several files are
// imported, the page says what would happen and nothing is written until Import; Cancel leaves all
// as it was; its choices (leave the same alone, keep what is there, keep what is replaced) plan
// again and reach the import.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "apps/explorer/ExplorerWindow.h"
#include "apps/explorer/ImportPreview.h"
#include "component/Vuzazuz.h"
#include "host/Runs.h"
#include "qt/QtTestSupport.h"

namespace vuzazuz::testing {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The import preview that is up and on the screen (where clicks reach it), if one is.
explorer::ImportPreview* ShownPreview() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* preview = dynamic_cast<explorer::ImportPreview*>(top);
            preview != nullptr && preview->isVisible() && preview->windowHandle() != nullptr &&
            preview->windowHandle()->isExposed()) {
            return preview;
        }
    }
    return nullptr;
}

// A click on the box's indicator (a box as wide as the page takes clicks on its text only).
void Tick(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

QStringList Actions(const explorer::ImportPreview& preview) {
    QStringList actions;
    for (int row = 0; row < preview.Table()->rowCount(); ++row) {
        actions.append(preview.Table()->item(row, 1)->text());
    }
    return actions;
}

class ImportPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<explorer::ExplorerWindow>(
            std::make_unique<QSettings>(Q(db_.Dir().File("settings.ini")), QSettings::IniFormat));
        explorer::ExplorerSettings settings = window_->Settings();
        settings.showProgress = false;
        window_->SetSettings(settings);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(window_->OpenDatabase(Q(db_.Path()))) << Status();
        std::filesystem::create_directory(out_);
        window_->Component().ExportDirectory = out_;
        ASSERT_EQ(host::ExportFolder(window_->Component(), 1, true).Summary("exported"),
                  "exported 3 reports");
    }
    [[nodiscard]] std::string Status() const { return window_->StatusText().toStdString(); }
    std::vector<int> ItemIds() {
        ado::TADOQuery q(&db_.Connection());
        q.SQL().Add("SELECT ItemId FROM RBITEM ORDER BY ItemId");
        q.Open();
        std::vector<int> ids;
        for (; !q.Eof(); q.Next()) {
            ids.push_back(q.FieldByName("ItemId").AsInteger());
        }
        return ids;
    }
    void ImportDirectory(std::vector<std::function<bool()>> steps) {
        const FileDialogAnswer chosen(Q(out_));
        const Script script(std::move(steps));
        ClickAction(*window_, window_->importDirectoryAction);
        EXPECT_TRUE(script.Done());
    }

    ExplorerDatabase db_;
    std::string out_ = db_.Dir().File("out");
    std::unique_ptr<explorer::ExplorerWindow> window_;
};

// Cancel writes nothing; the choice to leave the same reports alone plans again and reaches the
// import, which then writes nothing either; Import with the page as it first came replaces them.
TEST_F(ImportPreviewTest, ADirectoryIsPreviewedAndOnlyImportWrites) {
    const std::vector<int> before = ItemIds();
    QStringList shown;
    ImportDirectory({
        [&] {
            explorer::ImportPreview* preview = ShownPreview();
            if (preview == nullptr) {
                return false;
            }
            shown = Actions(*preview);
            EXPECT_EQ(preview->windowTitle(), "Import preview");
            EXPECT_TRUE(preview->SummaryLabel()->text().startsWith("3 files: 3 to replace."))
                << preview->SummaryLabel()->text().toStdString();
            EXPECT_TRUE(preview->grab().save(Artifact("import-preview.png"), "PNG"));
            const QStringList undescribed = Undescribed(*preview);
            EXPECT_TRUE(undescribed.isEmpty()) << undescribed.join(", ").toStdString();
            preview->reject();
            return true;
        },
    });
    EXPECT_EQ(shown, QStringList({"Replace", "Replace", "Replace"}));
    EXPECT_EQ(Status(), "Nothing imported (the preview was cancelled)");
    EXPECT_EQ(ItemIds(), before);

    ImportDirectory({
        [&] {
            explorer::ImportPreview* preview = ShownPreview();
            if (preview == nullptr) {
                return false;
            }
            Tick(preview->SkipSameBox());
            shown = Actions(*preview);
            QTest::mouseClick(preview->ImportButton(), Qt::LeftButton);
            return true;
        },
    });
    EXPECT_EQ(shown, QStringList({"Unchanged", "Unchanged", "Unchanged"}));
    EXPECT_EQ(Status(), "Imported 0 of 3 reports from " + out_ + ", 3 unchanged");
    EXPECT_EQ(ItemIds(), before);
    EXPECT_FALSE(window_->Component().ImportOptions.SkipSame) << "the choice was the one import's";

    ImportDirectory({
        [&] {
            explorer::ImportPreview* preview = ShownPreview();
            if (preview == nullptr) {
                return false;
            }
            QTest::mouseClick(preview->ImportButton(), Qt::LeftButton);
            return true;
        },
    });
    EXPECT_EQ(Status(), "Imported 3 reports from " + out_);
    EXPECT_NE(ItemIds(), before);
}

// The reports that an import replaces are kept where the page says; without a directory named for
// them, Import stays off.
TEST_F(ImportPreviewTest, TheReportsReplacedAreKeptWhereThePageSays) {
    const std::string kept = db_.Dir().File("kept");
    bool offWithoutDirectory = false;
    ImportDirectory({
        [&] {
            explorer::ImportPreview* preview = ShownPreview();
            if (preview == nullptr) {
                return false;
            }
            Tick(preview->BackupBox());
            offWithoutDirectory = !preview->ImportButton()->isEnabled();
            preview->BackupDirectoryEdit()->setText(Q(kept));
            QTest::mouseClick(preview->ImportButton(), Qt::LeftButton);
            return true;
        },
    });
    EXPECT_TRUE(offWithoutDirectory);
    EXPECT_EQ(Status(), "Imported 3 reports from " + out_);
    int backups = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kept)) {
        backups += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(backups, 3);
}

// Several files dropped at once are previewed too (one is imported as it comes); with the reports
// there kept, Import writes nothing.
TEST_F(ImportPreviewTest, SeveralDroppedFilesArePreviewed) {
    const std::vector<int> before = ItemIds();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(out_ + "/Reports#Sales.vav")),
                  QUrl::fromLocalFile(Q(out_ + "/Reports#Costs.vav"))});
    QWidget* list = window_->ItemTable()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QStringList shown;
    const Script script({
        [&] {
            explorer::ImportPreview* preview = ShownPreview();
            if (preview == nullptr) {
                return false;
            }
            Tick(preview->KeepExistingBox());
            shown = Actions(*preview);
            QTest::mouseClick(preview->ImportButton(), Qt::LeftButton);
            return true;
        },
    });
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &drop);
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(shown, QStringList({"Keep", "Keep"}));
    EXPECT_EQ(Status(), "Imported 0 of 2 reports, 2 kept");
    EXPECT_EQ(ItemIds(), before);
}

}  // namespace
}  // namespace vuzazuz::testing
