// Statement text as the query and the drivers see it: the `:NAME` parameter markers and the
// dialect rewrites that every driver shares.
//
// A marker is a colon followed by letters, digits or underscores, outside quoted literals ('...'),
// quoted identifiers ("..."), and comments (-- and /* */). A doubled colon ("::", a type cast)
// is no marker. Names compare without regard to letter case; a name used twice is one parameter.
// Pure functions of their input; raise nothing; any thread.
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

}  // namespace ado
