/*
 * Parses a component stream in one forward pass and reports each element to the event sink as soon
 * as it is read. The cursor p_ is the shared state: Need checks it against end_ before bytes are
 * taken, and the small readers (Le, Bytes, ShortString, AtEnd) move it on. Run checks the
 * signature and enters ReadObject, which calls ReadValue for properties and itself for children;
 * ReadValue in turn recurses for lists and, through ReadItem, for collections. Errors throw out of
 * the whole walk, so the sink may already have received events for the part before the failure.
 */
#include "platform/rtl/objstream/BinaryReader.h"

#include "platform/rtl/Coding.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/Utf8.h"
#include "platform/rtl/objstream/Tags.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace rtl::objstream {

namespace {

class BinaryReader {
  public:
    BinaryReader(std::string_view bytes, TObjectEvents& events, std::int64_t baseOffset)
        : begin_(reinterpret_cast<const unsigned char*>(bytes.data())),
          p_(begin_),
          end_(begin_ + bytes.size()),
          base_(baseOffset),
          events_(events) {}

    std::size_t Run() {
        Need(sizeof kSignature, "signature");
        if (std::memcmp(p_, kSignature, sizeof kSignature) != 0) {
            Fail(p_, "Illegal stream image: signature TPF0 expected");
        }
        p_ += sizeof kSignature;
        ReadObject(0);
        // The count includes the signature, so a caller can find where the next data begins.
        return static_cast<std::size_t>(p_ - begin_);
    }

  private:
    // The place is passed in because the cursor has often moved on by the time a problem is known;
    // callers give the start of the offending element.
    [[noreturn]] void Fail(const unsigned char* at, const std::string& message) const {
        throw EReadError(message + " at offset " + std::to_string(base_ + (at - begin_)));
    }

    void Need(std::uint64_t count, const char* what) const {
        // Compares the bytes left with count instead of forming p_ + count, which could run past
        // the buffer or wrap for a large length.
        if (static_cast<std::uint64_t>(end_ - p_) < count) {
            Fail(p_, std::string("Stream read error: ") + what + " cut short");
        }
    }

    // A little-endian integer of 1, 2, 4 or 8 bytes.
    std::uint64_t Le(int bytes, const char* what) {
        Need(static_cast<std::uint64_t>(bytes), what);
        const auto* in = reinterpret_cast<const char*>(p_);
        // The cursor moves on before decoding; in still points at the integer.
        p_ += bytes;
        switch (bytes) {
            case 1:
                // Read as unsigned so that 0xFF gives 255, as length bytes need. Integer restores
                // the sign with its own casts.
                return static_cast<unsigned char>(*in);
            case 2:
                return DecodeFixed16(in);
            case 4:
                return DecodeFixed32(in);
            default:
                return DecodeFixed64(in);
        }
    }

    // The result is a view into the input, not a copy, so what the events receive this way stays
    // valid just as long as the caller's bytes.
    std::string_view Bytes(std::uint64_t count, const char* what) {
        Need(count, what);
        const std::string_view view(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(count));
        p_ += count;
        return view;
    }

    std::string_view ShortString(const char* what) { return Bytes(Le(1, what), what); }

    // True at a list terminator (which it consumes).
    bool AtEnd(const char* what) {
        Need(1, what);
        if (*p_ == 0) {
            ++p_;
            return true;
        }
        return false;
    }

    // Called before each descent into an object, list or collection, with one depth shared by all
    // three. It bounds the recursion, and with it the stack that a stream can use; depths 0 to
    // kMaxNesting - 1 pass.
    void Deeper(int depth) const {
        if (depth >= kMaxNesting) {
            Fail(p_, "Nesting deeper than " + std::to_string(kMaxNesting) + " levels");
        }
    }

    static bool IsIntegerTag(unsigned char tag) {
        return tag == static_cast<unsigned char>(TValueTag::Int8) ||
               tag == static_cast<unsigned char>(TValueTag::Int16) ||
               tag == static_cast<unsigned char>(TValueTag::Int32) ||
               tag == static_cast<unsigned char>(TValueTag::Int64);
    }

    // An integer value: tag and payload.
    std::int64_t Integer(const char* what) {
        // Keeps the tag's place for the error message, since Le moves past it.
        const unsigned char* at = p_;
        const auto tag = static_cast<TValueTag>(Le(1, what));
        switch (tag) {
            case TValueTag::Int8:
                // The narrow signed cast extends the sign: payload byte 0xFE becomes -2, not 254.
                return static_cast<std::int8_t>(Le(1, what));
            case TValueTag::Int16:
                return static_cast<std::int16_t>(Le(2, what));
            case TValueTag::Int32:
                return static_cast<std::int32_t>(Le(4, what));
            case TValueTag::Int64:
                return static_cast<std::int64_t>(Le(8, what));
            default:
                Fail(at, std::string("Integer expected for ") + what);
        }
    }

    void ReadObject(int depth) {
        Deeper(depth);
        TObjectHeader header;
        Need(1, "object header");
        // The first byte is either a flags byte, known by having all the kPrefixMask bits set, or
        // the length of the class name. It is consumed here just in the first case; otherwise
        // ShortString reads it.
        if ((*p_ & kPrefixMask) == kPrefixMask) {
            header.flags = *p_++ & (kFlagInherited | kFlagChildPos | kFlagInline);
            if ((header.flags & kFlagChildPos) != 0) {
                const unsigned char* at = p_;
                // The position is a tagged integer of any width, even Int64, so its range is
                // checked before it is narrowed to the header's 32-bit field.
                const std::int64_t position = Integer("child position");
                if (position < std::numeric_limits<std::int32_t>::min() ||
                    position > std::numeric_limits<std::int32_t>::max()) {
                    Fail(at, "Child position out of the 32-bit range");
                }
                header.position = static_cast<std::int32_t>(position);
            }
        }
        const unsigned char* classAt = p_;
        header.className = ShortString("class name");
        // Among children, a zero byte without a prefix has already been taken as the end of the
        // child list. This check therefore catches an empty name in the root object or after a
        // flags byte.
        if (header.className.empty()) {
            Fail(classAt, "Empty class name");
        }
        header.name = ShortString("object name");
        events_.BeginObject(header);
        // Two zero-terminated lists follow the header, properties and then children. A property
        // name begins with its length, so a zero length is the terminator and no name can be
        // empty.
        while (!AtEnd("property list")) {
            events_.Property(ShortString("property name"));
            ReadValue(depth);
        }
        while (!AtEnd("child list")) {
            ReadObject(depth + 1);
        }
        events_.EndObject();
    }

    void ReadItem(int depth) {
        std::optional<std::int64_t> index;
        // Reading *p_ needs no bounds check here: the caller's AtEnd has just found a byte that is
        // present and not zero. The tag is only looked at, because Integer reads it again itself.
        if (IsIntegerTag(*p_)) {
            // An item index is followed directly by the item's properties.
            index = Integer("collection item index");
        } else if (*p_ == static_cast<unsigned char>(TValueTag::List)) {
            ++p_;
        } else {
            Fail(p_, "Collection item expected, found tag " + std::to_string(*p_));
        }
        events_.BeginItem(index);
        while (!AtEnd("collection item")) {
            events_.Property(ShortString("property name"));
            // The item adds a level of its own, so nested collections use two levels each: for a
            // property value at depth 0, the outer one is checked at depth 1 and one inside its
            // item at depth 3.
            ReadValue(depth + 1);
        }
        events_.EndItem();
    }

    void ReadWide(std::uint64_t count) {
        // The length counts UTF-16 units, two bytes each. The product is formed in 64 bits, so the
        // largest 32-bit count cannot wrap, and Bytes proves the data is there before resize
        // allocates for it.
        const std::string_view raw = Bytes(count * 2, "wide string");
        wide_.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < wide_.size(); ++i) {
            wide_[i] = static_cast<char16_t>(DecodeFixed16(raw.data() + 2 * i));
        }
        events_.WideStringValue(wide_);
    }

    // UTF-8 strings are decoded to UTF-16, so that they continue as wide strings.
    void ReadUtf8String(std::uint64_t length) {
        const unsigned char* start = p_;
        const std::string_view raw = Bytes(length, "UTF-8 string");
        wide_.clear();
        for (std::size_t i = 0; i < raw.size();) {
            // DecodeUtf8 advances i. An error is reported at the start of the string's bytes, not
            // at the faulty one.
            const long code = DecodeUtf8(raw, i);
            if (code < 0) {
                Fail(start, "Malformed UTF-8 string");
            }
            AppendUtf16(code, wide_);
        }
        events_.WideStringValue(wide_);
    }

    void ReadFloat(const unsigned char* at, const TExtended& value, TFloatKind kind) {
        if (!value.HasDecimalForm()) {
            Fail(at, "Float value without a text form (infinity, NaN or unnormal)");
        }
        events_.FloatValue(value, kind);
    }

    void ReadValue(int depth) {
        const unsigned char* at = p_;
        const auto tagByte = static_cast<unsigned char>(Le(1, "value"));
        switch (static_cast<TValueTag>(tagByte)) {
            case TValueTag::Null:
                events_.NullValue();
                return;
            case TValueTag::List:
                Deeper(depth + 1);
                events_.BeginList();
                while (!AtEnd("list")) {
                    ReadValue(depth + 1);
                }
                events_.EndList();
                return;
            case TValueTag::Int8:
            case TValueTag::Int16:
            case TValueTag::Int32:
            case TValueTag::Int64:
                // Integer expects to read the tag itself, so the cursor goes back to it.
                p_ = at;
                events_.IntegerValue(Integer("integer"));
                return;
            case TValueTag::Extended:
                ReadFloat(at, LoadExtended(Bytes(kExtendedBytes, "extended").data()), TFloatKind::Extended);
                return;
            case TValueTag::Single:
                ReadFloat(at, ExtendedFromSingle(static_cast<std::uint32_t>(Le(4, "single"))),
                          TFloatKind::Single);
                return;
            case TValueTag::Date:
                ReadFloat(at, ExtendedFromDouble(BitsToDouble(Le(8, "date"))), TFloatKind::Date);
                return;
            case TValueTag::Currency:
                // The eight bytes are passed on as a scaled integer, with no detour through
                // floating point, so no digit is lost.
                events_.CurrencyValue(static_cast<std::int64_t>(Le(8, "currency")));
                return;
            case TValueTag::String:
                events_.StringValue(ShortString("string"));
                return;
            case TValueTag::LString:
                events_.StringValue(Bytes(Le(4, "long string"), "long string"));
                return;
            case TValueTag::WString:
            // Both tags raise the same event, so the sink cannot tell which was stored;
            // TBinaryWriter writes either as WString.
            case TValueTag::UString:
                ReadWide(Le(4, "wide string"));
                return;
            case TValueTag::Utf8String:
                ReadUtf8String(Le(4, "UTF-8 string"));
                return;
            case TValueTag::Ident:
                events_.IdentValue(ShortString("identifier"));
                return;
            case TValueTag::False:
            case TValueTag::True:
                events_.BooleanValue(tagByte == static_cast<unsigned char>(TValueTag::True));
                return;
            case TValueTag::Nil:
                events_.NilValue();
                return;
            case TValueTag::Binary:
                events_.BinaryValue(Bytes(Le(4, "binary data"), "binary data"));
                return;
            case TValueTag::Set:
                // The elements are views into the input, gathered in a vector that is reused. The
                // next set overwrites it, so a sink must copy the list if it keeps it.
                set_.clear();
                while (!AtEnd("set")) {
                    set_.push_back(ShortString("set element"));
                }
                events_.SetValue(set_);
                return;
            case TValueTag::Collection:
                Deeper(depth + 1);
                events_.BeginCollection();
                while (!AtEnd("collection")) {
                    ReadItem(depth + 1);
                }
                events_.EndCollection();
                return;
            // Known as a tag but not accepted as a value: it leaves the switch and fails as an
            // unknown byte does.
            case TValueTag::QWord:
                break;
        }
        Fail(at, "Invalid property type " + std::to_string(tagByte));
    }

    const unsigned char* const begin_;
    const unsigned char* p_;
    const unsigned char* const end_;
    // Used just for the offsets in error messages; it has no part in reading.
    const std::int64_t base_;
    TObjectEvents& events_;
    // Kept between strings to reuse its memory; its content is replaced by the next wide or UTF-8
    // string.
    std::u16string wide_;
    std::vector<std::string_view> set_;
};

}  // namespace

std::size_t ReadObjectBinary(std::string_view bytes, TObjectEvents& events, std::int64_t baseOffset) {
    return BinaryReader(bytes, events, baseOffset).Run();
}

}  // namespace rtl::objstream
