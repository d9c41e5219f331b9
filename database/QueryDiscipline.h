// The steps every statement of the component takes on its one query object, in one place.
//
// Close the query (ending what the previous statement left open), make the statement its only
// line, then set the named parameters: integers as 32-bit variants, strings unchanged, date-times
// as doubles, blobs with their field type first. Names put into the text by a statement that does
// not refresh them go through SqlName. Raises ado::EDatabaseError for a parameter the statement does
// not have, rtl::EArgumentError for a name that is no identifier. Used by the item and folder
// statements only; user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"
#include "platform/ado/SqlText.h"

namespace vuzazuz::statement {

// A table or column setting as the query's engine takes it in text (see ado::TADOConnection::SqlName).
inline std::string SqlName(const ado::TADOQuery& query, const char* setting, const std::string& value) {
    return ado::SqlName(query.Connection(), setting, value);
}

inline void Replace(ado::TADOQuery& query, std::string sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(std::move(sql));
}

// Serialises, until the transaction on the query's connection ends, the work of every connection
// on the name under one parent (kind tells folders from items): what a look-up found stays so
// until an insert that depends on it is done.
inline void LockName(ado::TADOQuery& query, std::string_view kind, std::int32_t parentId,
                     std::string_view name) {
    if (ado::TADOConnection* connection = query.Connection()) {
        std::string key(kind);
        key += '\x1f';
        key += std::to_string(parentId);
        key += '\x1f';
        key += name;
        connection->LockKey(key);
    }
}

inline void SetInteger(ado::TADOQuery& query, std::string_view name, std::int32_t value) {
    query.ParamByName(name).Value = rtl::Variant(value);
}

inline void SetString(ado::TADOQuery& query, std::string_view name, std::string_view value) {
    query.ParamByName(name).Value = rtl::Variant(std::string(value));
}

inline void SetFloat(ado::TADOQuery& query, std::string_view name, double value) {
    query.ParamByName(name).Value = rtl::Variant(value);
}

inline void SetBlob(ado::TADOQuery& query, std::string_view name, ado::TFieldType type,
                    std::string_view value) {
    ado::TParameter& parameter = query.ParamByName(name);
    parameter.DataType = type;
    parameter.Value = rtl::Variant(std::string(value));
}

}  // namespace vuzazuz::statement
