// TExchangeRecord: one report item in a data file, the exchange record of a ".vav" file.
//
// The record is two sections: "SmallReportData" holds the item's scalar values (deleted and modified
// as date-times, folder id, item id, size and type as integers, the name as text), "BigReportData"
// its template, each value named after the item table's column it came from. A record is made with
// the file key and the column names in force as values, and with the names a file of another
// database most likely carries (the explorer's defaults) to look for what the names in force do not
// find. It keeps nothing of a file between calls. The data file's errors pass through (see
// DataFile.h). Any thread, one data file at a time.
#pragma once

#include <optional>
#include <string>

#include "datafile/DataFile.h"

namespace vuzazuz {

// The item table's column names that the record's values are named after.
struct TExchangeColumns {
    std::string Deleted;
    std::string FolderId;
    std::string ItemId;
    std::string ItemType;
    std::string Modified;
    std::string Name;
    std::string Size;
    std::string Template;
};

class TExchangeRecord {
  public:
    TExchangeRecord(std::string key, TExchangeColumns columns, TExchangeColumns fallbackColumns);

    // Each sets the file's key first. The writes answer true; they replace the values of the same names.
    bool Write(TDataFile& file, const TZavaItemInfo& info) const;
    bool WriteSmall(TDataFile& file, const TZavaItemInfo& info) const;
    // The template's lines, each ended by CR LF.
    bool WriteBig(TDataFile& file, const TZavaItemInfo& info) const;
    // Both halves; the template is read only when the scalar half answered true.
    [[nodiscard]] bool Read(TDataFile& file, TZavaItemInfo& info) const;
    // True when the item has a name afterwards (one set before counts). A value that is not found
    // reads as 0 (the type as 1); a file without the section leaves info as it was.
    [[nodiscard]] bool ReadSmall(TDataFile& file, TZavaItemInfo& info) const;
    // False without the section; a missing value is an empty template. The template reads with its
    // lines each ended by CR LF.
    [[nodiscard]] bool ReadBig(TDataFile& file, TZavaItemInfo& info) const;

    // The name the template's value has in the file, found as ReadBig finds it; none without the
    // section or the value.
    [[nodiscard]] std::optional<std::string> FindTemplate(TDataFile& file) const;
    // What the template is looked for under, for messages: "the value TEMPLATE (or Template, or the
    // section's one value)".
    [[nodiscard]] std::string TemplateLookup() const;

  private:
    std::string key_;
    TExchangeColumns columns_;
    TExchangeColumns fallback_;
};

}  // namespace vuzazuz
