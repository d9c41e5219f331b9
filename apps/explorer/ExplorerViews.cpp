/*
 * Makes the two widgets that start drags and turns lists of ids into drag data and back. Each
 * private widget overrides mimeData and mimeTypes, so Qt's own start of a drag ends in ReportsDrag
 * or FolderDrag, and the target of the drop reads the ids again with DraggedReports or
 * DraggedFolder. Both directions meet in WithIds and Ids, which have to agree on the text form.
 * The rest gives controls, and the usual parts of a dialog, their accessible names and
 * descriptions.
 */
#include "apps/explorer/ExplorerViews.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QStringList>

namespace vuzazuz::explorer {

namespace {

// The types the views' drags carry: ids as decimal text, separated by commas.
constexpr const char* kReportsType = "application/x-vuzazuz-reports";
constexpr const char* kFolderType = "application/x-vuzazuz-folder";

// Lenient by piece: null data or another type gives an empty list, and a piece that is no 32-bit
// number is dropped while the others stay, so "4,x,,9" gives 4 and 9. Order and duplicates are
// kept.
std::vector<std::int32_t> Ids(const QMimeData* data, const char* type) {
    std::vector<std::int32_t> ids;
    if (data == nullptr || !data->hasFormat(type)) {
        return ids;
    }
    for (const QString& text : QString::fromLatin1(data->data(type)).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = text.toInt(&ok);
        if (ok) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The result has no parent, so it belongs to whoever receives it; Qt takes over what mimeData
// returns. The ids 3 and 8 become the bytes "3,8".
QMimeData* WithIds(const std::vector<std::int32_t>& ids, const char* type) {
    QStringList texts;
    for (const std::int32_t id : ids) {
        texts.append(QString::number(id));
    }
    auto* data = new QMimeData;
    data->setData(type, texts.join(',').toLatin1());
    return data;
}

class FolderTree : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;

  protected:
    [[nodiscard]] QMimeData* mimeData(const QList<QTreeWidgetItem*>& nodes) const override {
        // The root and the recycle bin do not move.
        if (nodes.size() != 1 || nodes.front()->data(0, kIdRole).toInt() <= 0) {
            // Qt starts no drag when mimeData returns null.
            return nullptr;
        }
        return FolderDrag(nodes.front()->data(0, kIdRole).toInt());
    }
    [[nodiscard]] QStringList mimeTypes() const override { return {kFolderType}; }
};

class ItemList : public QTableWidget {
  public:
    using QTableWidget::QTableWidget;

  protected:
    [[nodiscard]] QMimeData* mimeData(const QList<QTableWidgetItem*>& cells) const override {
        std::vector<std::int32_t> ids;
        for (const QTableWidgetItem* cell : cells) {
            // With whole rows selected Qt hands over a cell per column, so two rows of five
            // columns arrive as ten cells; counting column 0 alone gives two ids.
            if (cell->column() == 0) {
                ids.push_back(cell->data(kIdRole).toInt());
            }
        }
        return ids.empty() ? nullptr : ReportsDrag(ids);
    }
    [[nodiscard]] QStringList mimeTypes() const override { return {kReportsType}; }
};

}  // namespace

QTreeWidget* MakeFolderTree(QWidget* parent) {
    auto* tree = new FolderTree(parent);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    // After a move Qt's view removes the dragged rows itself; a copy leaves them in place.
    tree->setDefaultDropAction(Qt::CopyAction);
    return tree;
}

QTableWidget* MakeItemList(QWidget* parent) {
    auto* list = new ItemList(parent);
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setDefaultDropAction(Qt::CopyAction);
    return list;
}

std::vector<std::int32_t> DraggedReports(const QMimeData* data) {
    return Ids(data, kReportsType);
}

std::optional<std::int32_t> DraggedFolder(const QMimeData* data) {
    const std::vector<std::int32_t> ids = Ids(data, kFolderType);
    // Text with no id or with several is refused as a whole, since a tree drag holds one folder.
    return ids.size() == 1 ? std::optional<std::int32_t>(ids.front()) : std::nullopt;
}

QMimeData* ReportsDrag(const std::vector<std::int32_t>& ids) {
    return WithIds(ids, kReportsType);
}

QMimeData* FolderDrag(std::int32_t id) {
    return WithIds({id}, kFolderType);
}

void Describe(QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

// Names and button descriptions set earlier stay as they are, but a form label's description is
// overwritten.
void DescribeDialogParts(QDialog& dialog) {
    for (QFormLayout* form : dialog.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* text = label != nullptr ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            if (text == nullptr) {
                continue;
            }
            text->setAccessibleDescription("Names the field beside it");
            if (field != nullptr && field->widget() != nullptr &&
                field->widget()->accessibleName().isEmpty()) {
                // The mnemonic mark is dropped, so a label "&Host" names its field "Host".
                field->widget()->setAccessibleName(text->text().remove('&'));
            }
        }
    }
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (!button->accessibleDescription().isEmpty()) {
                continue;
            }
            switch (box->buttonRole(button)) {
                case QDialogButtonBox::AcceptRole:
                    button->setAccessibleDescription("Takes what the dialog holds and closes it");
                    break;
                case QDialogButtonBox::RejectRole:
                    button->setAccessibleDescription(box->standardButton(button) == QDialogButtonBox::Close
                                                         ? "Closes the dialog"
                                                         : "Closes the dialog and changes nothing");
                    break;
                default:
                    break;
            }
        }
    }
    for (QHeaderView* header : dialog.findChildren<QHeaderView*>()) {
        if (header->accessibleName().isEmpty()) {
            Describe(header, "Columns", "The columns of the list; a drag of a column's edge widens it");
        }
    }
}

}  // namespace vuzazuz::explorer
