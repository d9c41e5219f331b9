#include "editors/ExchangeFileEditor.h"

#include "editors/EditorLayout.h"

#include <utility>

#include "datafile/DataFile.h"
#include "editors/EditorHost.h"
#include "editors/MemoTools.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace vuzazuz {

namespace {

constexpr const char* kUpdateFailed = "Update failed....";
constexpr const char* kSavedTo = "Echange data saved to: ";
constexpr const char* kAskSave = "The exchange file has been changed. Do you want to save it?";
constexpr const char* kAskReplace = "Do you want to replace its report with this one?";

// The locale's date with a four-digit year, and its time with seconds, so that a value reads back.
std::string DateFormat() {
    return rtl::FullYearDateFormat(rtl::FormatSettings.ShortDateFormat);
}

std::string TimeFormat() {
    return rtl::TimeFormatWithSeconds(rtl::FormatSettings.LongTimeFormat);
}

vcl::TLabel* MakeLabel(vcl::TForm* form, vcl::TPanel* panel, const char* name, const char* caption, int top) {
    auto* label = vcl::CreateOwned<vcl::TLabel>(form);
    label->Name = name;
    label->SetParent(panel);
    label->SetBounds(5, top, 60, 13);
    label->Caption = caption;
    return label;
}

vcl::TEdit* MakeEdit(vcl::TForm* form, vcl::TPanel* panel, const char* name, int top, int width,
                     int maxLength, int tabOrder, const char* text) {
    auto* edit = vcl::CreateOwned<vcl::TEdit>(form);
    edit->Name = name;
    edit->SetParent(panel);
    edit->SetBounds(5, top, width, 21);
    edit->MaxLength = maxLength;
    edit->TabOrder = tabOrder;
    edit->SetText(text);
    return edit;
}

}  // namespace

std::string DateTimeToEditText(rtl::TDateTime value) {
    const rtl::DateTimeParts p = rtl::DecodeDateTime(value);
    if (p.hour == 0 && p.minute == 0 && p.second == 0) {
        return rtl::FormatDateTime(DateFormat(), value);
    }
    return rtl::FormatDateTime(DateFormat() + " " + TimeFormat(), value);
}

rtl::TDateTime EditTextToDateTime(std::string_view text) {
    rtl::TDateTime value = 0;
    if (!rtl::TryParseDateTime(text, DateFormat(), TimeFormat(), value)) {
        throw rtl::EConvertError("'" + std::string(text) + "' is not a valid date and time");
    }
    return value;
}

TfrmExchangeFileEditor::TfrmExchangeFileEditor(vcl::TComponent* owner, IEditorHost& host)
    : vcl::TForm(owner), host_(host) {
    editors::SetUpEditorForm(*this, "frmExchangeFileEditor", 211, 250, 888, 665);

    // Outside in: the bottom panel spans the width, the left panel and the memo share the rest.
    Panel1 = editors::MakeButtonPanel(*this);

    Panel2 = vcl::CreateOwned<vcl::TPanel>(this);
    Panel2->Name = "Panel2";
    Panel2->SetParent(this);
    Panel2->SetWidth(209);
    Panel2->SetAlign(vcl::TAlign::alLeft);
    Panel2->TabOrder = 2;

    MemoReport = editors::MakeReportMemo(*this, vcl::clInactiveCaptionText);

    lblItemName = MakeLabel(this, Panel2, "lblItemName", "Item name", 4);
    EditItemName = MakeEdit(this, Panel2, "EditItemName", 16, 197, 75, 0, "EditItemName");
    lblFolderId = MakeLabel(this, Panel2, "lblFolderId", "FolderId", 44);
    EditFolderId = MakeEdit(this, Panel2, "EditFolderId", 56, 121, 75, 1, "EditFolderId");
    lblItemId = MakeLabel(this, Panel2, "lblItemId", "ItemId", 84);
    EditItemId = MakeEdit(this, Panel2, "EditItemId", 96, 121, 75, 6, "EditFolder");
    lblItemSize = MakeLabel(this, Panel2, "lblItemSize", "Item size", 128);
    EditSize = MakeEdit(this, Panel2, "EditSize", 144, 65, 0, 2, "EditSize");
    lblItemType = MakeLabel(this, Panel2, "lblItemType", "Item type", 176);
    EditItemType = MakeEdit(this, Panel2, "EditItemType", 192, 25, 1, 3, "EditItemType");
    lblModified = MakeLabel(this, Panel2, "lblModified", "Modified", 224);
    EditModified = MakeEdit(this, Panel2, "EditModified", 240, 121, 0, 4, "EditModified");
    lblDeleted = MakeLabel(this, Panel2, "lblDeleted", "Deleted", 272);
    EditDeleted = MakeEdit(this, Panel2, "EditDeleted", 288, 121, 0, 5, "EditModified");

    const vcl::TAnchors stay = {vcl::TAnchorKind::akLeft, vcl::TAnchorKind::akTop};
    const vcl::TAnchors follow = {vcl::TAnchorKind::akRight, vcl::TAnchorKind::akBottom};
    btnUpdate = editors::MakeButton(
        *this, *Panel1, "btnUpdate", "Save", 214, 0,
        [this](vcl::TComponent* sender) { btnUpdateClick(sender); }, stay);
    btnSaveToFile = editors::MakeButton(
        *this, *Panel1, "btnSaveToFile", "Save to ...", 333, 1,
        [this](vcl::TComponent* sender) { btnSaveToFileClick(sender); }, stay);
    btnReset = editors::MakeButton(
        *this, *Panel1, "btnReset", "Refresh", 451, 2,
        [this](vcl::TComponent* sender) { btnResetClick(sender); }, follow);
    btnClose = editors::MakeButton(
        *this, *Panel1, "btnClose", "Close", 758, 3,
        [this](vcl::TComponent* sender) { btnCloseClick(sender); }, follow);

    for (vcl::TCustomEdit* control : TextControls()) {
        control->OnChange = [this](vcl::TComponent* /*sender*/) { ShowCaption(); };
    }
    // Left of "Save", under the fields.
    tools_ = std::make_unique<editors::TMemoTools>(*this, *Panel1, *MemoReport, 8, 196,
                                                   [this] { btnUpdateClick(this); });
    lblCaret = tools_->lblCaret;
    Describe();

    OnCreate = [this](vcl::TComponent* sender) { FormCreate(sender); };
    OnShow = [this](vcl::TComponent* sender) { FormShow(sender); };
    OnCloseQuery = [this](vcl::TComponent* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](vcl::TComponent* sender, vcl::TCloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](vcl::TComponent* sender) { FormDestroy(sender); };
    OnKeyDown = [this](vcl::TComponent* sender, vcl::TKey& key, const vcl::TShiftState& shift) {
        FormKeyDown(sender, key, shift);
    };
    DoCreate();
}

TfrmExchangeFileEditor::~TfrmExchangeFileEditor() {
    DoDestroy();
}

void TfrmExchangeFileEditor::Describe() {
    AccessibleDescription = "Shows the fields and the template of an exchange file, to change and save them";
    const struct {
        vcl::TControl* control;
        const char* description;
    } described[] = {
        {EditItemName, "The report's name"},
        {EditFolderId, "The id of the report's folder in the database it came from"},
        {EditItemId, "The report's id in the database it came from"},
        {EditSize, "The size of the report's template, in bytes"},
        {EditItemType, "The kind of item: 1 for a report"},
        {EditModified, "When the report was last changed, in your regional format"},
        {EditDeleted, "When the report went into the recycle bin, in your regional format"},
        {MemoReport,
         "The report's template in its text form. Ctrl+S saves the file, Ctrl+F finds text, F3 finds "
         "it again, Ctrl+G goes to a line"},
        {btnUpdate, "Saves the fields into this exchange file (Ctrl+S)"},
        {btnSaveToFile, "Saves the fields into another exchange file that you choose"},
        {btnReset, "Shows the file's fields again, as the file holds them now"},
        {btnClose, "Closes the window (Escape), asking first about changes not saved"},
    };
    for (const auto& d : described) {
        d.control->AccessibleDescription = d.description;
    }
    // Each field is named by its label.
    const std::pair<vcl::TControl*, vcl::TLabel*> named[] = {
        {EditItemName, lblItemName}, {EditFolderId, lblFolderId}, {EditItemId, lblItemId},
        {EditSize, lblItemSize},     {EditItemType, lblItemType}, {EditModified, lblModified},
        {EditDeleted, lblDeleted},
    };
    for (const auto& [edit, label] : named) {
        edit->AccessibleName = label->Caption;
        label->AccessibleDescription = "The name of the field beside it";
    }
    MemoReport->AccessibleName = "Template";
}

void TfrmExchangeFileEditor::FormCreate(vcl::TComponent* /*sender*/) {
    ItemInfo = std::make_unique<TZavaItemInfo>();
}

std::vector<vcl::TCustomEdit*> TfrmExchangeFileEditor::TextControls() const {
    return {EditItemName, EditFolderId, EditItemId,  EditSize,
            EditItemType, EditModified, EditDeleted, MemoReport};
}

bool TfrmExchangeFileEditor::Modified() const {
    for (const vcl::TCustomEdit* control : TextControls()) {
        if (control->Modified) {
            return true;
        }
    }
    return false;
}

void TfrmExchangeFileEditor::SetUnmodified() {
    for (vcl::TCustomEdit* control : TextControls()) {
        control->Modified = false;
    }
    ShowCaption();
}

void TfrmExchangeFileEditor::ShowCaption() {
    Caption = rtl::ExtractFileName(ExchangeFileName) + (Modified() ? " *" : "");
}

void TfrmExchangeFileEditor::FormShow(vcl::TComponent* /*sender*/) {
    ExchangeFile = std::make_unique<TDataFile>(ExchangeFileName);
    GetExchangeData();
    SetUnmodified();
}

void TfrmExchangeFileEditor::FormCloseQuery(vcl::TComponent* /*sender*/, bool& canClose) {
    if (!Modified()) {
        return;
    }
    const int answer =
        vcl::MessageDlg(kAskSave, vcl::TMsgDlgType::mtConfirmation,
                        {vcl::TMsgDlgBtn::mbYes, vcl::TMsgDlgBtn::mbNo, vcl::TMsgDlgBtn::mbCancel});
    if (answer == vcl::mrYes) {
        // A save that raises (a field that does not convert) keeps the window open as well.
        canClose = SaveExchangeData();
        if (!canClose) {
            vcl::ShowMessage(kUpdateFailed);
        }
        return;
    }
    // No gives the changes up; Cancel, or a box closed without a choice, keeps the window open.
    canClose = answer == vcl::mrNo;
}

void TfrmExchangeFileEditor::FormClose(vcl::TComponent* /*sender*/, vcl::TCloseAction& /*action*/) {
    ExchangeFile.reset();
}

void TfrmExchangeFileEditor::FormDestroy(vcl::TComponent* /*sender*/) {
    ItemInfo.reset();
}

void TfrmExchangeFileEditor::GetExchangeData() {
    // Without a file or a record there is nothing to read into.
    if (ExchangeFile == nullptr || ItemInfo == nullptr) {
        return;
    }
    if (!host_.ExchangeRecord().ReadSmall(*ExchangeFile, *ItemInfo)) {
        return;
    }
    if (!host_.ExchangeRecord().ReadBig(*ExchangeFile, *ItemInfo)) {
        return;
    }
    const TZavaItemInfo& info = *ItemInfo;
    EditItemName->SetText(info.ItemName);
    EditFolderId->SetText(rtl::IntToStr(info.FolderId));
    EditItemId->SetText(rtl::IntToStr(info.ItemId));
    EditSize->SetText(rtl::IntToStr(info.ItemSize));
    EditItemType->SetText(rtl::IntToStr(info.ItemType));
    EditModified->SetText(DateTimeToEditText(info.Modified));
    EditDeleted->SetText(DateTimeToEditText(info.Deleted));
    MemoReport->Clear();
    MemoReport->SetText(info.Template);
    MemoReport->SelStart = 0;
    MemoReport->SelLength = 0;
    MemoReport->ScrollCaret();
    tools_->ShowCaret();
}

void TfrmExchangeFileEditor::SetExchangeData() {
    TZavaItemInfo& info = *ItemInfo;
    info.ItemName = EditItemName->Text();
    info.FolderId = rtl::StrToInt(EditFolderId->Text());
    info.ItemId = rtl::StrToInt(EditItemId->Text());
    info.ItemSize = rtl::StrToInt(EditSize->Text());
    info.ItemType = rtl::StrToInt(EditItemType->Text());
    info.Modified = EditTextToDateTime(EditModified->Text());
    info.Deleted = EditTextToDateTime(EditDeleted->Text());
    info.Template = MemoReport->Text();
}

bool TfrmExchangeFileEditor::SaveExchangeData() {
    SetExchangeData();
    // The new version takes the file's place under its name; the window then holds that one open.
    // A save that fails leaves the old file, which the window still holds, unchanged.
    const bool written = WriteRecord(ExchangeFileName);
    ExchangeFile = std::make_unique<TDataFile>(ExchangeFileName);
    if (written) {
        SetUnmodified();
    }
    return written;
}

bool TfrmExchangeFileEditor::SaveExchangeData(const std::string& FileName) {
    SetExchangeData();
    return WriteRecord(FileName);
}

bool TfrmExchangeFileEditor::WriteRecord(const std::string& fileName) {
    // The record's values replace those in the file, the file's other values stay; all of it is
    // put together in memory and takes the file's place only once complete, so a failure half way
    // never loses a value that was already taken out. Where the directory takes no new file, the
    // file is written in place.
    if (rtl::IsFileReadOnly(fileName)) {
        throw rtl::EFOpenError("Cannot open file \"" + fileName + "\" for writing: it is read-only.");
    }
    auto memory = std::make_unique<rtl::TMemoryStream>();
    const rtl::TMemoryStream& bytes = *memory;
    if (rtl::FileExists(fileName)) {
        memory->LoadFromFile(fileName);
    }
    TDataFile file(fileName, std::move(memory));
    if (ItemInfo == nullptr || !host_.ExchangeRecord().WriteSmall(file, *ItemInfo) ||
        !host_.ExchangeRecord().WriteBig(file, *ItemInfo)) {
        return false;
    }
    rtl::WriteFileReplacing(fileName, bytes.View(), {.InPlaceWhenDirectoryRefuses = true, .Sync = true});
    return true;
}

void TfrmExchangeFileEditor::FormKeyDown(vcl::TComponent* /*sender*/, vcl::TKey& key,
                                         const vcl::TShiftState& shift) {
    if (key == vcl::VK_ESCAPE) {
        Close();
        return;
    }
    (void)tools_->KeyDown(key, shift);
}

void TfrmExchangeFileEditor::btnUpdateClick(vcl::TComponent* /*sender*/) {
    if (!SaveExchangeData()) {
        vcl::ShowMessage(kUpdateFailed);
    }
}

void TfrmExchangeFileEditor::btnSaveToFileClick(vcl::TComponent* /*sender*/) {
    std::string chosen;
    if (!host_.SelectExchangeFile(chosen)) {
        return;
    }
    if (!editors::MayReplace(chosen, kAskReplace)) {
        return;
    }
    if (SaveExchangeData(chosen)) {
        vcl::ShowMessage(kSavedTo + chosen);
    }
}

void TfrmExchangeFileEditor::btnResetClick(vcl::TComponent* /*sender*/) {
    // The file may have been replaced since the window opened it ("Save to ..." onto it, an export
    // over it): Refresh shows the file as it is now. When it cannot be opened any more, the error
    // reaches the host and the window keeps what it shows.
    ExchangeFile = std::make_unique<TDataFile>(ExchangeFileName, TDataFileAccess::ReadOnly);
    GetExchangeData();
    SetUnmodified();
}

void TfrmExchangeFileEditor::btnCloseClick(vcl::TComponent* /*sender*/) {
    Close();
}

}  // namespace vuzazuz
