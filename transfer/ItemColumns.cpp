/*
 * Reads item columns as variants, converts them to an integer or a day count, and turns a failed
 * conversion into an error that quotes the offending value. Both readers fetch the value first and
 * report through one helper, so their messages share a form.
 */
#include "transfer/ItemColumns.h"

#include <cmath>

#include "database/ExplorerStatements.h"
#include "platform/ado/DataSet.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz {

namespace {

// The value as the user would recognise it: text in quotes, numbers as they are.
std::string Shown(const rtl::Variant& value) {
    if (value.VarType() == rtl::TVarType::varString) {
        return "'" + value.AsString() + "'";
    }
    if (value.VarType() == rtl::TVarType::varBytes) {
        return "binary data";
    }
    // NaN and the infinities are spelled out here, since they convert to a double and can be the
    // very value DateColumn refuses.
    const double number = value.AsDouble();
    return std::isnan(number)   ? "NaN"
           : std::isinf(number) ? (number < 0 ? "-Infinity" : "Infinity")
                                : value.AsString();
}

[[noreturn]] void NotA(const std::string& column, const rtl::Variant& value, const char* what) {
    throw rtl::EConvertError("the " + column + " column holds " + Shown(value) + ", which is not " + what);
}

}  // namespace

std::int32_t IntegerColumn(ado::TDataSet& query, const std::string& column) {
    return IntegerColumn(query.FieldByName(column), column);
}

std::int32_t IntegerColumn(const ado::TField& field, const std::string& column) {
    // Fetched outside the try, so the handler can still quote it and an error of reading the field
    // itself is not reworded.
    const rtl::Variant value = field.Value();
    try {
        return IntegerOrZero(value);
    } catch (const rtl::Exception&) {
        NotA(column, value, "a whole number from -2147483648 to 2147483647");
    }
}

double DateColumn(ado::TDataSet& query, const std::string& column) {
    const rtl::Variant value = query.FieldByName(column).Value();
    // Null is answered before the conversion, so a caller cannot tell it from a stored date of day
    // 0.
    if (value.IsNull()) {
        return 0.0;
    }
    double days = 0;
    try {
        days = value.AsDateTime();
    } catch (const rtl::Exception&) {
        NotA(column, value, "a date");
    }
    // A conversion can succeed and still give NaN or an infinity, which the handler above would
    // not see.
    if (!std::isfinite(days)) {
        NotA(column, value, "a date");
    }
    return days;
}

}  // namespace vuzazuz
