/*
 * Lists the reports of a scope from the explorer tables and hands each one, with its template, to
 * a visitor. The folder table is read first into a tree, which then serves to filter by folder, to
 * sort the listing and to spell out paths. The listing holds ids, folders and names only;
 * templates follow in batches, and each is moved out to the visitor, so they don't pile up in
 * memory. All the reads share one query object, so each closes it before the next begins, and all
 * of them run inside one transaction opened before the first.
 */
#include "host/TemplateScan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "component/Vuzazuz.h"
#include "database/ExplorerStatements.h"
#include "database/TemplateForms.h"
#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/BinaryReader.h"
#include "platform/rtl/objstream/TextWriter.h"

namespace vuzazuz::host {

namespace {

struct FolderRow {
    std::string name;
    std::int32_t parent = 0;
};

struct Entry {
    std::int32_t id = 0;
    std::int32_t folder = 0;
    std::string name;
};

// The folder table as the scan needs it: names and parents, and each folder's children by id.
class FolderTree {
  public:
    explicit FolderTree(TExplorerStatements& statements) {
        ado::TADOQuery& q = statements.Query();
        const TExplorerNames& names = statements.Names();
        if (statements.SelectAllFolders()) {
            for (; !q.Eof(); q.Next()) {
                const std::int32_t id = IntegerOrZero(q.FieldByName(names.FolderIdColumn).Value());
                FolderRow row{q.FieldByName(names.FolderNameColumn).AsString(),
                              IntegerOrZero(q.FieldByName(names.FolderParentIdColumn).Value())};
                // Children keep the order in which the rows arrive, so the "lowest id first" of
                // Below rests on the statement returning folders by id.
                children_[row.parent].push_back(id);
                rows_.emplace(id, std::move(row));
            }
        }
        q.Close();
    }

    [[nodiscard]] bool Has(std::int32_t id) const { return rows_.contains(id); }

    // The folder and every folder below it, each once, depth first, lowest id first.
    void Below(std::int32_t top, std::vector<std::int32_t>& order, std::set<std::int32_t>& seen) const {
        // The set of seen folders is what ends the recursion when parents loop: with 5 under 6 and
        // 6 under 5, starting at 5 gives 5, 6 and then stops at the second 5.
        if (!seen.insert(top).second) {
            return;
        }
        order.push_back(top);
        if (const auto at = children_.find(top); at != children_.end()) {
            for (const std::int32_t child : at->second) {
                Below(child, order, seen);
            }
        }
    }

    // Every folder in the order the listing shows them: the root's tree, then the folders it does
    // not reach (a missing parent, a loop), each with the ones below it.
    [[nodiscard]] std::vector<std::int32_t> ShownOrder() const {
        std::vector<std::int32_t> order;
        std::set<std::int32_t> seen;
        // 0 stands for the root and gets the first place even though no row need exist for it.
        Below(0, order, seen);
        // Folders already placed by the root's tree are turned away by seen, so this pass adds
        // only those the root did not reach.
        for (const auto& [id, row] : rows_) {
            Below(id, order, seen);
        }
        return order;
    }

    // The folder names from the top down to the folder's own, joined by '/'; the climb stops at the
    // root, at a parent that is not there and where the parents loop.
    [[nodiscard]] std::string PathOf(std::int32_t folder) const {
        if (folder < 0) {
            return "(recycle bin)";
        }
        if (folder == 0) {
            return {};
        }
        if (!Has(folder)) {
            return "(folder " + std::to_string(folder) + ")";
        }
        std::vector<const std::string*> names;
        std::set<std::int32_t> climbed;
        // The climb goes from the folder upwards, and climbed stops it at the first folder met
        // twice: 5 under 6 under 5 collects the names of 5 and 6 and gives "6/5".
        for (std::int32_t at = folder; at != 0 && climbed.insert(at).second;) {
            const auto row = rows_.find(at);
            if (row == rows_.end()) {
                break;
            }
            // Pointers into rows_ hold here because the map is filled in the constructor and not
            // changed afterwards.
            names.push_back(&row->second.name);
            at = row->second.parent;
        }
        std::string path;
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            path += (path.empty() ? "" : "/") + **name;
        }
        return path;
    }

  private:
    std::map<std::int32_t, FolderRow> rows_;
    std::map<std::int32_t, std::vector<std::int32_t>> children_;
};

// The scope's reports, in the order they are shown.
std::vector<Entry> ListScope(TExplorerStatements& statements, const FolderTree& tree,
                             const ScanScope& scope) {
    // Unset means no filter by folder, which differs from a set that matches no report.
    std::optional<std::set<std::int32_t>> folders;
    const bool recycleBin = scope.folder && *scope.folder < 0;
    if (scope.folder && !recycleBin) {
        // The root is exempt from the check because it is a number rather than a row of the table.
        if (*scope.folder != 0 && !tree.Has(*scope.folder)) {
            throw rtl::EInvalidOperation("no such folder: " + std::to_string(*scope.folder));
        }
        std::vector<std::int32_t> below;
        folders.emplace();
        // Only the set matters here; the order collected in below is not used.
        tree.Below(*scope.folder, below, *folders);
    }
    ado::TADOQuery& q = statements.Query();
    const TExplorerNames& names = statements.Names();
    std::vector<Entry> entries;
    if (statements.SelectAllReportNames()) {
        for (; !q.Eof(); q.Next()) {
            const std::int32_t id = IntegerOrZero(q.FieldByName(names.ItemIdColumn).Value());
            const std::int32_t folder = IntegerOrZero(q.FieldByName(names.ItemFolderIdColumn).Value());
            // The conditions add up: with both an item and a folder given, a report must match
            // both, and one that lies elsewhere ends in the "no such report" error below. Any
            // negative folder id in the scope selects the reports of all negative folders.
            if ((scope.item && id != *scope.item) || (folders && !folders->contains(folder)) ||
                (recycleBin && folder >= 0)) {
                continue;
            }
            entries.push_back({id, folder, q.FieldByName(names.ItemNameColumn).AsString()});
        }
    }
    q.Close();
    // Only a named report must exist; a folder without reports gives an empty list and no error.
    if (scope.item && entries.empty()) {
        throw rtl::EInvalidOperation("no such report: " + std::to_string(*scope.item));
    }
    // The rows come by folder and id: a stable sort by the folders' places keeps each folder's
    // reports in id order. The recycle bin follows the folders, and then folders that are not there.
    std::map<std::int32_t, std::size_t> place;
    for (const std::int32_t folder : tree.ShownOrder()) {
        // The size is taken before the insertion, so the folders are numbered 0, 1, 2 and so on in
        // shown order.
        place.emplace(folder, place.size());
    }
    // Pairs compare by their first number, then by the second. If the shown order is 0, 4, 2, a
    // report in folder 2 ranks (0, 2), one in folder -1 without a row (1, 0), and one in a missing
    // folder 99 (2, 0).
    const auto rank = [&place](std::int32_t folder) {
        if (const auto at = place.find(folder); at != place.end()) {
            return std::pair<int, std::size_t>(0, at->second);
        }
        return std::pair<int, std::size_t>(folder < 0 ? 1 : 2, 0);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&rank](const Entry& a, const Entry& b) { return rank(a.folder) < rank(b.folder); });
    return entries;
}

// The templates of one batch of reports, by id.
std::map<std::int32_t, std::string> ReadBatch(TExplorerStatements& statements, std::span<const Entry> batch) {
    std::vector<std::int32_t> ids;
    for (const Entry& entry : batch) {
        ids.push_back(entry.id);
    }
    std::map<std::int32_t, std::string> templates;
    ado::TADOQuery& q = statements.Query();
    const TExplorerNames& names = statements.Names();
    if (statements.SelectTemplates(ids)) {
        for (; !q.Eof(); q.Next()) {
            const ado::TField& field = q.FieldByName(names.ItemTemplateColumn);
            // Indexing creates the entry before the value is looked at, so a NULL template still
            // leaves an empty string under its id.
            std::string& bytes = templates[IntegerOrZero(q.FieldByName(names.ItemIdColumn).Value())];
            if (ado::IsBlobType(field.DataType())) {
                // Straight from the engine's row into place (nothing for NULL).
                rtl::TStringStream stream;
                field.SaveToStream(stream);
                bytes = stream.TakeDataString();
            } else if (!field.IsNull()) {
                bytes = field.AsString();
            }
        }
    }
    q.Close();
    return templates;
}

}  // namespace

std::string ScannedReport::Path() const {
    return folderPath.empty() ? name : folderPath + "/" + name;
}

bool StoredTemplate::Binary() const {
    // The size is compared first so that memcmp does not read past the end of a template shorter
    // than the signature.
    return bytes_.size() >= sizeof kBinarySignature &&
           std::memcmp(bytes_.data(), kBinarySignature, sizeof kBinarySignature) == 0;
}

// The view points into this object, either at the stored bytes or at the converted text, so it
// must not outlive the object. The conversion is kept after the first call; if it throws, text_
// stays unset and the next call tries again.
std::string_view StoredTemplate::Text() {
    if (!Binary()) {
        return bytes_;
    }
    if (!text_) {
        rtl::TStringStream text;
        rtl::objstream::TTextWriter writer(text);
        (void)rtl::objstream::ReadObjectBinary(bytes_, writer);
        // The writer has to finish before the string is taken out of the stream it writes to.
        writer.Finish();
        text_ = text.TakeDataString();
    }
    return *text_;
}

// An exception, from the visitor or from a read, passes through and skips both Commit calls, which
// leaves the transaction to the destructor of reads.
ScanCount ScanTemplates(TVuzazuz& component, const ScanScope& scope, const TemplateVisitor& visit,
                        const std::function<bool()>& stopRequested) {
    component.Initialize();
    ado::TADOQuery* query = component.GetAdoQuery();
    if (query == nullptr) {
        throw rtl::EInvalidOperation("no query is assigned to the component");
    }
    TExplorerStatements statements(*query, component.ExplorerNames());
    ScanCount count;
    // Opened before the folder table is read, so that folders, listing and templates all belong to
    // the same transaction.
    ado::TOwnTransaction reads(query->Connection(), ado::TTransactionKind::tkLongRead);
    const FolderTree tree(statements);
    const std::vector<Entry> entries = ListScope(statements, tree, scope);
    std::map<std::int32_t, std::string> folderPaths;
    const std::span<const Entry> all(entries);
    // The last batch may be shorter: if a batch were 100, then 250 reports would be read as 100,
    // 100 and 50.
    for (std::size_t start = 0; start < all.size(); start += TExplorerStatements::kTemplateBatch) {
        const std::span<const Entry> batch =
            all.subspan(start, std::min(TExplorerStatements::kTemplateBatch, all.size() - start));
        std::map<std::int32_t, std::string> templates = ReadBatch(statements, batch);
        for (const Entry& entry : batch) {
            // Asked between reports and not during a batch's read, so a stop takes effect only
            // once the batch being read has arrived. Reports already visited stay counted.
            if (stopRequested && stopRequested()) {
                count.stopped = true;
                reads.Commit();
                return count;
            }
            const auto stored = templates.find(entry.id);
            if (stored == templates.end()) {
                continue;
            }
            // Paths are worked out once per folder, since the reports of one folder follow each
            // other and the climb would be the same for each.
            auto path = folderPaths.find(entry.folder);
            if (path == folderPaths.end()) {
                path = folderPaths.emplace(entry.folder, tree.PathOf(entry.folder)).first;
            }
            const ScannedReport report{entry.id, entry.folder, entry.name, path->second};
            // The template is moved out of the batch, and both it and report live only for this
            // call: a visitor that wants to keep text must copy it.
            StoredTemplate templ(std::move(stored->second));
            visit(report, templ);
            // Counted after the visitor returns, so reports deleted since the listing are not
            // included.
            ++count.reports;
        }
    }
    reads.Commit();
    return count;
}

}  // namespace vuzazuz::host
