/*
 * Shows what an import would do before anything is written, and lets the user adjust the options
 * it will run with. The planner passed in turns the current options into a plan, which fills the
 * summary and the table; the two choices that alter what happens to a file plan again at each
 * change, while the backup fields only decide whether Import may be pressed. The page works on its
 * own copy of the options, brought up to date from the widgets before each new plan and on
 * acceptance. A separate guard puts import options into the component for a scope and restores the
 * earlier ones afterwards.
 */
#include "apps/explorer/ImportPreview.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "apps/explorer/ExplorerViews.h"
#include "component/Vuzazuz.h"

namespace vuzazuz::explorer {

namespace {

// The action as the page's column shows it: "Add", "Replace", "Unchanged", "Keep", "Refuse".
QString ActionText(TImportAction action) {
    QString text = Q(std::string(ImportActionName(action)));
    // Only the first letter is raised, as in "replace" to "Replace"; the name must not be empty,
    // since its first character is accessed directly.
    text[0] = text[0].toUpper();
    return text;
}

QTableWidgetItem* Cell(const QString& text, const QString& tip = {}) {
    auto* cell = new QTableWidgetItem(text);
    // Without a tip of its own a cell repeats its text, so a value cut off by a narrow column can
    // still be read in full.
    cell->setToolTip(tip.isEmpty() ? text : tip);
    return cell;
}

}  // namespace

// One exchange installs the new options and keeps the old ones for the destructor. The component
// is held by reference and must outlive this object.
ImportOptionsFor::ImportOptionsFor(TVuzazuz& component, TImportOptions options)
    : component_(component), saved_(std::exchange(component.ImportOptions, std::move(options))) {}

// Runs on an exception as well, so a failed import does not leave its options behind. Nested
// guards have to end innermost first, since each puts back what it found.
ImportOptionsFor::~ImportOptionsFor() {
    component_.ImportOptions = std::move(saved_);
}

// The first plan is made inside the constructor, once the widgets it fills exist; if the planner
// throws, the exception leaves the constructor and no dialog comes into being.
ImportPreview::ImportPreview(const TImportOptions& options, Planner plan, QWidget* parent)
    : QDialog(parent), options_(options), plan_(std::move(plan)) {
    setObjectName("importPreview");
    setWindowTitle("Import preview");
    resize(820, 440);
    auto* layout = new QVBoxLayout(this);
    summary_ = new QLabel(this);
    summary_->setObjectName("importSummary");
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary_);

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName("importPlan");
    table_->setHorizontalHeaderLabels({"File", "Action", "What happens"});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 230);
    table_->setColumnWidth(1, 90);
    layout->addWidget(table_, 1);

    skipSame_ = new QCheckBox("Leave reports that are the same as their file as they are", this);
    skipSame_->setObjectName("skipSame");
    skipSame_->setChecked(options_.SkipSame);
    keepExisting_ = new QCheckBox("Keep the reports that are there (replace none)", this);
    keepExisting_->setObjectName("keepExisting");
    // The box is worded the other way round from the option: ticked means Replace is false.
    // ReadChoices() turns it back.
    keepExisting_->setChecked(!options_.Replace);
    layout->addWidget(skipSame_);
    layout->addWidget(keepExisting_);
    auto* backupRow = new QHBoxLayout;
    backup_ = new QCheckBox("Keep each report that is replaced in", this);
    backup_->setObjectName("backup");
    // The options have no separate switch for backups: a directory that is set means they are
    // wanted. Set before the signals are connected, these initial states start no planning.
    backup_->setChecked(!options_.BackupDirectory.empty());
    backupDirectory_ = new QLineEdit(Q(options_.BackupDirectory), this);
    backupDirectory_->setObjectName("backupDirectory");
    backupDirectory_->setPlaceholderText("a directory (made when it is not there)");
    backupDirectory_->setToolTip(
        "Each report goes into DIRECTORY/DATE/NAME.vav (DATE its modified date); importing that file "
        "puts the report back");
    browse_ = new QPushButton("Browse...", this);
    browse_->setObjectName("browseBackupDirectory");
    backupRow->addWidget(backup_);
    backupRow->addWidget(backupDirectory_, 1);
    backupRow->addWidget(browse_);
    layout->addLayout(backupRow);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText("Import");
    layout->addWidget(buttons_);
    DescribeDialogParts(*this);
    Describe(summary_, "Summary", "What the import would do, in sum; nothing has been written yet");
    Describe(table_, "Plan", "One row a file: the file, what the import would do with it, and why");
    Describe(skipSame_, skipSame_->text(),
             "A report whose template, type and dates equal its file's is left alone and counted as "
             "unchanged");
    Describe(keepExisting_, keepExisting_->text(),
             "A report whose name is there already is left as it is and counted as kept");
    Describe(backup_, backup_->text(),
             "Each report that the import replaces is first written into the directory beside");
    Describe(backupDirectory_, "Backup directory", backupDirectory_->toolTip());
    Describe(browse_, "Browse for the backup directory", "Picks the directory in a dialog");
    Describe(buttons_->button(QDialogButtonBox::Ok), "Import", "Imports the files as the page says");
    Describe(buttons_->button(QDialogButtonBox::Cancel), "Cancel", "Closes the page and imports nothing");
    // Changes to the backup fields do not reach the options as they are made, so they must be read
    // here, before the dialog ends and its result is used.
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        ReadChoices();
        accept();
    });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // These two choices can change a file's action, for instance from replacing a report to
    // keeping it, so the table has to be planned anew at each toggle.
    for (QCheckBox* choice : {skipSame_, keepExisting_}) {
        connect(choice, &QCheckBox::toggled, this, [this] {
            ReadChoices();
            (void)Plan();
        });
    }
    connect(backup_, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(backupDirectory_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(browse_, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, "Keep replaced reports in", backupDirectory_->text());
        // A cancelled dialog returns an empty string and leaves the fields alone. Picking a
        // directory also ticks the box, as the button can be used while backups are off.
        if (!chosen.isEmpty()) {
            backupDirectory_->setText(chosen);
            backup_->setChecked(true);
        }
    });
    // The first plan's error is the caller's: there is no page to show without one.
    Show(plan_(options_));
    // Set only after the plan has been shown, and needed before UpdateButtons(), which keeps
    // Import disabled without it.
    planned_ = true;
    UpdateButtons();
}

QPushButton* ImportPreview::ImportButton() const {
    return buttons_->button(QDialogButtonBox::Ok);
}

// Writes just the three options the page offers; the others stay as the caller passed them.
void ImportPreview::ReadChoices() {
    options_.SkipSame = skipSame_->isChecked();
    options_.Replace = !keepExisting_->isChecked();
    // An unticked box yields no directory even if one is typed, so the text survives in the field
    // for ticking again but does not take effect.
    options_.BackupDirectory = backup_->isChecked() ? backupDirectory_->text().trimmed().toStdString() : "";
}

// Unlike the first plan in the constructor, a failure here is shown on the page, which stays open
// so that another choice can be tried.
bool ImportPreview::Plan() {
    try {
        Show(plan_(options_));
        planned_ = true;
    } catch (const std::exception& error) {
        // The old rows go as well, since they describe other options than those now ticked.
        // anyFile_ may still be true from the earlier plan; planned_ is what keeps Import
        // disabled.
        planned_ = false;
        table_->setRowCount(0);
        summary_->setText("The import cannot be planned: " + Q(error.what()));
    }
    UpdateButtons();
    return planned_;
}

void ImportPreview::Show(const host::ImportPlan& plan) {
    QString summary = Q(plan.Summary()) + ". Nothing has been written yet.";
    for (const std::string& problem : plan.problems) {
        summary += "\n" + Q(problem);
    }
    summary_->setText(summary);
    anyFile_ = !plan.files.empty();
    // Sizing to the new plan drops surplus rows when it is shorter; in the rows that remain,
    // setItem() deletes the old cell and takes ownership of the new one.
    table_->setRowCount(static_cast<int>(plan.files.size()));
    const QIcon refused = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const host::PlannedFile& file = plan.files[static_cast<std::size_t>(row)];
        const QString path = Q(file.step.FileName);
        // Only the file's name is shown, with the full path as its tip, which tells apart files of
        // the same name from different directories.
        table_->setItem(row, 0, Cell(QFileInfo(path).fileName(), path));
        QTableWidgetItem* action = Cell(ActionText(file.step.Action));
        if (file.step.Action == TImportAction::Refuse) {
            action->setIcon(refused);
        }
        table_->setItem(row, 1, action);
        table_->setItem(row, 2, Cell(Q(host::PlanDetails(file))));
    }
}

void ImportPreview::UpdateButtons() {
    backupDirectory_->setEnabled(backup_->isChecked());
    // Backups need a directory only when they are ticked: a ticked box with nothing but spaces
    // beside it gives false and disables Import, while an unticked box gives true whatever the
    // field holds.
    const bool backupNamed = !backup_->isChecked() || !backupDirectory_->text().trimmed().isEmpty();
    // All three must hold: the latest plan succeeded, it has at least one file, and a wanted
    // backup has a place to go.
    ImportButton()->setEnabled(planned_ && anyFile_ && backupNamed);
}

}  // namespace vuzazuz::explorer
