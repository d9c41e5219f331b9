// The explorer window's two views, the folder tree and the item list, with what their drags carry:
// the dragged reports' ids or the dragged folder's id, in a type of their own, so that a drop knows
// them whichever view it lands on (files from elsewhere come as URLs, as before); what the window's
// sources share besides: its title, text between the system's UTF-8 and Qt, the error of an
// operation whose text says all there is to say, and what assistive tools say of controls.
//
// Each view is owned by its Qt parent. A row's item id, and a tree node's folder id, are in the
// role kIdRole of the name cell and of the node. Raises nothing. GUI thread only.
#pragma once

#include <QString>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QDialog;
class QMimeData;
class QWidget;

namespace vuzazuz::explorer {

// The window's caption, alone or before the open database's name, and the caption of its boxes.
inline constexpr const char* kTitle = "Vuzazuz explorer";

inline QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& s) {
    return s.toUtf8().toStdString();
}

// A run that failed, or an action that was refused: its outcome says it all, so it is shown as it
// stands.
class RunFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where the views keep ids: the tree its folder ids, the list's name cells their items' ids.
inline constexpr int kIdRole = Qt::UserRole;
// The place of a list row's item among the items shown (kept through sorts).
inline constexpr int kRowRole = Qt::UserRole + 1;

[[nodiscard]] QTreeWidget* MakeFolderTree(QWidget* parent);
[[nodiscard]] QTableWidget* MakeItemList(QWidget* parent);

// The reports a drag from the item list carries, in list order (none for another drag).
[[nodiscard]] std::vector<std::int32_t> DraggedReports(const QMimeData* data);
// The folder a drag from the tree carries.
[[nodiscard]] std::optional<std::int32_t> DraggedFolder(const QMimeData* data);
// Drag data as the views make it (for a drag that the user makes, or a test).
[[nodiscard]] QMimeData* ReportsDrag(const std::vector<std::int32_t>& ids);
[[nodiscard]] QMimeData* FolderDrag(std::int32_t id);

// What assistive tools say of a control: its name and what it is for.
void Describe(QWidget* control, const QString& name, const QString& description);
// The parts every dialog has, described: the label of each form row (it names the field beside it,
// which takes the label's text for its name where it has none), the buttons of its button boxes by
// their role, and the column headers of its lists. Called once the dialog is built; a Describe after
// it says more of a part.
void DescribeDialogParts(QDialog& dialog);

}  // namespace vuzazuz::explorer
