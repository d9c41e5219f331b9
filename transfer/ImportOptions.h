// What an import may do besides replacing, and what it does (or would do) with one exchange file.
//
// TImportOptions are settings of the component (its ImportOptions field), read by every import it
// runs; their defaults are the import as it always was: a report of the same name is replaced, a
// text template is stored without a look at it, nothing is kept. TImportStep is one file's import
// as the component took it (LastImport) or as a dry run plans it (PlanImportReport): the values
// only, no database object. Plain data; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Errors.h"

namespace vuzazuz {

struct TImportOptions {
    // Every text template is parsed before anything is written: one that does not parse is
    // refused (rtl::EParserError naming the file, the line and the column), nothing changed.
    bool Validate = false;
    // A report of the name in the target folder is replaced; false leaves it as it is ("kept").
    bool Replace = true;
    // A report of the name whose template (in either stored form), type, size and dates are the
    // file's is left as it is ("unchanged"): nothing is written for it.
    bool SkipSame = false;
    // Where not empty: before a report is replaced, its row is written into this directory as an
    // exchange file (BackupFileName); a backup that cannot be written stops that report's import.
    std::string BackupDirectory;
};

// What the import of one file does: a new report, one that takes the place of the reports of its
// name, a report left alone as it is the same or as replacing is off, or a file that is refused.
enum class TImportAction { Add, Replace, Unchanged, Keep, Refuse };

// "add", "replace", "unchanged", "keep", "refuse".
[[nodiscard]] std::string_view ImportActionName(TImportAction action);

// A report row of the name that an import targets, as it stands before the import.
struct TStoredReport {
    std::int32_t ItemId = 0;
    std::int32_t Size = 0;
    std::int32_t Type = 0;
    double Modified = 0;
    double Deleted = 0;
};

struct TImportStep {
    std::string FileName;  // as passed
    TImportAction Action = TImportAction::Refuse;
    // Refuse: why, in words for the user; for a template that does not parse, also where.
    std::string Reason;
    std::optional<rtl::TTextPosition> TemplateFault;

    // Where the report goes: the recycle bin, or the folders from the outermost one down to its
    // own (none: the root). The last NewFolders of them are not there yet and are made by the
    // import; FolderId is the report's folder, or where folders are to be made the last one that is
    // there (0: the root).
    bool RecycleBin = false;
    std::vector<std::string> FolderPath;
    std::size_t NewFolders = 0;
    std::int32_t FolderId = 0;
    std::string ItemName;

    // What the file holds.
    std::int32_t Size = 0;
    std::int32_t Type = 0;
    double Modified = 0;

    // The reports of that name in that folder before the import, lowest id first: the ones it
    // replaces, or the one it leaves.
    std::vector<TStoredReport> Existing;
    // The exchange files the replaced reports were kept in (TImportOptions::BackupDirectory).
    std::vector<std::string> Backups;
    // The report the import made or left in place (0 where it made none).
    std::int32_t ItemId = 0;
};

// Where the backup of a report goes: DIRECTORY/DATE/BASE.vav, DATE being the report's modified
// date as YYYY-MM-DDTHHMMSS ("undated" for none, 0, or one that is no calendar date) and BASE its exchange
// file's usual base name, so that an import of the file reads it back as the same report in the
// same folder. attempt 1 is that name; a later attempt, for a name that is taken already, puts
// ".N" after the date.
[[nodiscard]] std::string BackupFileName(std::string_view directory, double modified,
                                         std::string_view baseName, int attempt = 1);

}  // namespace vuzazuz
