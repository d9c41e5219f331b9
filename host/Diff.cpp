#include "host/Diff.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "component/Vuzazuz.h"
#include "database/TemplateForms.h"
#include "datafile/DataFile.h"
#include "host/Runs.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"
#include "transfer/FileNames.h"
#include "transfer/ItemColumns.h"

namespace vuzazuz::host {

namespace {

// Dates this close are one date: engines that keep times to the millisecond, and the 15 significant
// digits in which imports store dates, give a date back this much off at most.
constexpr double kSameDate = 1.0 / (24.0 * 60 * 60 * 1000);

bool SameDate(double a, double b) {
    return a == b || std::fabs(a - b) < kSameDate || (std::isnan(a) && std::isnan(b));
}

// Whether importing the text would store the binary form given: the text then differs only in how
// it is written.
bool StoresAs(const std::string& text, const std::string& binary) {
    try {
        rtl::TMemoryStream stream;
        stream.WriteString(text);
        return TextToBinary(stream)->View() == binary;
    } catch (const rtl::Exception&) {
        return false;  // no template: it cannot be the one stored
    }
}

bool SameTemplate(const ReportContent& a, const ReportContent& b) {
    if (a.text == b.text) {
        return true;
    }
    if (!a.binary.empty() && !b.binary.empty()) {
        return a.binary == b.binary;
    }
    if (!a.binary.empty()) {
        return StoresAs(b.text, a.binary);
    }
    return !b.binary.empty() && StoresAs(a.text, b.binary);
}

TNameDelimiters Delimiters(const TVuzazuz& c) {
    return {c.FolderDelimiter, c.RecycleBinDelimiter};
}

[[noreturn]] void SharedKey(const ReportSide& side, const ReportVersion& first, const ReportVersion& second) {
    throw rtl::EInvalidOperation("two reports of " + side.Name() + " have one exchange file name, \"" +
                                 first.key + ".vav\": " + side.Name(first) + " and " + side.Name(second));
}

// The stored template's forms: its text form (the binary form converted), lines ended by CR LF, and
// the binary form where that is what is stored. What is neither is taken as text, as it stands.
void TakeForms(ReportContent& row, std::string stored) {
    if (stored.starts_with(std::string_view(kBinarySignature, sizeof kBinarySignature))) {
        try {
            rtl::TStringStream binary(stored);
            row.text = TemplateText(binary);  // written with each line ended by CR LF
            row.binary = std::move(stored);
            return;
        } catch (const rtl::Exception&) {
            // A damaged binary form: compared as the bytes it is.
        }
    }
    row.text = rtl::CrLfLines(std::move(stored));
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

const char* FieldName(ReportField field) {
    switch (field) {
        case ReportField::Type:
            return "ItemType";
        case ReportField::Modified:
            return "Modified";
        case ReportField::Deleted:
            return "Deleted";
        case ReportField::Template:
            break;
    }
    return "Template";
}

std::vector<ReportField> ChangedFields(const ReportContent& a, const ReportContent& b) {
    std::vector<ReportField> changed;
    if (a.version.type != b.version.type) {
        changed.push_back(ReportField::Type);
    }
    if (!SameDate(a.version.modified, b.version.modified)) {
        changed.push_back(ReportField::Modified);
    }
    if (!SameDate(a.version.deleted, b.version.deleted)) {
        changed.push_back(ReportField::Deleted);
    }
    if (!SameTemplate(a, b)) {
        changed.push_back(ReportField::Template);
    }
    return changed;
}

bool FolderScope::Holds(const TDecodedName& name) const {
    if (recycleBin || name.recycleBin) {
        return recycleBin && name.recycleBin;
    }
    if (tree) {
        return name.folders.size() >= path.size() &&
               std::equal(path.begin(), path.end(), name.folders.begin());
    }
    return name.folders == path;
}

// ---- exchange files ----

ExchangeFiles::ExchangeFiles(TVuzazuz& component, std::string path, std::optional<FolderScope> scope)
    : component_(component), path_(std::move(path)), scope_(std::move(scope)) {
    directory_ = rtl::DirectoryExists(path_);
    if (!directory_) {
        if (const std::string problem = rtl::FileProblem(path_); !problem.empty()) {
            throw rtl::EFOpenError("Cannot open \"" + path_ + "\": " + problem);
        }
    }
}

std::vector<ReportVersion> ExchangeFiles::List() {
    const TNameDelimiters delimiters = Delimiters(component_);
    // The report an import of the file would make: the place its name says, and the name cut as
    // import cuts it.
    const auto version = [&](std::string path, TDecodedName& decoded) {
        ReportVersion v;
        const std::string base = ExchangeBaseName(path);
        decoded = DecodeBaseName(base, delimiters);
        v.name = rtl::LeftChars(decoded.reportName, kItemNameLength);
        v.key = decoded.Resolves() ? EncodeBaseName(decoded.folders, v.name, decoded.recycleBin, delimiters)
                                   : base;
        v.path = std::move(path);
        return v;
    };
    leftOut_ = 0;
    TDecodedName decoded;
    if (!directory_) {
        return {version(path_, decoded)};
    }
    std::vector<ReportVersion> versions;
    for (const std::string& name : rtl::SearchDirectory(rtl::ExpandFileName(path_), ".vav").files) {
        ReportVersion v = version(rtl::IncludeTrailingPathDelimiter(path_) + name, decoded);
        if (scope_ && !scope_->Holds(decoded)) {
            ++leftOut_;
            continue;
        }
        versions.push_back(std::move(v));
    }
    return versions;
}

void ExchangeFiles::Read(const std::function<void(ReportContent)>& each) {
    for (const ReportVersion& v : List()) {
        each(Load(v));
    }
}

ReportContent ExchangeFiles::Load(const ReportVersion& report) {
    ReportContent content;
    content.version = report;
    TZavaItemInfo info;
    try {
        // Read whole at once: the record's values are looked up one by one.
        auto bytes = std::make_unique<rtl::TMemoryStream>();
        bytes->LoadFromFile(report.path);
        TDataFile file(report.path, std::move(bytes));
        // As an import reads it: a file without one of the sections gives the values' defaults.
        (void)component_.ReadSmallExchangeData(&file, &info);
        (void)component_.ReadBigExchangeData(&file, &info);
    } catch (const rtl::Exception& error) {
        throw rtl::EReadError(FileError(report.path, error.Message()));
    }
    ReportVersion& v = content.version;
    v.itemId = info.ItemId;
    v.folderId = info.FolderId;
    v.type = info.ItemType;
    v.modified = info.Modified;
    v.deleted = info.Deleted;
    content.text = std::move(info.Template);
    return content;
}

// ---- database folder ----

DatabaseFolder::DatabaseFolder(TVuzazuz& component, std::int32_t folderId, bool tree, std::string database)
    : component_(component),
      folderId_(folderId),
      tree_(tree && folderId >= 0),
      database_(std::move(database)) {
    if (folderId_ >= 1) {
        const bool found = component_.RunSQLSelectFolder(folderId_);
        component_.GetAdoQuery()->Close();
        if (!found) {
            throw rtl::EInvalidOperation("there is no folder with id " + std::to_string(folderId_) + " in " +
                                         database_);
        }
        scope_.path = component_.FolderPath(folderId_);
    }
    scope_.recycleBin = folderId_ < 0;
    scope_.tree = tree_;
}

std::string DatabaseFolder::Name() const {
    const std::string folder = folderId_ == 0 ? "the root folder" : "folder " + std::to_string(folderId_);
    return database_ + " " + (folderId_ < 0 ? "recycle bin (" + folder + ")" : folder) +
           (tree_ ? " and below" : "");
}

std::string DatabaseFolder::Name(const ReportVersion& report) const {
    return database_ + ": " + report.key + ".vav (report " + std::to_string(report.itemId) + ")";
}

namespace {

// The folder table read in one statement, for the walk of a tree and its folders' paths in
// memory: they come out as the component's GetChildFolders and FolderPath give them, a statement
// per folder and level.
class FolderTree {
  public:
    explicit FolderTree(TVuzazuz& c) {
        ado::TADOQuery& q = *c.GetAdoQuery();
        if (c.RunSQLSelectAllFolders()) {
            for (; !q.Eof(); q.Next()) {
                const std::int32_t id = IntegerColumn(q, c.FolderIdColumn);
                const ado::TField& name = q.FieldByName(c.FolderNameColumn);
                const ado::TField& parent = q.FieldByName(c.FolderParentIdColumn);
                Row row{name.IsNull() ? std::string() : name.AsString(), 0};
                if (!parent.IsNull()) {
                    row.parent = IntegerColumn(parent, c.FolderParentIdColumn);
                    children_[row.parent].push_back(id);  // in the order of their ids
                }
                rows_.emplace(id, std::move(row));
            }
        }
        q.Close();
    }

    // The folders below folderId, depth first, lowest id first.
    [[nodiscard]] std::vector<std::int32_t> Below(std::int32_t folderId) const {
        std::vector<std::int32_t> below;
        std::set<std::int32_t> seen{folderId};
        Collect(folderId, seen, below);
        return below;
    }

    // The names of the folders from the outermost one down to folderId's own: the climb stops at
    // an id of 0 or less or at an id that no folder has.
    [[nodiscard]] std::vector<std::string> Path(std::int32_t folderId) const {
        std::vector<std::string> path;
        std::set<std::int32_t> visited;
        for (std::int32_t id = folderId; id >= 1;) {
            const auto row = rows_.find(id);
            if (row == rows_.end()) {
                break;
            }
            if (!visited.insert(id).second) {
                Loop(id);
            }
            path.push_back(row->second.name);
            id = row->second.parent;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

  private:
    struct Row {
        std::string name;
        std::int32_t parent = 0;
    };

    [[noreturn]] static void Loop(std::int32_t folderId) {
        throw rtl::EInvalidOperation("The folder table's parent links form a loop at folder " +
                                     std::to_string(folderId));
    }
    void Collect(std::int32_t folderId, std::set<std::int32_t>& seen,
                 std::vector<std::int32_t>& below) const {
        const auto children = children_.find(folderId);
        if (children == children_.end()) {
            return;
        }
        for (const std::int32_t child : children->second) {
            if (!seen.insert(child).second) {
                Loop(child);
            }
            below.push_back(child);
            Collect(child, seen, below);
        }
    }

    std::map<std::int32_t, Row> rows_;
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
};

}  // namespace

namespace {

// The current row's report; its template as stored, where asked for.
ReportContent RowOf(TVuzazuz& c, ado::TADOQuery& q, bool withTemplate, std::string& stored) {
    ReportContent row;
    ReportVersion& v = row.version;
    v.name = q.FieldByName(c.ItemNameColumn).AsString();
    try {
        v.itemId = IntegerColumn(q, c.ItemIdColumn);
        v.folderId = IntegerColumn(q, c.ItemFolderIdColumn);
        v.type = IntegerColumn(q, c.ItemTypeColumn);
        v.modified = DateColumn(q, c.ItemModifiedColumn);
        v.deleted = DateColumn(q, c.ItemDeletedColumn);
    } catch (const rtl::EConvertError& error) {
        throw rtl::EConvertError("report " + std::to_string(v.itemId) + " " + Quoted(v.name) + ": " +
                                 error.Message());
    }
    if (withTemplate) {
        const ado::TField& field = q.FieldByName(c.ItemTemplateColumn);
        stored = field.IsNull() ? std::string() : field.AsString();
    }
    return row;
}

}  // namespace

void DatabaseFolder::ReadRows(bool withTemplates, const std::function<void(ReportContent)>& each) {
    TVuzazuz& c = component_;
    ado::TADOQuery& q = *c.GetAdoQuery();
    // The folders and their reports as of one moment.
    ado::TOwnTransaction snapshot(q.Connection(), ado::TTransactionKind::tkLongRead);
    const TNameDelimiters delimiters = Delimiters(c);
    const FolderTree tree(c);
    std::vector<std::int32_t> folders{folderId_};
    if (tree_) {
        const std::vector<std::int32_t> below = tree.Below(folderId_);
        folders.insert(folders.end(), below.begin(), below.end());
    }
    for (const std::int32_t folder : folders) {
        const std::vector<std::string> path = folder >= 1 ? tree.Path(folder) : std::vector<std::string>{};
        // Each row is handed on as it comes, while the engine sends the next ones, unless whoever
        // takes them uses this query too.
        std::vector<ReportContent> held;
        if (c.RunSQLSelectReports(folder)) {
            for (; !q.Eof(); q.Next()) {
                std::string stored;
                ReportContent row = RowOf(c, q, withTemplates, stored);
                row.version.key = EncodeBaseName(path, row.version.name, folder < 0, delimiters);
                if (withTemplates) {
                    TakeForms(row, std::move(stored));
                }
                if (whole_) {
                    held.push_back(std::move(row));
                } else {
                    each(std::move(row));
                }
            }
        }
        q.Close();
        for (ReportContent& row : held) {
            each(std::move(row));
        }
    }
    snapshot.Commit();
}

std::vector<ReportVersion> DatabaseFolder::List() {
    std::vector<ReportVersion> versions;
    ReadRows(false, [&versions](ReportContent row) { versions.push_back(std::move(row.version)); });
    return versions;
}

void DatabaseFolder::Read(const std::function<void(ReportContent)>& each) {
    ReadRows(true, each);
}

ReportContent DatabaseFolder::Load(const ReportVersion& report) {
    TVuzazuz& c = component_;
    ado::TADOQuery& q = *c.GetAdoQuery();
    if (!c.RunSQLSelectReport(report.itemId)) {
        q.Close();
        throw rtl::EInvalidOperation(Name(report) + " is no longer there");
    }
    std::string stored;
    ReportContent row = RowOf(c, q, true, stored);
    q.Close();
    row.version.key = report.key;
    TakeForms(row, std::move(stored));
    return row;
}

// ---- comparison ----

const std::string& ReportChange::Key() const {
    return b ? b->key : a->key;
}

namespace {

using Kind = ReportChange::Kind;

std::size_t TextHash(const std::string& text) {
    return std::hash<std::string>{}(text);
}

// Compares the reports of one side that it reads whole with those of another that it looks up.
class Comparer {
  public:
    Comparer(ReportSide& a, ReportSide& b) : readA_(a.ReadsInBulk() && !b.ReadsInBulk()), a_(a), b_(b) {}

    Comparison Run() {
        if (a_.IsOneFile() && b_.IsOneFile()) {
            return OneFileEach();
        }
        ReportSide& read = readA_ ? a_ : b_;
        ReportSide& looked = readA_ ? b_ : a_;
        auto* readFolder = dynamic_cast<DatabaseFolder*>(&read);
        const auto* lookedFolder = dynamic_cast<const DatabaseFolder*>(&looked);
        if (readFolder != nullptr) {
            readFolder->ReadFoldersWhole(lookedFolder != nullptr &&
                                         &lookedFolder->Component() == &readFolder->Component());
        }
        listed_ = looked.List();
        std::unordered_map<std::string, std::size_t> byKey;
        for (std::size_t i = 0; i < listed_.size(); ++i) {
            if (const auto [at, added] = byKey.emplace(listed_[i].key, i); !added) {
                SharedKey(looked, listed_[at->second], listed_[i]);
            }
        }
        std::vector<bool> paired(listed_.size(), false);
        std::unordered_map<std::string, ReportVersion> seen;
        read.Read([&](ReportContent r) {
            if (const auto [at, added] = seen.emplace(r.version.key, r.version); !added) {
                SharedKey(read, at->second, r.version);
            }
            const auto at = byKey.find(r.version.key);
            if (at == byKey.end()) {
                unread_.push_back({std::move(r.version), TextHash(r.text)});
                return;
            }
            paired[at->second] = true;
            Add(Kind::Changed, std::move(r), looked.Load(listed_[at->second]));
        });
        for (std::size_t i = 0; i < listed_.size(); ++i) {
            if (!paired[i]) {
                unlisted_.push_back(listed_[i]);
            }
        }
        FindRenames(read, looked);
        for (Leftover& r : unread_) {
            if (!r.renamed) {
                AddOnOneSide(readA_, std::move(r.version));
            }
        }
        for (std::size_t j = 0; j < unlisted_.size(); ++j) {
            if (!unlistedTaken_.empty() && unlistedTaken_[j]) {
                continue;
            }
            AddOnOneSide(!readA_, std::move(unlisted_[j]));
        }
        std::sort(result_.changes.begin(), result_.changes.end(),
                  [](const ReportChange& x, const ReportChange& y) { return x.Key() < y.Key(); });
        return std::move(result_);
    }

  private:
    // A report of the side read that the other side has no report of its key.
    struct Leftover {
        ReportVersion version;
        std::size_t hash = 0;
        bool renamed = false;
    };

    Comparison OneFileEach() {
        ReportContent a = a_.Load(a_.List().front());
        ReportContent b = b_.Load(b_.List().front());
        AddPair(Kind::Changed, std::move(a), std::move(b));
        return std::move(result_);
    }

    // r of the side read, l of the side looked in.
    void Add(Kind kind, ReportContent r, ReportContent l) {
        if (readA_) {
            AddPair(kind, std::move(r), std::move(l));
        } else {
            AddPair(kind, std::move(l), std::move(r));
        }
    }
    void AddPair(Kind kind, ReportContent a, ReportContent b) {
        std::vector<ReportField> fields = ChangedFields(a, b);
        if (kind == Kind::Changed && fields.empty()) {
            ++result_.same;
            return;
        }
        result_.changes.push_back({kind, std::move(a.version), std::move(b.version), std::move(fields)});
    }
    // A report that only side a (onA) or only side b holds.
    void AddOnOneSide(bool onA, ReportVersion version) {
        ReportChange change;
        change.kind = onA ? Kind::Removed : Kind::Added;
        (onA ? change.a : change.b) = std::move(version);
        result_.changes.push_back(std::move(change));
    }

    // Pairs reports left over on the two sides that have one type and one template: the same report
    // under another key. Of several, the one of the same item id goes first.
    void FindRenames(ReportSide& read, ReportSide& looked) {
        if (unread_.empty() || unlisted_.empty()) {
            return;
        }
        std::unordered_multimap<std::size_t, std::size_t> byHash;
        for (std::size_t j = 0; j < unlisted_.size(); ++j) {
            ReportContent l = looked.Load(unlisted_[j]);
            unlisted_[j] = l.version;  // with the fields the listing did not know
            byHash.emplace(TextHash(l.text), j);
        }
        unlistedTaken_.assign(unlisted_.size(), false);
        for (Leftover& r : unread_) {
            std::vector<std::size_t> candidates;
            const auto [from, to] = byHash.equal_range(r.hash);
            for (auto it = from; it != to; ++it) {
                if (!unlistedTaken_[it->second] && unlisted_[it->second].type == r.version.type) {
                    candidates.push_back(it->second);
                }
            }
            std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t x, std::size_t y) {
                return (unlisted_[x].itemId == r.version.itemId) > (unlisted_[y].itemId == r.version.itemId);
            });
            if (candidates.empty()) {
                continue;
            }
            ReportContent rc = read.Load(r.version);
            for (const std::size_t j : candidates) {
                ReportContent lc = looked.Load(unlisted_[j]);
                if (rc.text != lc.text) {
                    continue;
                }
                unlistedTaken_[j] = true;
                r.renamed = true;
                Add(Kind::Renamed, std::move(rc), std::move(lc));
                break;
            }
        }
    }

    bool readA_;
    ReportSide& a_;
    ReportSide& b_;
    std::vector<ReportVersion> listed_;
    std::vector<Leftover> unread_;
    std::vector<ReportVersion> unlisted_;
    std::vector<bool> unlistedTaken_;
    Comparison result_;
};

}  // namespace

Comparison Compare(ReportSide& a, ReportSide& b) {
    return Comparer(a, b).Run();
}

std::string StatusLine(const ReportChange& change) {
    switch (change.kind) {
        case Kind::Added:
            return "A  " + change.b->key + ".vav";
        case Kind::Removed:
            return "D  " + change.a->key + ".vav";
        case Kind::Changed:
            return "M  " + change.b->key + ".vav";
        case Kind::Renamed:
            break;
    }
    return (change.fields.empty() ? "R  " : "RM ") + change.a->key + ".vav -> " + change.b->key + ".vav";
}

}  // namespace vuzazuz::host
