// FindInTemplatesDialog: the explorer's "Find in templates": a pattern (a fixed string or a regular
// expression, letter case aside or not), optionally a property whose values alone are matched, the
// whole database or the selected folder with the folders below it; the hits are listed as they are
// found (report path, line, and the line or the object path with the value) and one of them opens
// the template editor at its line (Open, Enter or a double click).
//
// The search is the host's (host::Search); while it runs the dialog handles its events between
// reports, and its Find button stops it. A search that fails (the database) or a pattern that does
// not compile is said in the dialog's status line; templates that could not be read are counted
// there. The dialog refers to the component it searches (the window's, which outlives it) and
// calls open for a hit; it owns its widgets. GUI thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::explorer {

class FindInTemplatesDialog : public QDialog {
  public:
    // How many hits the list holds at most: a search that finds more stops there and says so.
    static constexpr int kMostHits = 5000;

    // open(item id, report name, line) shows the hit; folder is the one the window has selected.
    FindInTemplatesDialog(TVuzazuz& component, std::optional<std::int32_t> folder,
                          std::function<void(std::int32_t, const std::string&, int)> open, QWidget* parent);

    [[nodiscard]] QLineEdit* Pattern() const { return pattern_; }
    [[nodiscard]] QLineEdit* Property() const { return property_; }
    [[nodiscard]] QCheckBox* IgnoreCase() const { return ignoreCase_; }
    [[nodiscard]] QCheckBox* Regex() const { return regex_; }
    [[nodiscard]] QCheckBox* InFolder() const { return inFolder_; }
    [[nodiscard]] QPushButton* FindButton() const { return find_; }
    [[nodiscard]] QPushButton* OpenButton() const { return open_; }
    [[nodiscard]] QTreeWidget* Hits() const { return hits_; }
    [[nodiscard]] QString StatusText() const;

    // Runs the search as Find does (Find stops one that runs).
    void Find();

  private:
    struct Hit {
        std::int32_t item = 0;
        std::string name;
        int line = 0;
    };
    void OpenCurrent();
    void UpdateButtons();

    TVuzazuz& component_;
    std::optional<std::int32_t> folder_;
    std::function<void(std::int32_t, const std::string&, int)> openHit_;
    std::vector<Hit> found_;
    bool running_ = false;
    bool stop_ = false;
    QLineEdit* pattern_ = nullptr;
    QLineEdit* property_ = nullptr;
    QCheckBox* ignoreCase_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QCheckBox* inFolder_ = nullptr;
    QPushButton* find_ = nullptr;
    QPushButton* open_ = nullptr;
    QTreeWidget* hits_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace vuzazuz::explorer
