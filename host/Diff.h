// Diff: which reports two sides hold differently, each side an exchange file, a directory of them or
// a folder of an explorer database.
//
// A side lists its reports by key: the base name of the report's exchange file, its folder path and
// name joined as export writes them (with the name as import would store it), so that a report of a
// database and its file share one. Whether two versions of a report are the same is the one
// comparison ChangedFields: the type, the modified and the deleted date (to the millisecond, as
// engines that keep times to the millisecond give them back) and the template's text form with its
// lines each ended by CR LF, as an exchange file carries it. A text that differs from a database's
// binary form only in how it is written (layout, the form of a number) is the same when it converts
// to that binary form: importing it would store the same bytes.
//
// Compare reads one side whole, one report after another (a database's rows as the engine sends
// them, the folder table in one statement), and looks each report up on the other side by key; of what is
// left over on the two sides, two reports of one type and one template are one report under another name
// (renamed). Templates are held one at a time and only the keys and fields are kept, so memory stays flat
// with the number of reports.
//
// Ownership: the sides refer to the component they read through (the caller's; for a database folder
// with its query assigned), which must outlive them. Errors: a file that cannot be read, or is no
// exchange file, raises the data file's error with the file's name (rtl::EReadError); two reports of
// one side that share a key raise rtl::EInvalidOperation naming both; a folder that is not there
// rtl::EInvalidOperation; the database's errors come through as ado::EDatabaseError. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzazuz {
class TVuzazuz;
struct TDecodedName;
}  // namespace vuzazuz

namespace vuzazuz::host {

// One report as one side holds it, without its template.
struct ReportVersion {
    std::string key;            // the base name of its exchange file
    std::string path;           // the exchange file it is read from (files), else empty
    std::int32_t itemId = 0;    // the row's id (database), or the one the file carries
    std::int32_t folderId = 0;  // the row's folder (database), or the one the file carries
    std::string name;           // as stored, or as import would store the file's
    std::int32_t type = 0;      // known once read (files)
    double modified = 0;
    double deleted = 0;
};

// One report with what makes it the same as another.
struct ReportContent {
    ReportVersion version;
    std::string text;    // the template's text form, each line ended by CR LF
    std::string binary;  // the template's binary form where the side stores that one, else empty
};

// What the comparison looks at, in the order differences are told.
enum class ReportField { Type, Modified, Deleted, Template };
// "ItemType", "Modified", "Deleted", "Template": the names exchange files and `show` give them.
[[nodiscard]] const char* FieldName(ReportField field);

// The fields in which b differs from a: none when they are the same report. The one comparison of a
// file with a row (a directory in step with a database leaves the same alone).
[[nodiscard]] std::vector<ReportField> ChangedFields(const ReportContent& a, const ReportContent& b);

// Where a database folder's reports lie by the names of their files: in the recycle bin, or under the
// folder path given (outermost folder first; none: the root), and with tree under any folder below.
struct FolderScope {
    bool recycleBin = false;
    std::vector<std::string> path;
    bool tree = false;
    [[nodiscard]] bool Holds(const TDecodedName& name) const;
};

class ReportSide {
  public:
    ReportSide() = default;
    ReportSide(const ReportSide&) = delete;
    ReportSide& operator=(const ReportSide&) = delete;
    virtual ~ReportSide() = default;

    // How messages name the side ("exported", "reports.db folder 3") and one of its reports.
    [[nodiscard]] virtual std::string Name() const = 0;
    [[nodiscard]] virtual std::string Name(const ReportVersion& report) const = 0;
    // Every report, as far as it is known without reading templates: for files, the key, path and
    // name only.
    [[nodiscard]] virtual std::vector<ReportVersion> List() = 0;
    // Every report with its content, one after another.
    virtual void Read(const std::function<void(ReportContent)>& each) = 0;
    // One report that List or Read gave, with its content.
    [[nodiscard]] virtual ReportContent Load(const ReportVersion& report) = 0;
    // Whether Read costs much less than a Load of each report (a database's rows come in bulk):
    // Compare reads such a side and loads reports of the other.
    [[nodiscard]] virtual bool ReadsInBulk() const { return false; }
    // A side that is one exchange file: two of them are compared as one report (changed or the same),
    // whatever their names.
    [[nodiscard]] virtual bool IsOneFile() const { return false; }
};

// An exchange file, or the exchange files (*.vav, letter case aside) of a directory; with a scope,
// the directory's files that the scope holds by their names, the others left out.
class ExchangeFiles : public ReportSide {
  public:
    ExchangeFiles(TVuzazuz& component, std::string path, std::optional<FolderScope> scope = std::nullopt);

    [[nodiscard]] std::string Name() const override { return path_; }
    [[nodiscard]] std::string Name(const ReportVersion& report) const override { return report.path; }
    [[nodiscard]] std::vector<ReportVersion> List() override;
    void Read(const std::function<void(ReportContent)>& each) override;
    [[nodiscard]] ReportContent Load(const ReportVersion& report) override;
    [[nodiscard]] bool IsOneFile() const override { return !directory_; }
    // How many files of the directory the last List left out, being outside the scope.
    [[nodiscard]] std::int64_t LeftOut() const { return leftOut_; }

  private:
    TVuzazuz& component_;
    std::string path_;
    bool directory_ = false;
    std::optional<FolderScope> scope_;
    std::int64_t leftOut_ = 0;
};

// The reports of one folder of the database the component's query is on (0: the root; a negative
// id: the recycle bin's items of that id), with tree those of every folder below it too, read as of
// one moment.
class DatabaseFolder : public ReportSide {
  public:
    // database: how messages name the database (its URL without the password). Raises when a folder
    // id of 1 or more has no folder.
    DatabaseFolder(TVuzazuz& component, std::int32_t folderId, bool tree, std::string database);

    [[nodiscard]] std::string Name() const override;
    [[nodiscard]] std::string Name(const ReportVersion& report) const override;
    [[nodiscard]] std::vector<ReportVersion> List() override;
    void Read(const std::function<void(ReportContent)>& each) override;
    [[nodiscard]] ReportContent Load(const ReportVersion& report) override;
    [[nodiscard]] bool ReadsInBulk() const override { return true; }
    // Where its reports' files lie by their names.
    [[nodiscard]] const FolderScope& Scope() const { return scope_; }
    [[nodiscard]] const TVuzazuz& Component() const { return component_; }
    // Read hands each row on as the engine sends it, and what takes it must run no statement on
    // the component's query; with whole, a folder's rows are all read first (for a reader that
    // uses the same component, as a second folder of one database does). Compare sets it so.
    void ReadFoldersWhole(bool whole) { whole_ = whole; }

  private:
    // Each folder's rows (the folders in the order an export takes them), with their templates
    // where withTemplates.
    void ReadRows(bool withTemplates, const std::function<void(ReportContent)>& each);

    TVuzazuz& component_;
    std::int32_t folderId_;
    bool tree_;
    std::string database_;
    FolderScope scope_;
    bool whole_ = false;
};

// One report that the two sides hold differently.
struct ReportChange {
    enum class Kind { Added, Removed, Changed, Renamed };
    Kind kind = Kind::Changed;
    std::optional<ReportVersion> a;   // as the first side holds it (none when added)
    std::optional<ReportVersion> b;   // as the second side holds it (none when removed)
    std::vector<ReportField> fields;  // changed, renamed: where b differs from a
    // b's key where there is b, else a's.
    [[nodiscard]] const std::string& Key() const;
};

struct Comparison {
    std::vector<ReportChange> changes;  // by key
    std::int64_t same = 0;              // reports that the two hold alike
    [[nodiscard]] bool Same() const { return changes.empty(); }
};

// What b holds differently from a: added (in b only), removed (in a only), changed, renamed.
[[nodiscard]] Comparison Compare(ReportSide& a, ReportSide& b);

// The change as `git status --short` says it of a file: "M  KEY.vav", "A  KEY.vav", "D  KEY.vav",
// "R  OLD.vav -> NEW.vav" and, renamed and changed, "RM OLD.vav -> NEW.vav".
[[nodiscard]] std::string StatusLine(const ReportChange& change);

}  // namespace vuzazuz::host
