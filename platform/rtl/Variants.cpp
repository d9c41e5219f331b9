/*
 * Converts a tagged value between its kinds and compares two of them. The kind is read from the
 * position of the active alternative in value_, and each conversion switches on it. AsInteger
 * narrows what AsInt64 gives, while AsBoolean and the fractional cases of AsInt64 go through
 * AsDouble, so the parsing and null rules of those two carry over to their callers. Impossible
 * conversions end in CastError, which throws. Nothing here changes the value.
 */
#include "platform/rtl/Variants.h"

#include <cmath>
#include <limits>

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

Variant Variant::Null() {
    return Variant(Storage(NullValue{}));
}

TVarType Variant::VarType() const {
    // The index of the active alternative is taken as the enumerator, so Storage and TVarType must
    // list the kinds in the same order. A kind inserted into just one of them would mislabel those
    // after it.
    return static_cast<TVarType>(value_.index());
}

// Text is not numeric even when it holds digits; operator== relies on this to choose between
// comparing numbers and comparing text.
bool Variant::IsNumeric() const {
    switch (VarType()) {
        case TVarType::varInteger:
        case TVarType::varInt64:
        case TVarType::varDouble:
        case TVarType::varDate:
        case TVarType::varBoolean:
            return true;
        default:
            return false;
    }
}

const char* Variant::TypeName(TVarType type) {
    switch (type) {
        case TVarType::varEmpty:
            return "Empty";
        case TVarType::varNull:
            return "Null";
        case TVarType::varInteger:
            return "Integer";
        case TVarType::varInt64:
            return "Int64";
        case TVarType::varDouble:
            return "Double";
        case TVarType::varDate:
            return "Date";
        case TVarType::varString:
            return "String";
        case TVarType::varBoolean:
            return "Boolean";
        case TVarType::varBytes:
            return "Array Byte";
    }
    return "Unknown";
}

// Being noreturn, it lets the switches below end a case with this call and no return value. The
// message names the kind held now and the kind asked for.
void Variant::CastError(TVarType to) const {
    throw EVariantTypeCastError(std::string("Could not convert variant of type (") + TypeName(VarType()) +
                                ") into type (" + TypeName(to) + ")");
}

std::int64_t Variant::AsInt64() const {
    switch (VarType()) {
        case TVarType::varEmpty:
            return 0;
        case TVarType::varInteger:
            return std::get<std::int32_t>(value_);
        case TVarType::varInt64:
            return std::get<std::int64_t>(value_);
        case TVarType::varBoolean:
            // True is -1 as a number, here and in AsDouble, so Variant(true) equals Variant(-1)
            // but not Variant(1).
            return std::get<bool>(value_) ? -1 : 0;
        case TVarType::varDouble:
        case TVarType::varDate: {
            const double d = std::nearbyint(AsDouble());
            // The test is written as a negated range so that NaN fails it too. The upper bound is
            // exclusive because it is 2^63, one more than the largest 64-bit integer, and casting
            // it would be undefined.
            if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) {
                CastError(TVarType::varInt64);
            }
            return static_cast<std::int64_t>(d);
        }
        case TVarType::varString: {
            const auto& s = std::get<std::string>(value_);
            std::int64_t v = 0;
            if (TryStrToInt64(s, v)) {
                return v;
            }
            // Whole numbers are tried first, which keeps integers above 2^53 exact. Other numeric
            // text becomes a double and takes the rounding and range check above, so a parsed 2.5
            // gives 2.
            double d = 0;
            if (TryStrToFloat(s, d)) {
                return Variant(d).AsInt64();
            }
            CastError(TVarType::varInt64);
        }
        default:
            CastError(TVarType::varInt64);
    }
}

std::int32_t Variant::AsInteger() const {
    const std::int64_t v = AsInt64();
    // The range test must come before the cast, which would otherwise drop the high bits. A value
    // too large even for 64 bits has already failed in AsInt64, with Int64 named as the target.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        CastError(TVarType::varInteger);
    }
    return static_cast<std::int32_t>(v);
}

double Variant::AsDouble() const {
    switch (VarType()) {
        case TVarType::varEmpty:
            return 0;
        case TVarType::varInteger:
            return std::get<std::int32_t>(value_);
        case TVarType::varInt64:
            return static_cast<double>(std::get<std::int64_t>(value_));
        case TVarType::varBoolean:
            return std::get<bool>(value_) ? -1 : 0;
        case TVarType::varDouble:
            return std::get<double>(value_);
        case TVarType::varDate:
            return std::get<DateTimeValue>(value_).value;
        case TVarType::varString: {
            double d = 0;
            if (!TryStrToFloat(std::get<std::string>(value_), d)) {
                CastError(TVarType::varDouble);
            }
            return d;
        }
        default:
            CastError(TVarType::varDouble);
    }
}

bool Variant::AsBoolean() const {
    if (VarType() == TVarType::varBoolean) {
        return std::get<bool>(value_);
    }
    if (VarType() == TVarType::varString) {
        const auto& s = std::get<std::string>(value_);
        if (AnsiSameText(s, "true")) {
            return true;
        }
        if (AnsiSameText(s, "false")) {
            return false;
        }
    }
    // Text other than the two words must parse as a number here: "0" is false, "abc" raises. Null
    // raises as well, and empty is false.
    return AsDouble() != 0;
}

// Unlike the numeric conversions this one accepts null and bytes; the bytes come back unchanged.
std::string Variant::AsString() const {
    switch (VarType()) {
        case TVarType::varEmpty:
        case TVarType::varNull:
            return {};
        case TVarType::varInteger:
        case TVarType::varInt64:
            return IntToStr(AsInt64());
        case TVarType::varDouble:
        case TVarType::varDate:
            return FloatToStr(AsDouble());
        case TVarType::varString:
            return std::get<std::string>(value_);
        case TVarType::varBoolean:
            return std::get<bool>(value_) ? "True" : "False";
        case TVarType::varBytes:
            return std::get<BytesValue>(value_).bytes;
    }
    return {};
}

bool Variant::operator==(const Variant& other) const {
    const TVarType a = VarType();
    const TVarType b = other.VarType();
    // Null and empty are settled before the text comparison, because AsString turns both into an
    // empty string and would make them equal to each other and to Variant("").
    if (a == TVarType::varNull || b == TVarType::varNull) {
        return a == b;
    }
    if (a == TVarType::varEmpty || b == TVarType::varEmpty) {
        return a == b;
    }
    if (IsNumeric() && other.IsNumeric()) {
        return AsDouble() == other.AsDouble();
    }
    // A number against text compares by its text form: Variant(5) equals "5" but not "05". Boolean
    // text is case-sensitive here, so Variant(true) equals "True" and not "true".
    return AsString() == other.AsString();
}

}  // namespace rtl
