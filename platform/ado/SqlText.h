// Statement text as the query and the drivers see it: the `:NAME` parameter markers and the
// dialect rewrites that every driver shares.
//
// A marker is a colon followed by letters, digits or underscores, outside quoted literals ('...'),
// quoted identifiers ("...", and `...` as MariaDB and some ODBC sources quote them), and comments
// (-- and /* */). A doubled colon ("::", a type cast)
// is no marker. Names compare without regard to letter case; a name used twice is one parameter.
// Pure functions of their input; any thread. Only SqlIdentifier raises (rtl::EArgumentError).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

struct ParsedSql {
    // The text between markers: Pieces.size() == Markers.size() + 1.
    std::vector<std::string> Pieces;
    // For each marker, the index into Names of the parameter it stands for.
    std::vector<int> Markers;
    // Parameter names in order of first appearance, as written.
    std::vector<std::string> Names;

    // The text with each marker replaced by placeholder(parameter index).
    [[nodiscard]] std::string Render(const std::function<std::string(int)>& placeholder) const;
};

[[nodiscard]] ParsedSql ParseSql(std::string_view sql);

// The Jet form "DELETE * FROM" becomes "DELETE FROM"; everything else stays as it is.
[[nodiscard]] std::string RewriteJetDelete(std::string_view sql);

// When sql is a single "SELECT * FROM ..." (no compound operator at the top level), the same
// statement selecting the constant 1 instead of every column; otherwise empty. Counting the rows
// of that form gives the same count without reading any column's content.
[[nodiscard]] std::string SelectOneForm(std::string_view sql);

// True for a plain SQL identifier: letters, digits and underscores, not starting with a digit.
[[nodiscard]] bool IsPlainIdentifier(std::string_view name);
// True for a double-quoted identifier ("ITEM_ID", "Item Name"): at least one character between the
// quotes, none of them a double quote or a control character.
[[nodiscard]] bool IsQuotedIdentifier(std::string_view name);

// A table or column name from a setting, as it goes into statement text. A plain identifier goes in
// as it stands (the engine folds or ignores its case as it always does); a double-quoted one goes in
// quoted, which both engines read as the exact name, so the engine keeps its case. Anything else
// could change what the statement does and raises rtl::EArgumentError naming the setting and the
// value, before any statement is built from it.
const std::string& SqlIdentifier(std::string_view setting, const std::string& name);

// The name an engine reports for the column an identifier denotes: a quoted identifier without its
// quotes, anything else as it is.
[[nodiscard]] std::string_view UnquotedIdentifier(std::string_view name);

// For each parameter of a simple statement (by its index in Names), the column that it is assigned
// to or compared with: "col = :P" (or "=, <>, <, >, <=, >=" either way round), "SET col = :P", and
// the column list of "INSERT INTO t (col, ...) VALUES (:P, ...)"; empty where no such column
// stands. Table is the first table the statement names after FROM, INTO or UPDATE. Both unquoted.
struct ParameterTargets {
    std::string Table;
    std::vector<std::string> Columns;
};
[[nodiscard]] ParameterTargets FindParameterTargets(const ParsedSql& sql);

}  // namespace ado
