// ImportPreview: the page that says what an import of several files or of a directory would do,
// file by file, before anything is written (host::ImportPlan): the folders it would make, the
// reports it would add, replace (old size and date beside the new), leave unchanged or keep, and
// the files it would refuse and why. It offers the import's own choices (leave reports that are
// the same as their file, keep the reports that are there, keep what is replaced in a directory);
// a change of the first two plans again. Import accepts the page with the choices shown (Options),
// Cancel leaves everything as it was.
//
// The plan comes from the function given, which the page calls on the GUI thread with the choices;
// an error of the first plan reaches the constructor's caller, one of a later plan shows in the
// summary line (and Import stays off until a plan succeeds). The page owns its widgets through Qt.
#pragma once

#include <QDialog>
#include <functional>

#include "host/ImportPlan.h"
#include "transfer/ImportOptions.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::explorer {

// The import's options for as long as it lives; the component's own are back when it goes.
class ImportOptionsFor {
  public:
    ImportOptionsFor(TVuzazuz& component, TImportOptions options);
    ~ImportOptionsFor();
    ImportOptionsFor(const ImportOptionsFor&) = delete;
    ImportOptionsFor& operator=(const ImportOptionsFor&) = delete;

  private:
    TVuzazuz& component_;
    TImportOptions saved_;
};

class ImportPreview : public QDialog {
  public:
    using Planner = std::function<host::ImportPlan(const TImportOptions& options)>;

    ImportPreview(const TImportOptions& options, Planner plan, QWidget* parent);

    [[nodiscard]] const TImportOptions& Options() const { return options_; }
    // What the page shows, for its tests.
    [[nodiscard]] QTableWidget* Table() const { return table_; }
    [[nodiscard]] QLabel* SummaryLabel() const { return summary_; }
    [[nodiscard]] QCheckBox* SkipSameBox() const { return skipSame_; }
    [[nodiscard]] QCheckBox* KeepExistingBox() const { return keepExisting_; }
    [[nodiscard]] QCheckBox* BackupBox() const { return backup_; }
    [[nodiscard]] QLineEdit* BackupDirectoryEdit() const { return backupDirectory_; }
    [[nodiscard]] QPushButton* ImportButton() const;

  private:
    // Plans with the choices shown and shows the plan; false (and the error shown) where it failed.
    bool Plan();
    void Show(const host::ImportPlan& plan);
    void ReadChoices();
    void UpdateButtons();

    TImportOptions options_;
    Planner plan_;
    bool planned_ = false;
    bool anyFile_ = false;
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    QCheckBox* skipSame_ = nullptr;
    QCheckBox* keepExisting_ = nullptr;
    QCheckBox* backup_ = nullptr;
    QLineEdit* backupDirectory_ = nullptr;
    QPushButton* browse_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace vuzazuz::explorer
