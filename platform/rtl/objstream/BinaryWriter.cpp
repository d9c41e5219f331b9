/*
 * Encodes each event straight into the output buffer, in the order the events arrive, with no tree
 * kept in memory. The events must therefore come properly nested: an object's properties before
 * its children, and a value after each property name. The one structure remembered is
 * propertiesOpen_, a stack that tells when an object's property list still needs its terminator,
 * since no event announces that. Finish must be called after the last event, or buffered bytes may
 * not reach the stream.
 */
#include "platform/rtl/objstream/BinaryWriter.h"

#include "platform/rtl/Coding.h"

#include <algorithm>
#include <limits>

namespace rtl::objstream {

namespace {

// A little-endian integer of 1, 2, 4 or 8 bytes at p; the end of what was written.
char* PutLe(char* p, std::uint64_t value, int bytes) {
    switch (bytes) {
        case 1:
            *p = static_cast<char>(value);
            break;
        case 2:
            EncodeFixed16(p, static_cast<std::uint16_t>(value));
            break;
        case 4:
            EncodeFixed32(p, static_cast<std::uint32_t>(value));
            break;
        default:
            EncodeFixed64(p, value);
            break;
    }
    return p + bytes;
}

// UTF-16 units go out in pieces of this many.
constexpr std::size_t kWidePiece = TOutputBuffer::kCapacity / 4;

}  // namespace

// A tag and a length of 1, 2, 4 or 8 bytes.
void TBinaryWriter::TagAndLength(TValueTag tag, std::uint64_t length, int bytes) {
    // Reserves for the largest case, a tag and eight bytes; Commit receives the end of what was
    // really written, so shorter forms leave no gap.
    char* p = out_.Reserve(9);
    *p = static_cast<char>(tag);
    out_.Commit(PutLe(p + 1, length, bytes));
}

// Longer names and identifiers keep their first 255 bytes: the length byte cannot say more.
void TBinaryWriter::ShortString(std::string_view s) {
    s = s.substr(0, kMaxShortString);
    char* p = out_.Reserve(1 + s.size());
    *p++ = static_cast<char>(s.size());
    out_.Commit(PutBytes(p, s));
}

void TBinaryWriter::Integer(std::int64_t value) {
    // The unsigned copy keeps the two's complement bits, and PutLe stores the low bytes: -2 goes
    // out as the single byte 0xFE, which BinaryReader extends back to -2.
    const auto bits = static_cast<std::uint64_t>(value);
    // The narrowest range is tried first: 127 takes Int8, 128 and -129 take Int16, 40000 takes
    // Int32.
    if (value >= std::numeric_limits<std::int8_t>::min() &&
        value <= std::numeric_limits<std::int8_t>::max()) {
        TagAndLength(TValueTag::Int8, bits, 1);
    } else if (value >= std::numeric_limits<std::int16_t>::min() &&
               value <= std::numeric_limits<std::int16_t>::max()) {
        TagAndLength(TValueTag::Int16, bits, 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() &&
               value <= std::numeric_limits<std::int32_t>::max()) {
        TagAndLength(TValueTag::Int32, bits, 4);
    } else {
        TagAndLength(TValueTag::Int64, bits, 8);
    }
}

// Ends the innermost object's property list once. Clearing the flag makes later calls do nothing,
// so a second child adds no second terminator.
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
    // Closes the parent's property list before the child's first byte; for the root the stack is
    // empty and nothing is written.
    CloseProperties();
    // Without flags no prefix byte is written, and the object begins directly with its class
    // name's length, which is how BinaryReader tells the two forms apart.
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
    // An object without children gets two zero bytes, one for each list. With children the first
    // was written before the first child, so just the child list is ended here. Each call must
    // match an earlier BeginObject, whose entry is popped.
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
    char* p = out_.Reserve(1 + kExtendedBytes);
    *p = static_cast<char>(TValueTag::Extended);
    StoreExtended(value, p + 1);
    out_.Commit(p + 1 + kExtendedBytes);
}

void TBinaryWriter::CurrencyValue(std::int64_t scaledBy10000) {
    // The length slot carries the amount itself: 1.5 is stored as the 64-bit integer 15000.
    TagAndLength(TValueTag::Currency, static_cast<std::uint64_t>(scaledBy10000), 8);
}

void TBinaryWriter::StringValue(std::string_view bytes) {
    // Text of exactly kMaxShortString bytes still fits the one-byte length; one byte more switches
    // to LString with a four-byte length.
    if (bytes.size() <= kMaxShortString) {
        char* p = out_.Reserve(2 + bytes.size());
        p[0] = static_cast<char>(TValueTag::String);
        p[1] = static_cast<char>(bytes.size());
        out_.Commit(PutBytes(p + 2, bytes));
        return;
    }
    TagAndLength(TValueTag::LString, bytes.size(), 4);
    out_.Append(bytes);
}

void TBinaryWriter::WideStringValue(std::u16string_view units) {
    // The stored length counts units, not bytes; BinaryReader doubles it when it takes the data.
    TagAndLength(TValueTag::WString, units.size(), 4);
    for (std::size_t at = 0; at < units.size(); at += kWidePiece) {
        // A full piece takes 2 * kWidePiece bytes, half the buffer's capacity, so a string of any
        // length passes through reservations that fit. The last piece holds what remains.
        const std::size_t count = std::min(kWidePiece, units.size() - at);
        char* p = out_.Reserve(2 * count);
        for (std::size_t i = 0; i < count; ++i, p += 2) {
            EncodeFixed16(p, units[at + i]);
        }
        out_.Commit(p);
    }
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
    TagAndLength(TValueTag::Binary, bytes.size(), 4);
    out_.Append(bytes);
}

// A set has no count: it ends at a zero byte where the next element's length would stand, so
// elements must not be empty.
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
        // The integer's tag takes the place of the List tag, and BinaryReader decides by that
        // first byte whether an index is present.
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
