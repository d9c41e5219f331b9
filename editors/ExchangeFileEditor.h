// TfrmExchangeFileEditor: the exchange file editor window (unit ExchangeFileEditor).
//
// A modal window showing the fields of one exchange file (".vav") in seven edits and its template
// in a memo, saving them back into that file or into another exchange file. The component creates
// the window on the first EditExchangeFile, owns it and reuses it; the window owns its controls,
// `ItemInfo` (for its whole life) and `ExchangeFile` (from showing to closing), and refers to its
// host (IEditorHost) for the exchange record and the file dialog. Errors are not caught here:
// conversion errors of the edits' texts (rtl::EConvertError, raised before anything is written),
// the data file's errors ("Invalid file format." and file errors) leave the handler, or, while the
// window opens, ShowModal. The caption names the file, with " *" while the controls hold changes
// not saved into it; closing then asks whether to save them first. "Save to ..." asks before it
// writes into a file that is there. User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace vuzazuz {

class IEditorHost;
class TDataFile;
class TZavaItemInfo;

class TfrmExchangeFileEditor : public vcl::TForm {
  public:
    // The host (the component) is usually the owner as well, and outlives the window.
    TfrmExchangeFileEditor(vcl::TComponent* owner, IEditorHost& host);
    ~TfrmExchangeFileEditor() override;

    // Fills the controls from the open file; leaves them as they are when the file lacks the record.
    void GetExchangeData();
    // Copies the controls into ItemInfo; raises EConvertError at the first text that does not convert.
    void SetExchangeData();
    // Writes the controls into the open file, or into the file named (whose other values stay).
    [[nodiscard]] bool SaveExchangeData();
    [[nodiscard]] bool SaveExchangeData(const std::string& FileName);

    void FormCreate(vcl::TComponent* sender);
    void FormShow(vcl::TComponent* sender);
    // The window may close when nothing is changed, or the user saves (Yes) or gives up (No) the
    // changes.
    void FormCloseQuery(vcl::TComponent* sender, bool& canClose);
    void FormClose(vcl::TComponent* sender, vcl::TCloseAction& action);
    void FormDestroy(vcl::TComponent* sender);
    void FormKeyDown(vcl::TComponent* sender, vcl::TKey& key, const vcl::TShiftState& shift);
    void btnUpdateClick(vcl::TComponent* sender);
    void btnSaveToFileClick(vcl::TComponent* sender);
    void btnResetClick(vcl::TComponent* sender);
    void btnCloseClick(vcl::TComponent* sender);

    // Owned by the window.
    vcl::TPanel* Panel1 = nullptr;
    vcl::TPanel* Panel2 = nullptr;
    vcl::TMemo* MemoReport = nullptr;
    vcl::TLabel* lblItemName = nullptr;
    vcl::TLabel* lblFolderId = nullptr;
    vcl::TLabel* lblItemId = nullptr;
    vcl::TLabel* lblItemSize = nullptr;
    vcl::TLabel* lblItemType = nullptr;
    vcl::TLabel* lblModified = nullptr;
    vcl::TLabel* lblDeleted = nullptr;
    vcl::TEdit* EditItemName = nullptr;
    vcl::TEdit* EditFolderId = nullptr;
    vcl::TEdit* EditItemId = nullptr;
    vcl::TEdit* EditSize = nullptr;
    vcl::TEdit* EditItemType = nullptr;
    vcl::TEdit* EditModified = nullptr;
    vcl::TEdit* EditDeleted = nullptr;
    vcl::TButton* btnUpdate = nullptr;
    vcl::TButton* btnSaveToFile = nullptr;
    vcl::TButton* btnReset = nullptr;
    vcl::TButton* btnClose = nullptr;

    std::string ExchangeFileName;
    std::unique_ptr<TDataFile> ExchangeFile;
    std::unique_ptr<TZavaItemInfo> ItemInfo;

    // Whether an edit or the memo holds a change not saved into the file.
    [[nodiscard]] bool Modified() const;

  private:
    // Writes ItemInfo's two halves into file; false when there is no file.
    [[nodiscard]] bool WriteRecord(const std::string& fileName);
    [[nodiscard]] std::vector<vcl::TCustomEdit*> TextControls() const;
    // The controls show the file as it is: not modified.
    void SetUnmodified();
    // The file's name, and " *" while modified.
    void ShowCaption();

    IEditorHost& host_;
};

// The text of a date-time edit: the process locale's date format (FormatSettings.ShortDateFormat)
// and, unless the time of day is 0, its time format (LongTimeFormat). Years are always written with
// four digits and times with their seconds, also where the locale's format would drop them, so that
// a text shown parses back to the same date and time to the second.
[[nodiscard]] std::string DateTimeToEditText(rtl::TDateTime value);
// Reads what DateTimeToEditText writes (the time may be left out); raises EConvertError
// "'TEXT' is not a valid date and time".
[[nodiscard]] rtl::TDateTime EditTextToDateTime(std::string_view text);

}  // namespace vuzazuz
