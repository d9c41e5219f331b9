// What drivers share for the statements of their own (the catalog, the dialect's texts).
//
// SelectRows runs a statement with `:NAME` markers through the driver's own Open, so that it takes
// its place in the connection's transaction and pipeline like any other, and answers the rows' values
// as the driver maps them. Raises what the driver raises. One thread at a time per connection.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ado/Driver.h"
#include "platform/rtl/Variants.h"

namespace ado {

// The rows of sql, with the values bound to its parameters in order.
[[nodiscard]] std::vector<std::vector<rtl::Variant>> SelectRows(
    DriverConnection& driver, std::string_view sql, std::initializer_list<rtl::Variant> values = {});

// Idle prepared statements kept per statement text for the next statement of the same text: at most
// maxTexts texts, the one that entered first leaving first. Statement is a handle that owns its
// statement (a std::unique_ptr with the engine's deleter); a default one is none. One thread.
template <class Statement>
class TStatementCache {
  public:
    explicit TStatementCache(std::size_t maxTexts) : maxTexts_(maxTexts) {}

    // An idle statement of the text, taken out of the cache; none when there is none.
    [[nodiscard]] Statement Take(const std::string& text) {
        const auto it = idle_.find(text);
        if (it == idle_.end()) {
            return Statement();
        }
        Statement statement = std::move(it->second);
        idle_.erase(it);
        return statement;
    }
    // Keeps the statement for its text. Out of memory it is released here instead.
    void Give(std::string text, Statement statement) noexcept {
        try {
            // A text counts once in the order, however often its statements come and go.
            if (std::find(order_.begin(), order_.end(), text) == order_.end()) {
                order_.push_back(text);
                if (order_.size() > maxTexts_) {
                    idle_.erase(order_.front());
                    order_.erase(order_.begin());
                }
            }
            idle_.emplace(std::move(text), std::move(statement));
        } catch (...) {
            // The statement goes with this frame.
        }
    }
    // Releases every idle statement (their plans would no longer fit a changed schema).
    void Clear() noexcept {
        idle_.clear();
        order_.clear();
    }

  private:
    std::size_t maxTexts_;
    std::unordered_multimap<std::string, Statement> idle_;
    std::vector<std::string> order_;  // texts in the order they entered the cache
};

// A key of the key lock as a 64-bit number: FNV-1a of its bytes (from basis), the same in every
// program and every driver (the README tells other programs how to compute it), so that clients of
// one database through different drivers exclude each other: PostgreSQL's advisory lock number,
// Firebird's lock row, the lock table's row through ODBC.
[[nodiscard]] std::int64_t KeyNumber(std::string_view key, std::uint64_t basis = 14695981039346656037ULL);

// The name of a server's named lock of a key of the database ("vuzazuz-" and 16 hex digits of the
// key's number, seeded with the database's name and a NUL): named locks belong to the whole server,
// and the database's name keeps two explorer databases on one server apart. MariaDB's GET_LOCK and
// SQL Server's application lock take it; it is plain hex, safe in a statement's text.
[[nodiscard]] std::string KeyLockName(std::string_view key, std::string_view database);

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
