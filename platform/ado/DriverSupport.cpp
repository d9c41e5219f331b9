#include "platform/ado/DriverSupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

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

std::string CreateTableText(const TTableSpec& table, const std::function<std::string(TColumnKind)>& typeOf) {
    std::string columns;
    for (const TColumnSpec& column : table.Columns) {
        columns += (columns.empty() ? "" : ", ") + column.Name + " " + typeOf(column.Kind);
    }
    return "CREATE TABLE " + table.Name + " (" + columns + ")";
}

std::string StringLiteral(std::string_view text) {
    return Quoted(text, '\'', '\'');
}

std::optional<TOpenedFile> OpenedFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return TOpenedFile{path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void CheckOpenedFile(const TOpenedFile& opened, bool moved, bool wrote) {
    struct stat now {};
    const bool there = ::stat(opened.Path.c_str(), &now) == 0;
    if (!there && errno != ENOENT && errno != ENOTDIR) {
        return;  // the name cannot be looked at now: nothing to tell
    }
    if (there && !moved && static_cast<std::uint64_t>(now.st_dev) == opened.Device &&
        static_cast<std::uint64_t>(now.st_ino) == opened.Inode) {
        return;
    }
    const std::string& path = opened.Path;
    std::string text = "the database file " + path +
                       (there ? " was replaced by another file" : " was removed") +
                       " while this program had it open";
    if (!wrote) {
        throw EDatabaseError(
            text + "; what it read came from the file it had opened, which is no longer at that name");
    }
    text += ": what it wrote went into the file it had opened, which is no longer at that name";
    std::error_code ec;
    if (std::filesystem::exists(path + "-wal", ec)) {
        throw EDatabaseError(text + ", and into " + path + "-wal, left beside it (move " + path +
                             "-wal and " + path + "-shm away before " + path + " is opened again)");
    }
    throw EDatabaseError(text + ", and is lost with it");
}

std::int64_t KeyNumber(std::string_view key, std::uint64_t basis) {
    std::uint64_t hash = basis;
    for (const char c : key) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return static_cast<std::int64_t>(hash);
}

std::string KeyLockName(std::string_view key, std::string_view database) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto seed = static_cast<std::uint64_t>(KeyNumber(std::string(database) + '\0'));
    auto number = static_cast<std::uint64_t>(KeyNumber(key, seed));
    std::string hex(16, '0');
    for (std::size_t i = hex.size(); i-- > 0; number >>= 4) {
        hex[i] = kHex[number & 0xF];
    }
    return "vuzazuz-" + hex;
}

}  // namespace ado
