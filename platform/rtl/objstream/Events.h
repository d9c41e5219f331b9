// The event interface that joins the object stream's readers to its writers.
//
// A reader walks one form (text or binary) of a streamed component held in memory and reports
// what it finds as a sequence of events; a writer turns that sequence into the other form, so each
// conversion is one reader joined to one writer (ObjectStream.h). Strings and names handed to an
// event are views that stay valid only for the duration of the call. An implementation may raise
// any error; the reader lets it pass. Objects are used from one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/objstream/Extended.h"

namespace rtl::objstream {

struct TObjectHeader {
    std::uint8_t flags = 0;     // kFlag... bits (Tags.h)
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

}  // namespace rtl::objstream
