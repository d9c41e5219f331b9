// What the import of one exchange file works with between its steps: the record read from the file
// and checked, and the rows of the name it targets. Shared by the import (Import.cpp) and its plan
// (ImportPlan.cpp) only; plain values. Same thread as the transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFile.h"
#include "transfer/ImportOptions.h"
#include "transfer/NameCodec.h"

namespace vuzazuz {

struct TImportFile {
    std::string fileName;  // as passed
    std::string baseName;  // what the name of the file says (see ExchangeBaseName)
    TZavaItemInfo info;    // the record; its template the text the file holds
    // The template as the explorer stores it (text, or converted to the binary form), where it was
    // made already: by validation, or by a look at the reports of the name.
    std::optional<std::string> stored;
};

// A row of the name that an import targets, with what a comparison and a backup read of it.
struct TExistingReport {
    TStoredReport row;
    std::int32_t folderId = 0;
    std::string name;
    std::string storedTemplate;  // the template column's bytes, as stored
};

// Why a base name led to no folder, in words for the user.
[[nodiscard]] std::string UnresolvedName(const TResolvedName& target, std::string_view baseName);

// What the import does with the file, given the reports of its name in its folder (lowest id first)
// and its template in the stored form.
[[nodiscard]] TImportAction ChooseImport(const TImportOptions& options,
                                         const std::vector<TExistingReport>& rows, const TZavaItemInfo& info,
                                         std::string_view stored);

// Removes the backups of an import that did not go through (and the directories of their dates that
// they leave empty), and forgets them.
void RemoveBackups(std::vector<std::string>& written) noexcept;

}  // namespace vuzazuz
