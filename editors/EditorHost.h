// IEditorHost: what the two editor windows ask of the one that opens them (the component): the
// exchange record of the key and item columns in force, the dialogs that choose a file, and the
// item table that a template is written back into. The windows know nothing more of it; it outlives
// them. User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datafile/ExchangeRecord.h"

namespace vcl {
class TMemo;
}  // namespace vcl

namespace vuzazuz {

class IEditorHost {
  public:
    IEditorHost() = default;
    IEditorHost(const IEditorHost&) = delete;
    IEditorHost& operator=(const IEditorHost&) = delete;
    virtual ~IEditorHost() = default;

    // The record as the settings stand at the time of the call.
    [[nodiscard]] virtual TExchangeRecord ExchangeRecord() = 0;
    // Asks for an exchange file, starting in the import directory; false when the dialog was cancelled.
    [[nodiscard]] virtual bool SelectExchangeFile(std::string& fileName) = 0;
    // Writes text as the template of the item; false when no item has that id.
    [[nodiscard]] virtual bool UpdateTemplate(std::int32_t itemId, std::string_view text) = 0;
    // Where files are exported to, as the host has it (empty: the current directory).
    [[nodiscard]] virtual std::string ExportDirectory() = 0;
    // Writes the memo's lines (see SaveMemoLines) where the save dialog says, proposing fileName in
    // the export directory: the file written, or none when the dialog was cancelled. The dialog
    // asks before it replaces a file that exists.
    [[nodiscard]] virtual std::optional<std::string> SaveMemoAs(const vcl::TMemo& memo,
                                                                const std::string& fileName) = 0;
    // The line of the template (from 1) that the template editor, as it is shown, puts the caret
    // at and scrolls into view (a search's hit, say); 0 for the start of the text.
    [[nodiscard]] virtual int TemplateLine() = 0;
};

}  // namespace vuzazuz
