#include "platform/rtl/objstream/BinaryWriter.h"

#include "platform/rtl/Coding.h"

#include <limits>

namespace rtl::objstream {

// A little-endian integer of 1, 2, 4 or 8 bytes.
void TBinaryWriter::Le(std::uint64_t value, int bytes) {
    std::string& raw = out_.Raw();
    switch (bytes) {
        case 1:
            raw.push_back(static_cast<char>(value));
            break;
        case 2:
            PutFixed16(raw, static_cast<std::uint16_t>(value));
            break;
        case 4:
            PutFixed32(raw, static_cast<std::uint32_t>(value));
            break;
        default:
            PutFixed64(raw, value);
            break;
    }
    out_.FlushIfFull();
}

// Longer names and identifiers keep their first 255 bytes: the length byte cannot say more.
void TBinaryWriter::ShortString(std::string_view s) {
    s = s.substr(0, kMaxShortString);
    out_.Append(static_cast<char>(s.size()));
    out_.Append(s);
}

void TBinaryWriter::Integer(std::int64_t value) {
    if (value >= std::numeric_limits<std::int8_t>::min() &&
        value <= std::numeric_limits<std::int8_t>::max()) {
        Tag(TValueTag::Int8);
        Le(static_cast<std::uint64_t>(value), 1);
    } else if (value >= std::numeric_limits<std::int16_t>::min() &&
               value <= std::numeric_limits<std::int16_t>::max()) {
        Tag(TValueTag::Int16);
        Le(static_cast<std::uint64_t>(value), 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() &&
               value <= std::numeric_limits<std::int32_t>::max()) {
        Tag(TValueTag::Int32);
        Le(static_cast<std::uint64_t>(value), 4);
    } else {
        Tag(TValueTag::Int64);
        Le(static_cast<std::uint64_t>(value), 8);
    }
}

void TBinaryWriter::CloseProperties() {
    if (!propertiesOpen_.empty() && propertiesOpen_.back()) {
        out_.Append('\0');
        propertiesOpen_.back() = false;
    }
}

void TBinaryWriter::BeginObject(const TObjectHeader& header) {
    if (!signatureWritten_) {
        out_.Append(std::string_view(kSignature, sizeof kSignature));
        signatureWritten_ = true;
    }
    CloseProperties();
    const std::uint8_t flags = header.flags & (kFlagInherited | kFlagChildPos | kFlagInline);
    if (flags != 0) {
        out_.Append(static_cast<char>(kPrefixMask | flags));
        if ((flags & kFlagChildPos) != 0) {
            Integer(header.position);
        }
    }
    ShortString(header.className);
    ShortString(header.name);
    propertiesOpen_.push_back(true);
}

void TBinaryWriter::EndObject() {
    CloseProperties();
    out_.Append('\0');
    propertiesOpen_.pop_back();
}

void TBinaryWriter::Property(std::string_view name) {
    ShortString(name);
}

void TBinaryWriter::IntegerValue(std::int64_t value) {
    Integer(value);
}

// Every float is stored as extended, whatever kind it was read as.
void TBinaryWriter::FloatValue(const TExtended& value, TFloatKind) {
    Tag(TValueTag::Extended);
    char bytes[kExtendedBytes];
    StoreExtended(value, bytes);
    out_.Append(std::string_view(bytes, sizeof bytes));
}

void TBinaryWriter::CurrencyValue(std::int64_t scaledBy10000) {
    Tag(TValueTag::Currency);
    Le(static_cast<std::uint64_t>(scaledBy10000), 8);
}

void TBinaryWriter::StringValue(std::string_view bytes) {
    if (bytes.size() <= kMaxShortString) {
        Tag(TValueTag::String);
        Le(bytes.size(), 1);
    } else {
        Tag(TValueTag::LString);
        Le(bytes.size(), 4);
    }
    out_.Append(bytes);
}

void TBinaryWriter::WideStringValue(std::u16string_view units) {
    Tag(TValueTag::WString);
    Le(units.size(), 4);
    std::string& raw = out_.Raw();
    for (const char16_t unit : units) {
        PutFixed16(raw, unit);
    }
    out_.FlushIfFull();
}

void TBinaryWriter::IdentValue(std::string_view ident) {
    Tag(TValueTag::Ident);
    ShortString(ident);
}

void TBinaryWriter::BooleanValue(bool value) {
    Tag(value ? TValueTag::True : TValueTag::False);
}
void TBinaryWriter::NilValue() {
    Tag(TValueTag::Nil);
}
void TBinaryWriter::NullValue() {
    Tag(TValueTag::Null);
}

void TBinaryWriter::BinaryValue(std::string_view bytes) {
    Tag(TValueTag::Binary);
    Le(bytes.size(), 4);
    out_.Append(bytes);
}

void TBinaryWriter::SetValue(std::span<const std::string_view> elements) {
    Tag(TValueTag::Set);
    for (const std::string_view element : elements) {
        ShortString(element);
    }
    out_.Append('\0');
}

void TBinaryWriter::BeginList() {
    Tag(TValueTag::List);
}
void TBinaryWriter::EndList() {
    out_.Append('\0');
}
void TBinaryWriter::BeginCollection() {
    Tag(TValueTag::Collection);
}

// An item with an index is the index followed straight by the item's properties.
void TBinaryWriter::BeginItem(std::optional<std::int64_t> index) {
    if (index) {
        Integer(*index);
    } else {
        Tag(TValueTag::List);
    }
}

void TBinaryWriter::EndItem() {
    out_.Append('\0');
}
void TBinaryWriter::EndCollection() {
    out_.Append('\0');
}

}  // namespace rtl::objstream
