// The floor of the whole-run comparison on MariaDB (bench/compare.sh): the same work as a vuzazuz
// command, done with direct libmariadb calls and plain files. The data set is bench_Floor's (its
// gen and sql commands take mysql:// URLs as well).
//
//   bench_FloorMariaDb export URL DIR       one select of every item, one file per row
//   bench_FloorMariaDb list URL [--heads]   one select of the items' listed columns, printed (with
//                                           --heads each template's first bytes as well)
//   bench_FloorMariaDb import URL DIR       one insert per file, one transaction each
// URL is a mysql:// or mariadb:// URL as vuzazuz takes it.
#include <mysql.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/mariadb/MariaDbDriver.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

void WriteFile(const fs::path& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        Fail("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Server {
    explicit Server(const std::string& url) : conn(mysql_init(nullptr)) {
        const ado::mariadb::TServerAddress a = ado::mariadb::ParseServerUrl(url);
        mysql_options(conn, MYSQL_SET_CHARSET_NAME, "binary");
        const auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        if (mysql_real_connect(conn, orNull(a.Host), orNull(a.User), orNull(a.Password), a.Database.c_str(),
                               a.Port, orNull(a.Socket), 0) == nullptr) {
            Fail(mysql_error(conn));
        }
    }
    ~Server() { mysql_close(conn); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void Query(const char* sql) const {
        if (mysql_real_query(conn, sql, std::char_traits<char>::length(sql)) != 0) {
            Fail(mysql_error(conn));
        }
    }
    // The rows as the server sends them, one at a time.
    MYSQL_RES* Rows(const char* sql) const {
        Query(sql);
        MYSQL_RES* res = mysql_use_result(conn);
        if (res == nullptr) {
            Fail(mysql_error(conn));
        }
        return res;
    }
    MYSQL* conn;
};

constexpr const char* kExportSql = "SELECT ItemId, Template FROM RBITEM ORDER BY ItemId";
constexpr const char* kListSql =
    "SELECT ItemId, FolderId, Name, Size, ItemType, Modified FROM RBITEM ORDER BY FolderId, ItemId";
constexpr const char* kListHeadsSql =
    "SELECT ItemId, FolderId, Name, Size, ItemType, Modified, SUBSTRING(Template, 1, 8) FROM RBITEM ORDER BY "
    "FolderId, ItemId";

void Export(const std::string& url, const fs::path& dir) {
    fs::create_directories(dir);
    const Server s(url);
    MYSQL_RES* res = s.Rows(kExportSql);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        WriteFile(dir / (std::string(row[0], lengths[0]) + ".vav"), row[1], lengths[1]);
    }
    if (mysql_errno(s.conn) != 0) {
        Fail(mysql_error(s.conn));
    }
    mysql_free_result(res);
}

void List(const std::string& url, bool heads) {
    const Server s(url);
    MYSQL_RES* res = s.Rows(heads ? kListHeadsSql : kListSql);
    const unsigned columns = mysql_num_fields(res);
    std::string out;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        out.clear();
        for (unsigned i = 0; i < columns; ++i) {
            if (row[i] != nullptr) {
                out.append(row[i], lengths[i]);
            }
            out += ' ';
        }
        std::puts(out.c_str());
    }
    mysql_free_result(res);
}

void Import(const std::string& url, const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    const Server s(url);
    MYSQL_STMT* stmt = mysql_stmt_init(s.conn);
    const std::string insert =
        "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Template) VALUES (0, ?, ?, 1, ?)";
    if (stmt == nullptr || mysql_stmt_prepare(stmt, insert.data(), insert.size()) != 0) {
        Fail(mysql_error(s.conn));
    }
    for (const fs::path& file : files) {
        std::string bytes = ReadFile(file);
        std::string name = file.stem().string();
        long long size = static_cast<long long>(bytes.size());
        unsigned long nameLength = name.size();
        unsigned long bytesLength = bytes.size();
        MYSQL_BIND binds[3] = {};
        binds[0].buffer_type = MYSQL_TYPE_STRING;
        binds[0].buffer = name.data();
        binds[0].buffer_length = nameLength;
        binds[0].length = &nameLength;
        binds[1].buffer_type = MYSQL_TYPE_LONGLONG;
        binds[1].buffer = &size;
        binds[2].buffer_type = MYSQL_TYPE_LONG_BLOB;
        binds[2].buffer = bytes.data();
        binds[2].buffer_length = bytesLength;
        binds[2].length = &bytesLength;
        s.Query("START TRANSACTION");
        if (mysql_stmt_bind_param(stmt, binds) != 0 || mysql_stmt_execute(stmt) != 0) {
            Fail(mysql_stmt_error(stmt));
        }
        s.Query("COMMIT");
    }
    mysql_stmt_close(stmt);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "export") {
            Export(args[1], args[2]);
        } else if ((args.size() == 2 || (args.size() == 3 && args[2] == "--heads")) && args[0] == "list") {
            List(args[1], args.size() == 3);
        } else if (args.size() == 3 && args[0] == "import") {
            Import(args[1], args[2]);
        } else {
            std::cerr << "usage: bench_FloorMariaDb export|list|import URL ...\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_FloorMariaDb: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
