// The component's exchange-record operations: the record of the key and the item columns in force.
#include "component/Vuzazuz.h"
#include "datafile/ExchangeRecord.h"
#include "platform/ado/SqlText.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace vuzazuz {

TExchangeRecord TVuzazuz::ExchangeRecord() {
    // The names in force at the time of the call: a rename in the explorer names the next record.
    Initialize();
    const rb::TppItemFieldNames defaults;
    // Values are named after the columns themselves: a name the settings quote goes in bare.
    const auto bare = [](const std::string& column) { return std::string(ado::UnquotedIdentifier(column)); };
    return {PasswordPatern,
            {bare(ItemDeletedColumn), bare(ItemFolderIdColumn), bare(ItemIdColumn), bare(ItemTypeColumn),
             bare(ItemModifiedColumn), bare(ItemNameColumn), bare(ItemSizeColumn), bare(ItemTemplateColumn)},
            {defaults.Deleted, defaults.FolderId, defaults.ItemId, defaults.ItemType, defaults.Modified,
             defaults.Name, defaults.Size, defaults.Template}};
}

bool TVuzazuz::SaveExchangeData(TDataFile* file, TZavaItemInfo* info) {
    return WriteSmallExchangeData(file, info) && WriteBigExchangeData(file, info);
}

bool TVuzazuz::ReadExchangeData(TDataFile* file, TZavaItemInfo* info) {
    return ReadSmallExchangeData(file, info) && ReadBigExchangeData(file, info);
}

bool TVuzazuz::WriteSmallExchangeData(TDataFile* file, TZavaItemInfo* info) {
    return file != nullptr && info != nullptr && ExchangeRecord().WriteSmall(*file, *info);
}

bool TVuzazuz::WriteBigExchangeData(TDataFile* file, TZavaItemInfo* info) {
    return file != nullptr && info != nullptr && ExchangeRecord().WriteBig(*file, *info);
}

bool TVuzazuz::ReadSmallExchangeData(TDataFile* file, TZavaItemInfo* info) {
    // Without a file or a record there is nothing to read into.
    return file != nullptr && info != nullptr && ExchangeRecord().ReadSmall(*file, *info);
}

bool TVuzazuz::ReadBigExchangeData(TDataFile* file, TZavaItemInfo* info) {
    return file != nullptr && info != nullptr && ExchangeRecord().ReadBig(*file, *info);
}

}  // namespace vuzazuz
