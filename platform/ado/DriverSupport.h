// What drivers share for the statements of their own (the catalog, the dialect's texts).
//
// SelectRows runs a statement with `:NAME` markers through the driver's own Open, so that it takes
// its place in the connection's transaction and pipeline like any other, and answers the rows' values
// as the driver maps them. Raises what the driver raises. One thread at a time per connection.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/Driver.h"
#include "platform/rtl/Variants.h"

namespace ado {

// The rows of sql, with the values bound to its parameters in order.
[[nodiscard]] std::vector<std::vector<rtl::Variant>> SelectRows(
    DriverConnection& driver, std::string_view sql, std::initializer_list<rtl::Variant> values = {});

// The name between quote characters, each quote character inside it doubled: "a""b".
[[nodiscard]] std::string Quoted(std::string_view name, char open, char close);

// "CREATE TABLE name (column TYPE, ...)" for the table, each column of the type that typeOf gives
// its kind (the engine's text for it).
[[nodiscard]] std::string CreateTableText(const TTableSpec& table,
                                          const std::function<std::string(TColumnKind)>& typeOf);

// A string literal of standard SQL: 'it''s'.
[[nodiscard]] std::string StringLiteral(std::string_view text);

// The file of an embedded engine's database as its connection opened it (its device and inode then),
// for CheckStillThere; nothing where the name could not be looked at.
struct TOpenedFile {
    std::string Path;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
};
[[nodiscard]] std::optional<TOpenedFile> OpenedFile(const std::string& path);

// Raises EDatabaseError when the file's name no longer names the file opened (removed, or another
// put in its place; moved: the engine knows it moved), in words that say where what the connection
// wrote (wrote: whether it changed anything) went: into the file opened, and into its -wal where one
// was left beside the name. Nothing where the name cannot be looked at now.
void CheckOpenedFile(const TOpenedFile& opened, bool moved, bool wrote);

}  // namespace ado
