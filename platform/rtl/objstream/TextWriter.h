// The text form's writer: turns the events into "object Name: TClass ... end".
//
// Writes the original platform's layout: two spaces per level, CR LF line ends, strings of more
// than 64 characters in 64-character pieces joined by " +", binary data 32 bytes a line, floats in
// their shortest exact decimal form. Floats must have a decimal form (the binary reader refuses
// infinities, NaNs and unnormals). Appends to the stream it is given (which must outlive it)
// through a buffer reserved up front; Finish() writes what is still buffered. Raises what the
// stream raises. Used from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/objstream/Events.h"
#include "platform/rtl/objstream/OutputBuffer.h"

namespace rtl::objstream {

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
    [[nodiscard]] char* BeginValue(std::size_t bytes);
    void EndValue(char* p);
    void BeforeValue();
    void AfterValue();
    void Word(std::string_view text);
    template <typename Units>
    void QuotedString(const Units& units);

    TOutputBuffer out_;
    std::vector<Frame> frames_;
    int level_ = 0;  // indentation level of the line being written
    std::string floatText_;
};

}  // namespace rtl::objstream
