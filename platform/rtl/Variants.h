// Variant: a value of one of a few kinds, as field values and statement parameters carry them.
//
// Kinds: empty (unassigned), null, 32-bit integer, 64-bit integer, double, date-time (a double of
// days since 30 December 1899), string (8-bit bytes), boolean and bytes. The As... conversions
// raise EVariantTypeCastError where the value cannot become the asked kind (null and text that is
// no number, among others). Values are plain copyable data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/rtl/Export.h"

namespace rtl {

enum class TVarType {
    varEmpty,
    varNull,
    varInteger,
    varInt64,
    varDouble,
    varDate,
    varString,
    varBoolean,
    varBytes
};

// Tags for the two kinds that share a C++ type with another.
struct VUZAZUZ_API DateTimeValue {
    double value;
};
struct VUZAZUZ_API BytesValue {
    std::string bytes;
};

class VUZAZUZ_API Variant {
  public:
    Variant() = default;  // empty
    Variant(std::int32_t v) : value_(v) {}
    Variant(std::int64_t v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(DateTimeValue v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(std::string_view v) : value_(std::string(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(bool v) : value_(v) {}
    Variant(BytesValue v) : value_(std::move(v)) {}

    [[nodiscard]] static Variant Null();
    [[nodiscard]] static Variant FromDateTime(double v) { return Variant(DateTimeValue{v}); }
    [[nodiscard]] static Variant FromBytes(std::string bytes) {
        return Variant(BytesValue{std::move(bytes)});
    }

    [[nodiscard]] TVarType VarType() const;
    [[nodiscard]] bool IsNull() const { return VarType() == TVarType::varNull; }
    [[nodiscard]] bool IsEmpty() const { return VarType() == TVarType::varEmpty; }
    [[nodiscard]] bool IsNumeric() const;

    // Integer conversions round doubles to the nearest integer (halves to even) and parse text; empty
    // gives 0. Null, and text or doubles out of range, raise EVariantTypeCastError.
    [[nodiscard]] std::int32_t AsInteger() const;
    [[nodiscard]] std::int64_t AsInt64() const;
    [[nodiscard]] double AsDouble() const;
    [[nodiscard]] double AsDateTime() const { return AsDouble(); }
    [[nodiscard]] bool AsBoolean() const;
    // Empty and null give the empty string; numbers their decimal text; date-times their double.
    [[nodiscard]] std::string AsString() const;

    // The platform's variant comparison: equal kinds compare their values, numbers compare across
    // kinds, null equals only null.
    [[nodiscard]] bool operator==(const Variant& other) const;

    [[nodiscard]] static const char* TypeName(TVarType type);

  private:
    struct NullValue {
        bool operator==(const NullValue&) const = default;
    };
    using Storage = std::variant<std::monostate, NullValue, std::int32_t, std::int64_t, double, DateTimeValue,
                                 std::string, bool, BytesValue>;
    explicit Variant(Storage s) : value_(std::move(s)) {}
    [[noreturn]] void CastError(TVarType to) const;

    Storage value_;
};

// The null value, as the platform names it.
[[nodiscard]] inline Variant Null() {
    return Variant::Null();
}

}  // namespace rtl
