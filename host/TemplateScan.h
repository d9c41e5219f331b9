// TemplateScan: the reports of a scope with their stored templates, read a batch at a time, for the
// runs that look into many templates (search, what a report uses).
//
// ScanTemplates lists the scope's reports (ids, folders and names only), then reads their templates
// kTemplateBatch at a time, so that memory holds one batch of templates however many reports there
// are, and hands each report to the visitor in the order `ls` shows them: the root's reports, each
// folder's (by id) before the folders below it, the folders the root does not reach, then the
// recycle bin and reports of folders that are not there. The run reads as of one moment where the
// engine allows it (a long run of reads: it holds up no writer). A report deleted between the
// listing and its batch is passed over. Raises rtl::EInvalidOperation for a folder or report of the
// scope that is not there, the database's errors (ado::EDatabaseError), and whatever the visitor
// raises. Main thread only, on a component whose query is assigned.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vuzazuz {
class TVuzazuz;
}

namespace vuzazuz::host {

// Which reports a scan reads: one report, a folder with every folder below it (0: the root's whole
// tree, without the recycle bin; a negative id: the recycle bin), or, with neither, every report of
// the database.
struct ScanScope {
    std::optional<std::int32_t> item;
    std::optional<std::int32_t> folder;
};

struct ScannedReport {
    std::int32_t id = 0;
    std::int32_t folderId = 0;
    std::string name;
    // The folder names from the top down, joined by '/': empty at the root, "(recycle bin)" for an
    // item of a negative folder id, "(folder N)" for a folder that is not there.
    std::string folderPath;
    // folderPath/name, or the name alone at the root.
    [[nodiscard]] std::string Path() const;
};

// A template as the database stores it, in either form; the text form is made on the first ask.
class StoredTemplate {
  public:
    explicit StoredTemplate(std::string bytes) : bytes_(std::move(bytes)) {}
    [[nodiscard]] std::string_view Bytes() const { return bytes_; }
    // Begins with the binary form's signature.
    [[nodiscard]] bool Binary() const;
    // The text form: the bytes as stored, unless they are the binary form, which is converted
    // (rtl::EReadError for bytes that are not a whole binary form).
    [[nodiscard]] std::string_view Text();

  private:
    std::string bytes_;
    std::optional<std::string> text_;
};

using TemplateVisitor = std::function<void(const ScannedReport& report, StoredTemplate& stored)>;

struct ScanCount {
    std::int64_t reports = 0;  // reports handed to the visitor
    bool stopped = false;      // stopRequested said so before the scope's end
};

// Hands each report of the scope with its template to visit; an empty template is handed on as
// empty. stopRequested, when given, is asked before each report.
ScanCount ScanTemplates(TVuzazuz& component, const ScanScope& scope, const TemplateVisitor& visit,
                        const std::function<bool()>& stopRequested = {});

}  // namespace vuzazuz::host
