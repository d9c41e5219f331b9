#include "platform/ado/DataSet.h"

#include "platform/ado/SqlText.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

bool IsBlobType(TFieldType type) {
    switch (type) {
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
        case TFieldType::ftGraphic:
        case TFieldType::ftFmtMemo:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary:
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
            return true;
        default:
            return false;
    }
}

bool IsBinaryType(TFieldType type) {
    return IsBlobType(type) && type != TFieldType::ftMemo && type != TFieldType::ftFmtMemo;
}

const char* FieldTypeName(TFieldType type) {
    static constexpr const char* kNames[] = {
        "Unknown",     "String", "Smallint",  "Integer",    "Word",     "Boolean",    "Float",
        "Currency",    "BCD",    "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
        "AutoInc",     "Blob",   "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint"};
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(kNames) ? kNames[index] : "Unknown";
}

rtl::Variant TField::Value() const {
    return dataSet_->FieldValue(index_);
}

bool TField::IsNull() const {
    return dataSet_->FieldIsNull(index_);
}

void TField::SaveToStream(rtl::TStream& stream) const {
    // Text columns hold templates as well where a table declares them so; they stream like memos.
    if (!IsBlobType(type_) && type_ != TFieldType::ftString && type_ != TFieldType::ftFixedChar &&
        type_ != TFieldType::ftUnknown) {
        throw EDatabaseError("Field '" + name_ + "' is not a blob field (" + FieldTypeName(type_) + ")");
    }
    dataSet_->SaveFieldToStream(index_, stream);
}

TField* TDataSet::FindField(std::string_view name) {
    // A quoted setting ("ITEM_ID") names the column the engine reports without the quotes.
    // Where the quotes keep apart columns that differ in case only, the exact one wins.
    name = UnquotedIdentifier(name);
    for (int i = 0; i < FieldCount(); ++i) {
        if (Fields(i).FieldName() == name) {
            return &Fields(i);
        }
    }
    // Otherwise letter case aside (looked up for every value a listing reads).
    for (int i = 0; i < FieldCount(); ++i) {
        if (rtl::SameText(Fields(i).FieldName(), name)) {
            return &Fields(i);
        }
    }
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
    TField* field = FindField(name);
    if (field == nullptr) {
        throw EDatabaseError("Field '" + std::string(name) + "' not found");
    }
    return *field;
}

}  // namespace ado
