#include "datafile/ExchangeRecord.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include <utility>

#include "platform/rtl/SysUtils.h"

namespace vuzazuz {

namespace {

constexpr const char* kSmallSection = "SmallReportData";
constexpr const char* kBigSection = "BigReportData";

// One value of a section as a reader looks for it, and the payload sizes the layout gives it.
struct Place {
    std::string_view column;         // the column name in force
    std::string_view defaultColumn;  // the name a file of another database most likely has
    std::int32_t minSize;
    std::int32_t maxSize;
};

constexpr std::int32_t kAnySize = std::numeric_limits<std::int32_t>::max();

// The places of the scalar values in "SmallReportData", in the order the layout writes them.
enum SmallPlace : std::size_t { kDeleted, kFolderId, kItemId, kModified, kName, kSize, kType, kSmallPlaces };

// A writer names each value after the columns of its own database, so a file from a database whose
// columns are named otherwise has none of the names in force here. Each value is therefore looked
// for under the column name in force, then under the explorer's default column name, and last by
// its place in the layout. Places are trusted only where the section has exactly the layout's
// shape: as many values as the layout has, no two of one name, each of the layout's size (8 bytes
// for a date, 4 for an integer, at least the zero byte for the name), and every value that was
// found by name standing at its own place. A section of any other shape (a peer's extra values,
// values rewritten out of order) says nothing by its order, and what is not found by name there
// reads as its default. Answers, for each place, the value name to read, or nothing.
template <std::size_t N>
std::array<std::optional<std::string>, N> FindValues(TDataFile& file, std::string_view section,
                                                     const std::array<Place, N>& places) {
    rtl::TStringList names;
    file.GetValueNames(section, names);
    const auto indexOf = [&names](std::string_view name) {
        for (int i = 0; i < names.Count(); ++i) {
            if (rtl::AnsiSameText(names[i], name)) {
                return i;
            }
        }
        return -1;
    };

    std::array<std::optional<std::string>, N> found;
    bool byPlace = names.Count() == static_cast<int>(N);
    bool missing = false;
    for (std::size_t p = 0; p < N; ++p) {
        int at = indexOf(places[p].column);
        if (at < 0) {
            at = indexOf(places[p].defaultColumn);
        }
        if (at < 0) {
            missing = true;
            continue;
        }
        found[p] = names[at];
        byPlace = byPlace && at == static_cast<int>(p);
    }
    if (!missing || !byPlace) {
        return found;
    }
    for (std::size_t p = 0; p < N; ++p) {
        IDataHeader header;
        if (indexOf(names[static_cast<int>(p)]) != static_cast<int>(p) ||
            !file.FindIdent(section, names[static_cast<int>(p)], header) ||
            header.DataSize < places[p].minSize || header.DataSize > places[p].maxSize) {
            return found;
        }
    }
    for (std::size_t p = 0; p < N; ++p) {
        if (!found[p]) {
            found[p] = names[static_cast<int>(p)];
        }
    }
    return found;
}

}  // namespace

TExchangeRecord::TExchangeRecord(std::string key, TExchangeColumns columns, TExchangeColumns fallbackColumns)
    : key_(std::move(key)), columns_(std::move(columns)), fallback_(std::move(fallbackColumns)) {}

bool TExchangeRecord::Write(TDataFile& file, const TZavaItemInfo& info) const {
    return WriteSmall(file, info) && WriteBig(file, info);
}

bool TExchangeRecord::Read(TDataFile& file, TZavaItemInfo& info) const {
    return ReadSmall(file, info) && ReadBig(file, info);
}

bool TExchangeRecord::WriteSmall(TDataFile& file, const TZavaItemInfo& info) const {
    file.Password = key_;
    file.WriteDateTime(kSmallSection, columns_.Deleted, info.Deleted);
    file.WriteInteger(kSmallSection, columns_.FolderId, info.FolderId);
    file.WriteInteger(kSmallSection, columns_.ItemId, info.ItemId);
    file.WriteDateTime(kSmallSection, columns_.Modified, info.Modified);
    file.WriteString(kSmallSection, columns_.Name, info.ItemName);
    file.WriteInteger(kSmallSection, columns_.Size, info.ItemSize);
    file.WriteInteger(kSmallSection, columns_.ItemType, info.ItemType);
    return true;
}

bool TExchangeRecord::WriteBig(TDataFile& file, const TZavaItemInfo& info) const {
    file.Password = key_;
    // The explorer's text and binary template formats store the same payload, the template's lines
    // each followed by CR LF; it is built in one pass rather than through a line list.
    std::string normalized;
    std::string_view payload = info.Template;
    if (!rtl::IsCrLfLines(payload)) {
        normalized = rtl::CrLfLines(payload);
        payload = normalized;
    }
    file.WriteData(kBigSection, columns_.Template, payload.data(), static_cast<std::int64_t>(payload.size()));
    return true;
}

bool TExchangeRecord::ReadSmall(TDataFile& file, TZavaItemInfo& info) const {
    file.Password = key_;
    if (file.SectionExists(kSmallSection)) {
        const std::array<Place, kSmallPlaces> places{{
            {columns_.Deleted, fallback_.Deleted, 8, 8},
            {columns_.FolderId, fallback_.FolderId, 4, 4},
            {columns_.ItemId, fallback_.ItemId, 4, 4},
            {columns_.Modified, fallback_.Modified, 8, 8},
            {columns_.Name, fallback_.Name, 1, kAnySize},
            {columns_.Size, fallback_.Size, 4, 4},
            {columns_.ItemType, fallback_.ItemType, 4, 4},
        }};
        const auto found = FindValues(file, kSmallSection, places);
        const auto integer = [&](SmallPlace p, std::int32_t fallback) {
            return found[p] ? file.ReadInteger(kSmallSection, *found[p], fallback) : fallback;
        };
        const auto dateTime = [&](SmallPlace p) {
            return found[p] ? file.ReadDateTime(kSmallSection, *found[p], 0) : rtl::TDateTime{0};
        };
        info.ItemId = integer(kItemId, 0);
        info.FolderId = integer(kFolderId, 0);
        info.Modified = dateTime(kModified);
        info.Deleted = dateTime(kDeleted);
        info.ItemName = found[kName] ? file.ReadString(kSmallSection, *found[kName], "") : std::string();
        info.ItemSize = integer(kSize, 0);
        info.ItemType = integer(kType, 1);
    }
    return !info.ItemName.empty();
}

bool TExchangeRecord::ReadBig(TDataFile& file, TZavaItemInfo& info) const {
    file.Password = key_;
    if (!file.SectionExists(kBigSection)) {
        return false;
    }
    const std::optional<std::string> found = FindTemplate(file);
    // ReadStrings then joining the lines with CR LF, in one pass: the text ends at a zero byte, and
    // a missing value is an empty template.
    info.Template = rtl::CrLfLines(found ? file.ReadString(kBigSection, *found, "") : std::string());
    return true;
}

std::optional<std::string> TExchangeRecord::FindTemplate(TDataFile& file) const {
    file.Password = key_;
    if (!file.SectionExists(kBigSection)) {
        return std::nullopt;
    }
    const std::array<Place, 1> places{{{columns_.Template, fallback_.Template, 0, kAnySize}}};
    return FindValues(file, kBigSection, places)[0];
}

std::string TExchangeRecord::TemplateLookup() const {
    std::string text = "the value " + columns_.Template + " (or ";
    if (!rtl::AnsiSameText(columns_.Template, fallback_.Template)) {
        text += fallback_.Template + ", or ";
    }
    return text + "the section's one value)";
}

}  // namespace vuzazuz
