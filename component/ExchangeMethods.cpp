// The component's exchange-record operations: the record of the key and the item columns in force.
#include "component/Vuzazuz.h"
#include "datafile/ExchangeRecord.h"
#include "platform/rbuilder/ReportExplorer.h"

namespace vuzazuz {

TExchangeRecord TVuzazuz::ExchangeRecord() {
    // The names in force at the time of the call: a rename in the explorer names the next record.
    Initialize();
    const rb::TppItemFieldNames defaults;
    return {PasswordPatern,
            {ItemDeletedColumn, ItemFolderIdColumn, ItemIdColumn, ItemTypeColumn, ItemModifiedColumn,
             ItemNameColumn, ItemSizeColumn, ItemTemplateColumn},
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
