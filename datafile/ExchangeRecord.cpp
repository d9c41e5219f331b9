// The exchange record: one report item in the sections "SmallReportData" (its scalar columns) and
// "BigReportData" (its template), under the item table's column names.
#include "component/Vuzazuz.h"
#include "datafile/DataFile.h"

namespace vuzazuz {

namespace {

constexpr const char* kSmallSection = "SmallReportData";
constexpr const char* kBigSection = "BigReportData";

}  // namespace

bool TVuzazuz::SaveExchangeData(TDataFile* file, TZavaItemInfo* info) {
    return WriteSmallExchangeData(file, info) && WriteBigExchangeData(file, info);
}

bool TVuzazuz::ReadExchangeData(TDataFile* file, TZavaItemInfo* info) {
    return ReadSmallExchangeData(file, info) && ReadBigExchangeData(file, info);
}

bool TVuzazuz::WriteSmallExchangeData(TDataFile* file, TZavaItemInfo* info) {
    if (file == nullptr || info == nullptr) {
        return false;
    }
    Initialize();
    file->Password = PasswordPatern;
    file->WriteDateTime(kSmallSection, ItemDeletedColumn, info->Deleted);
    file->WriteInteger(kSmallSection, ItemFolderIdColumn, info->FolderId);
    file->WriteInteger(kSmallSection, ItemIdColumn, info->ItemId);
    file->WriteDateTime(kSmallSection, ItemModifiedColumn, info->Modified);
    file->WriteString(kSmallSection, ItemNameColumn, info->ItemName);
    file->WriteInteger(kSmallSection, ItemSizeColumn, info->ItemSize);
    file->WriteInteger(kSmallSection, ItemTypeColumn, info->ItemType);
    return true;
}

bool TVuzazuz::WriteBigExchangeData(TDataFile* file, TZavaItemInfo* info) {
    if (file == nullptr || info == nullptr) {
        return false;
    }
    Initialize();
    file->Password = PasswordPatern;
    // The explorer's text and binary template formats store the same payload, the template's lines
    // each followed by CR LF; it is built in one pass rather than through a line list.
    std::string normalized;
    std::string_view payload = info->Template;
    if (!rtl::IsCrLfLines(payload)) {
        normalized = rtl::CrLfLines(payload);
        payload = normalized;
    }
    file->WriteData(kBigSection, ItemTemplateColumn, payload.data(),
                    static_cast<std::int64_t>(payload.size()));
    return true;
}

bool TVuzazuz::ReadSmallExchangeData(TDataFile* file, TZavaItemInfo* info) {
    // Without a file or a record there is nothing to read into.
    if (file == nullptr || info == nullptr) {
        return false;
    }
    Initialize();
    file->Password = PasswordPatern;
    if (file->SectionExists(kSmallSection)) {
        info->ItemId = file->ReadInteger(kSmallSection, ItemIdColumn, 0);
        info->FolderId = file->ReadInteger(kSmallSection, ItemFolderIdColumn, 0);
        info->Modified = file->ReadDateTime(kSmallSection, ItemModifiedColumn, 0);
        info->Deleted = file->ReadDateTime(kSmallSection, ItemDeletedColumn, 0);
        info->ItemName = file->ReadString(kSmallSection, ItemNameColumn, "");
        info->ItemSize = file->ReadInteger(kSmallSection, ItemSizeColumn, 0);
        info->ItemType = file->ReadInteger(kSmallSection, ItemTypeColumn, 1);
    }
    return !info->ItemName.empty();
}

bool TVuzazuz::ReadBigExchangeData(TDataFile* file, TZavaItemInfo* info) {
    if (file == nullptr || info == nullptr) {
        return false;
    }
    Initialize();
    file->Password = PasswordPatern;
    if (!file->SectionExists(kBigSection)) {
        return false;
    }
    // ReadStrings then joining the lines with CR LF, in one pass: the text ends at a zero byte, and
    // a missing value is an empty template.
    info->Template = rtl::CrLfLines(file->ReadString(kBigSection, ItemTemplateColumn, ""));
    return true;
}

}  // namespace vuzazuz
