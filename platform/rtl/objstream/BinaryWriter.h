// The binary form's writer: turns the events into "TPF0" and the root object.
//
// Chooses the smallest integer tag, String or LString by length, WString for UTF-16 text and the
// Extended tag for every float; names longer than 255 bytes keep their first 255. Appends to the
// stream it is given (which must outlive it) through a buffer reserved up front; Finish() writes
// what is still buffered. Raises what the stream raises. Used from one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/objstream/Events.h"
#include "platform/rtl/objstream/OutputBuffer.h"
#include "platform/rtl/objstream/Tags.h"

namespace rtl::objstream {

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
    void TagAndLength(TValueTag tag, std::uint64_t length, int bytes);
    void CloseProperties();

    TOutputBuffer out_;
    // One entry per open object: true while its property list is still open.
    std::vector<bool> propertiesOpen_;
    bool signatureWritten_ = false;
};

}  // namespace rtl::objstream
