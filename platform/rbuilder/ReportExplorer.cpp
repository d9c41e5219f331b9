/*
 * Keeps the explorer's column-name settings as a table of names and member pointers, so that code
 * can walk over them. SharedColumns compares the settings in that table pair by pair, so a setting
 * left out of FieldSettings is not checked.
 */
#include "platform/rbuilder/ReportExplorer.h"

#include "platform/ado/SqlText.h"
#include "platform/rtl/SysUtils.h"

namespace rb {

const std::vector<TppFieldSetting>& FieldSettings() {
    using F = TppFolderFieldNames;
    using I = TppItemFieldNames;
    // Built once, on the first call. An entry's pointer for the other table is null, so Folder
    // must agree with the pointer that is set: Of picks by that flag alone.
    static const std::vector<TppFieldSetting> settings = {
        {"folder.FolderId", true, &F::FolderId, nullptr}, {"folder.Name", true, &F::Name, nullptr},
        {"folder.ParentId", true, &F::ParentId, nullptr}, {"item.Deleted", false, nullptr, &I::Deleted},
        {"item.FolderId", false, nullptr, &I::FolderId},  {"item.ItemId", false, nullptr, &I::ItemId},
        {"item.ItemType", false, nullptr, &I::ItemType},  {"item.Modified", false, nullptr, &I::Modified},
        {"item.Name", false, nullptr, &I::Name},          {"item.Size", false, nullptr, &I::Size},
        {"item.Template", false, nullptr, &I::Template},
    };
    return settings;
}

std::string SharedColumns(const TppFolderFieldNames& folders, const TppItemFieldNames& items) {
    const std::vector<TppFieldSetting>& settings = FieldSettings();
    for (std::size_t a = 0; a < settings.size(); ++a) {
        for (std::size_t b = a + 1; b < settings.size(); ++b) {
            // Only columns of one table can clash: folder.Name and item.Name are both "Name" by
            // default and that is fine.
            if (settings[a].Folder != settings[b].Folder) {
                continue;
            }
            const std::string& column = settings[a].Of(folders, items);
            if (rtl::SameText(ado::UnquotedIdentifier(column),
                              ado::UnquotedIdentifier(settings[b].Of(folders, items)))) {
                return std::string(settings[a].Name) + " and " + settings[b].Name + " both name the column " +
                       std::string(ado::UnquotedIdentifier(column));
            }
        }
    }
    return {};
}

}  // namespace rb
