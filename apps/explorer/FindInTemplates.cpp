/*
 * Builds the search dialog, runs one search at a time and hands a chosen hit to the callback
 * given. Find() turns the widgets' state into options and a scope, then calls host::Search, which
 * reports back through an observer while the call is still on the stack. The observer handles
 * pending events, so clicks arrive in the middle of a search: running_ tells the handlers that one
 * is under way, and stop_ carries the wish to end it back to the observer. Each row of the tree
 * stores an index into found_, so the two are cleared and filled together.
 */
#include "apps/explorer/FindInTemplates.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "apps/explorer/ExplorerViews.h"
#include "host/Runs.h"
#include "host/Search.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz::explorer {

namespace {

// The hit's row points at its place in the list of hits found.
constexpr int kHitRole = Qt::UserRole;

}  // namespace

// The folder is fixed here for the dialog's life: a selection made later in the window does not
// change the scope. The component is held by reference and must outlive the dialog.
FindInTemplatesDialog::FindInTemplatesDialog(TVuzazuz& component, std::optional<std::int32_t> folder,
                                             std::function<void(std::int32_t, const std::string&, int)> open,
                                             QWidget* parent)
    : QDialog(parent), component_(component), folder_(folder), openHit_(std::move(open)) {
    setWindowTitle("Find in templates");
    resize(760, 480);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    pattern_ = new QLineEdit(this);
    pattern_->setObjectName("findPattern");
    pattern_->setPlaceholderText("text to find in the templates");
    property_ = new QLineEdit(this);
    property_->setObjectName("findProperty");
    property_->setPlaceholderText("every line (or a property: DataField, SQL.Strings, ...)");
    form->addRow("Find", pattern_);
    form->addRow("In property", property_);
    layout->addLayout(form);
    auto* options = new QHBoxLayout;
    ignoreCase_ = new QCheckBox("Ignore case", this);
    regex_ = new QCheckBox("Regular expression", this);
    inFolder_ = new QCheckBox("Only the selected folder and the folders below it", this);
    // Without a selected folder there is nothing to narrow the search to, so the box cannot be
    // ticked; Find() checks the folder again before it uses it.
    inFolder_->setEnabled(folder_.has_value());
    options->addWidget(ignoreCase_);
    options->addWidget(regex_);
    options->addWidget(inFolder_);
    options->addStretch(1);
    find_ = new QPushButton("Find", this);
    find_->setObjectName("find");
    find_->setDefault(true);
    options->addWidget(find_);
    layout->addLayout(options);
    hits_ = new QTreeWidget(this);
    hits_->setObjectName("hits");
    hits_->setHeaderLabels({"Report", "Line", "Found"});
    hits_->setRootIsDecorated(false);
    hits_->setUniformRowHeights(true);
    hits_->setColumnWidth(0, 220);
    hits_->setColumnWidth(1, 50);
    layout->addWidget(hits_, 1);
    status_ = new QLabel(this);
    status_->setObjectName("findStatus");
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    open_ = buttons->addButton("Open at the line", QDialogButtonBox::ActionRole);
    open_->setObjectName("openHit");
    layout->addWidget(buttons);

    DescribeDialogParts(*this);
    Describe(pattern_, "Find", "The text to look for in the templates' text form");
    Describe(
        property_, "In property",
        "Only the values of this property are searched (DataField, SQL.Strings, ...); empty: every line");
    Describe(ignoreCase_, ignoreCase_->text(), "Letter case aside, as in grep -i");
    Describe(regex_, regex_->text(), "The text to find is an extended regular expression, as in grep -E");
    Describe(inFolder_, inFolder_->text(), "Searches the selected folder's tree instead of every folder");
    Describe(find_, "Find", "Starts the search, or stops one that runs");
    Describe(hits_, "Hits",
             "The lines found, one a row: report, line and text; Enter opens the template editor at the "
             "line");
    Describe(status_, "Search status", "How many lines the search found, or how far it has got");
    Describe(open_, open_->text(), "Opens the selected hit's template in the template editor at its line");

    connect(find_, &QPushButton::clicked, this, [this] {
        // One button both starts and stops. A click during a search is delivered from inside
        // Find(), so it may only set the flag: calling Find() there would clear the hits under the
        // search that is still filling them.
        if (running_) {
            stop_ = true;
        } else {
            Find();
        }
    });
    connect(pattern_, &QLineEdit::returnPressed, this, [this] {
        if (!running_) {
            Find();
        }
    });
    connect(open_, &QPushButton::clicked, this, [this] { OpenCurrent(); });
    connect(hits_, &QTreeWidget::itemActivated, this, [this] { OpenCurrent(); });
    connect(hits_, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    // While a search runs, Close only asks it to stop, because Find() is still on the stack and
    // using the dialog's members; the dialog stays open with the hits found so far, and the next
    // press closes it.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        stop_ = true;
        if (!running_) {
            reject();
        }
    });
    UpdateButtons();
}

QString FindInTemplatesDialog::StatusText() const {
    return status_->text();
}

void FindInTemplatesDialog::UpdateButtons() {
    find_->setText(running_ ? "Stop" : "Find");
    // The hits can be selected while they are still coming in, but open only once the search has
    // ended.
    open_->setEnabled(!running_ && hits_->currentItem() != nullptr);
}

void FindInTemplatesDialog::Find() {
    host::SearchOptions options;
    options.pattern = S(pattern_->text());
    options.regex = regex_->isChecked();
    options.ignoreCase = ignoreCase_->isChecked();
    // The property is trimmed and left unset when blank, which searches every line; the pattern is
    // taken as typed, so spaces around it count.
    if (const QString property = property_->text().trimmed(); !property.isEmpty()) {
        options.property = S(property);
    }
    host::ScanScope scope;
    if (inFolder_->isChecked() && folder_) {
        scope.folder = *folder_;
    }
    // Rows hold indexes into found_, so both must be emptied together or a row would point at
    // another search's hit.
    hits_->clear();
    found_.clear();
    // The observer's lambdas capture these locals by reference, which holds because the search
    // runs to its end inside this call.
    std::int64_t unread = 0;
    bool capped = false;
    host::SearchObserver observer;
    observer.hit = [&](const host::ScannedReport& report, const host::SearchHit& hit) {
        // The limit trips on the hit after the last one that fits: exactly 5000 hits are listed
        // without a note, while the 5001st is dropped, sets capped and so ends the search at the
        // next stop check.
        if (static_cast<int>(found_.size()) >= kMostHits) {
            capped = true;
            return;
        }
        // With a property given, the row shows where the value sits, such as
        // "Detail.Name.DataField = CUSTOMER"; otherwise it shows the line itself, without its
        // indentation.
        const QString text =
            Q(options.property ? hit.objectPath + "." + hit.property + " = " + hit.value : hit.text)
                .trimmed();
        auto* row = new QTreeWidgetItem(hits_, {Q(report.Path()), QString::number(hit.line), text});
        // The size before the push is the index the new entry will get: the first row stores 0 and
        // found_[0] is added next. Swapping the two lines would put every row off by one.
        row->setData(0, kHitRole, static_cast<int>(found_.size()));
        found_.push_back({report.id, report.name, hit.line});
    };
    observer.failed = [&](const host::ScannedReport&, const std::string&) { ++unread; };
    // Between reports the dialog stays live, and its button stops the search.
    observer.stopRequested = [&] {
        // Events are handled before the flags are read, so a click on Stop that was waiting takes
        // effect at this very check.
        QCoreApplication::processEvents();
        return stop_ || capped;
    };
    running_ = true;
    // Close sets stop_ even when nothing runs, and a stopped search leaves it set; without this
    // reset the next search would end at its first check.
    stop_ = false;
    UpdateButtons();
    QString status;
    try {
        const host::SearchSummary summary = host::Search(component_, scope, options, observer);
        status = Q(host::Counted(summary.hits, "hit", "hits") + " in " + host::Reports(summary.matched) +
                   " of " + host::Reports(summary.reports) + " searched");
        // Tested before summary.stopped because reaching the limit also ends the search through
        // stopRequested; the user should read that the list is cut, not that they stopped it.
        if (capped) {
            status += QString(" (the first %1 are shown)").arg(kMostHits);
        } else if (summary.stopped) {
            status += " (stopped)";
        }
        if (unread > 0) {
            status += "; " + Q(host::Reports(unread)) + " could not be read";
        }
    } catch (const std::exception& error) {
        // The error ends here so that running_ is reset below and the button reads Find again;
        // hits listed before the failure stay and can be opened.
        status = "Not searched: " + Q(error.what());
    }
    running_ = false;
    status_->setText(status);
    // Selects the first hit unless the user picked one during the search, so that Open is usable
    // at once.
    if (hits_->topLevelItemCount() > 0 && hits_->currentItem() == nullptr) {
        hits_->setCurrentItem(hits_->topLevelItem(0));
    }
    UpdateButtons();
}

void FindInTemplatesDialog::OpenCurrent() {
    const QTreeWidgetItem* row = hits_->currentItem();
    // The disabled button does not cover this: the tree stays live during a search, and activating
    // a row comes here directly.
    if (running_ || row == nullptr) {
        return;
    }
    const Hit& hit = found_.at(static_cast<std::size_t>(row->data(0, kHitRole).toInt()));
    openHit_(hit.item, hit.name, hit.line);
}

}  // namespace vuzazuz::explorer
