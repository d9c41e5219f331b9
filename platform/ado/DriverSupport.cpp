#include "platform/ado/DriverSupport.h"

namespace ado {

std::vector<std::vector<rtl::Variant>> SelectRows(DriverConnection& driver, std::string_view sql,
                                                  std::initializer_list<rtl::Variant> values) {
    const ParsedSql parsed = ParseSql(sql);
    std::vector<BoundValue> bound;
    bound.reserve(values.size());
    for (const rtl::Variant& value : values) {
        bound.push_back({TFieldType::ftUnknown, &value});
    }
    std::vector<std::vector<rtl::Variant>> rows;
    const std::unique_ptr<DriverResult> result = driver.Open(parsed, bound);
    for (; !result->Eof(); result->Next()) {
        std::vector<rtl::Variant>& row = rows.emplace_back();
        for (int column = 0; column < result->ColumnCount(); ++column) {
            row.push_back(result->Value(column));
        }
    }
    return rows;
}

std::string Quoted(std::string_view name, char open, char close) {
    std::string text(1, open);
    for (const char c : name) {
        text += c;
        if (c == close) {
            text += close;
        }
    }
    return text + close;
}

std::string StringLiteral(std::string_view text) {
    return Quoted(text, '\'', '\'');
}

}  // namespace ado
