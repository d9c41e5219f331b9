#include "platform/ado/DataSet.h"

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
    if (!IsBlobType(type_) && type_ != TFieldType::ftString && type_ != TFieldType::ftUnknown) {
        throw EDatabaseError("Field '" + name_ + "' is not a blob field (" + FieldTypeName(type_) + ")");
    }
    dataSet_->SaveFieldToStream(index_, stream);
}

TField* TDataSet::FindField(std::string_view name) {
    const std::string wanted = rtl::UpperCase(name);
    for (int i = 0; i < FieldCount(); ++i) {
        TField& field = Fields(i);
        if (field.FieldName() == name || rtl::UpperCase(field.FieldName()) == wanted) {
            return &field;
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
