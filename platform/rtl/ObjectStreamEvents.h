// The parts of the component-stream converter: one event interface, the two readers that feed it
// and the two writers that consume it.
//
// A reader walks one form (text or binary) of a streamed component held in memory and reports
// what it finds as a sequence of events; a writer turns that sequence into the other form, so each
// conversion is one reader joined to one writer (ObjectStream.h). Strings and names handed to an
// event are views that stay valid only for the duration of the call.
//
// The readers raise EParserError (text: what was expected, line and column) or EReadError (binary:
// what is wrong, stream offset); they never read outside the bytes they are given and limit the
// nesting of objects, lists and collections to kMaxNesting. The writers append to a TStream through
// a buffer of their own and raise what the stream raises. Objects are used from one thread.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/ObjectStreamFloat.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtl::objstream {

// Deeper nesting than real templates ever have; the limit keeps hostile input off the stack's end.
inline constexpr int kMaxNesting = 500;

// The binary form's value tags.
enum class TValueTag : std::uint8_t {
    Null = 0x00,
    List = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Extended = 0x05,
    String = 0x06,
    Ident = 0x07,
    False = 0x08,
    True = 0x09,
    Binary = 0x0A,
    Set = 0x0B,
    LString = 0x0C,
    Nil = 0x0D,
    Collection = 0x0E,
    Single = 0x0F,
    Currency = 0x10,
    Date = 0x11,
    WString = 0x12,
    Int64 = 0x13,
    Utf8String = 0x14,
    UString = 0x15,
    QWord = 0x16,
};

inline constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

// Object prefix flags (the low nibble of a prefix byte F0..FF).
inline constexpr std::uint8_t kFlagInherited = 1;
inline constexpr std::uint8_t kFlagChildPos = 2;
inline constexpr std::uint8_t kFlagInline = 4;

struct TObjectHeader {
    std::uint8_t flags = 0;     // kFlag... bits
    std::int32_t position = 0;  // meaningful when flags has kFlagChildPos
    std::string_view className;
    std::string_view name;  // empty for an object without a name
};

// Which binary tag a float came from; the text form marks the narrower kinds with a suffix.
enum class TFloatKind { Extended, Single, Date };

// The events of one streamed component, in document order:
//   BeginObject, then (Property, value)*, then child objects, then EndObject;
//   a value is one scalar call, or BeginList value* EndList, or
//   BeginCollection (BeginItem (Property, value)* EndItem)* EndCollection.
class TObjectEvents {
  public:
    virtual ~TObjectEvents() = default;
    virtual void BeginObject(const TObjectHeader& header) = 0;
    virtual void EndObject() = 0;
    virtual void Property(std::string_view name) = 0;

    virtual void IntegerValue(std::int64_t value) = 0;
    virtual void FloatValue(const TExtended& value, TFloatKind kind) = 0;
    virtual void CurrencyValue(std::int64_t scaledBy10000) = 0;
    virtual void StringValue(std::string_view bytes) = 0;         // 8-bit characters
    virtual void WideStringValue(std::u16string_view units) = 0;  // UTF-16 code units
    virtual void IdentValue(std::string_view ident) = 0;
    virtual void BooleanValue(bool value) = 0;
    virtual void NilValue() = 0;
    virtual void NullValue() = 0;
    virtual void BinaryValue(std::string_view bytes) = 0;
    virtual void SetValue(std::span<const std::string_view> elements) = 0;
    virtual void BeginList() = 0;
    virtual void EndList() = 0;
    virtual void BeginCollection() = 0;
    virtual void BeginItem(std::optional<std::int64_t> index) = 0;
    virtual void EndItem() = 0;
    virtual void EndCollection() = 0;
};

// Reads the text form and answers how many bytes it consumed: the root object up to its closing
// `end` and the blanks after it. What follows is not looked at, not even up to a NUL byte (which
// ends text input anyway). Messages name the line and column.
std::size_t ReadObjectText(std::string_view text, TObjectEvents& events);

// Reads the binary form (signature included) and answers how many bytes the root object took;
// bytes after it are not looked at. Offsets in messages count from baseOffset.
std::size_t ReadObjectBinary(std::string_view bytes, TObjectEvents& events, std::int64_t baseOffset = 0);

// Collects output and hands it to a stream in large pieces.
class TOutputBuffer {
  public:
    explicit TOutputBuffer(TStream& target) : target_(target) { data_.reserve(kChunk + 1024); }
    void Append(std::string_view bytes) {
        data_.append(bytes);
        FlushIfFull();
    }
    void Append(char c) {
        data_.push_back(c);
        FlushIfFull();
    }
    std::string& Raw() { return data_; }
    void FlushIfFull() {
        if (data_.size() >= kChunk) {
            Flush();
        }
    }
    void Flush() {
        target_.WriteString(data_);
        data_.clear();
    }

  private:
    static constexpr std::size_t kChunk = 64 * 1024;
    TStream& target_;
    std::string data_;
};

// Writes the binary form, signature first, choosing the smallest integer tag and the string tags
// as ObjectTextToBinary documents. Finish() writes what is still buffered.
class TBinaryWriter final : public TObjectEvents {
  public:
    explicit TBinaryWriter(TStream& target) : out_(target) {}
    void Finish() { out_.Flush(); }

    void BeginObject(const TObjectHeader& header) override;
    void EndObject() override;
    void Property(std::string_view name) override;
    void IntegerValue(std::int64_t value) override;
    void FloatValue(const TExtended& value, TFloatKind kind) override;
    void CurrencyValue(std::int64_t scaledBy10000) override;
    void StringValue(std::string_view bytes) override;
    void WideStringValue(std::u16string_view units) override;
    void IdentValue(std::string_view ident) override;
    void BooleanValue(bool value) override;
    void NilValue() override;
    void NullValue() override;
    void BinaryValue(std::string_view bytes) override;
    void SetValue(std::span<const std::string_view> elements) override;
    void BeginList() override;
    void EndList() override;
    void BeginCollection() override;
    void BeginItem(std::optional<std::int64_t> index) override;
    void EndItem() override;
    void EndCollection() override;

  private:
    void Tag(TValueTag tag) { out_.Append(static_cast<char>(tag)); }
    void ShortString(std::string_view s);
    void Integer(std::int64_t value);
    void Le(std::uint64_t value, int bytes);
    void CloseProperties();

    TOutputBuffer out_;
    // One entry per open object: true while its property list is still open.
    std::vector<bool> propertiesOpen_;
    bool signatureWritten_ = false;
};

// Writes the text form in the original platform's layout: two spaces per level, CR LF line ends,
// strings of more than 64 characters in 64-character pieces joined by " +", binary data 32 bytes a
// line, floats in their shortest exact decimal form. Finish() writes what is still buffered.
// Floats must have a decimal form (the binary reader refuses infinities, NaNs and unnormals).
class TTextWriter final : public TObjectEvents {
  public:
    explicit TTextWriter(TStream& target) : out_(target) {}
    void Finish() { out_.Flush(); }

    void BeginObject(const TObjectHeader& header) override;
    void EndObject() override;
    void Property(std::string_view name) override;
    void IntegerValue(std::int64_t value) override;
    void FloatValue(const TExtended& value, TFloatKind kind) override;
    void CurrencyValue(std::int64_t scaledBy10000) override;
    void StringValue(std::string_view bytes) override;
    void WideStringValue(std::u16string_view units) override;
    void IdentValue(std::string_view ident) override;
    void BooleanValue(bool value) override;
    void NilValue() override;
    void NullValue() override;
    void BinaryValue(std::string_view bytes) override;
    void SetValue(std::span<const std::string_view> elements) override;
    void BeginList() override;
    void EndList() override;
    void BeginCollection() override;
    void BeginItem(std::optional<std::int64_t> index) override;
    void EndItem() override;
    void EndCollection() override;

  private:
    enum class Frame : std::uint8_t { Object, List, Collection, Item };
    void BeforeValue();
    void AfterValue();
    void Word(std::string_view text);
    void NewLine(int level);
    void Indent(int level);
    template <typename Units>
    void QuotedString(const Units& units);
    [[nodiscard]] int Level() const { return level_; }

    TOutputBuffer out_;
    std::vector<Frame> frames_;
    int level_ = 0;  // indentation level of the line being written
};

}  // namespace rtl::objstream
