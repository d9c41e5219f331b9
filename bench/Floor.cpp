// The floor of the whole-run comparison (bench/compare.sh): the same work as a vuzazuz command,
// done with direct sqlite3 and libpq calls and plain files, plus the data set the runs share.
//
//   bench_Floor gen URL REPORTS FOLDERS   fills an explorer database made by `vuzazuz init`: FOLDERS
//                                         folders four levels deep, REPORTS text templates of 5-50 KB
//   bench_Floor export URL DIR            one select of every item, one file per row
//   bench_Floor list URL [--heads]        one select of the items' listed columns, printed (with
//                                         --heads each template's first bytes as well)
//   bench_Floor import URL DIR            one insert per file, one transaction each (SQLite: WAL,
//                                         synchronous NORMAL)
//   bench_Floor read DIR                  lists the directory and reads every file of it whole
//   bench_Floor sql URL STATEMENT         runs one statement (the script drops indexes with it)
// URL is sqlite:PATH or a postgresql:// URI; gen and sql take any URL vuzazuz takes (the MariaDB
// and Firebird floors, bench_FloorMariaDb and bench_FloorFirebird, use them).
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/ADOQuery.h"

namespace {

namespace fs = std::filesystem;

// Ends the run on a failed call: the exception unwinds to main, which prints its text after the
// program's name and returns 1.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// A search that starts at position 0 can match only there, so this is a prefix test. A URL without
// the prefix is handed to libpq.
bool IsSqlite(const std::string& url) {
    return url.rfind("sqlite:", 0) == 0;
}

// The same text form for a given size and seed, every run.
std::string Template(std::size_t size, unsigned seed) {
    std::string text = "object ppReport" + std::to_string(seed) + ": TppReport\r\n";
    // Whole lines are added until the size is reached, so the text runs past it by at most one
    // line, plus the closing end.
    for (unsigned line = 0; text.size() < size; ++line) {
        text += "  Line" + std::to_string(line) + " = '";
        for (int i = 0; i < 60; ++i) {
            text += static_cast<char>('a' + (seed * 31 + line * 7 + i) % 26);
        }
        text += "'\r\n";
    }
    return text + "end\r\n";
}

void Generate(const std::string& url, int reports, int folders) {
    ado::TADOConnection connection(url);
    connection.BeginTrans();
    ado::TADOQuery q(&connection);
    // Four levels: each folder's parent is a folder made before it, a quarter of the way back, or
    // that folder's nearest ancestor above the fourth level.
    std::vector<int> depth(static_cast<std::size_t>(folders) + 1, 0);
    for (int id = 1; id <= folders; ++id) {
        int parent = id <= 4 ? 0 : id / 4;
        while (parent != 0 && depth[static_cast<std::size_t>(parent)] >= 4) {
            parent /= 4;
        }
        depth[static_cast<std::size_t>(id)] = parent == 0 ? 1 : depth[static_cast<std::size_t>(parent)] + 1;
        q.Close();
        q.SQL().Clear();
        q.SQL().Add("INSERT INTO RBFOLDER (FolderId, Name, ParentId) VALUES (:I, :N, :P)");
        q.ParamByName("I").Value = id;
        q.ParamByName("N").Value = "Folder " + std::to_string(id);
        q.ParamByName("P").Value = parent;
        q.ExecSQL();
    }
    for (int item = 1; item <= reports; ++item) {
        const std::string body =
            Template(5000 + static_cast<std::size_t>(item * 7919 % 45000), static_cast<unsigned>(item));
        q.Close();
        q.SQL().Clear();
        q.SQL().Add(
            "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Modified, Deleted, Template) VALUES (:F, "
            ":N, :S, "
            "1, 45000.5, 0, :T)");
        q.ParamByName("F").Value = item % folders + 1;
        q.ParamByName("N").Value = "Report " + std::to_string(item);
        q.ParamByName("S").Value = static_cast<std::int32_t>(body.size());
        q.ParamByName("T").DataType = ado::TFieldType::ftBlob;
        q.ParamByName("T").Value = rtl::Variant::FromBytes(body);
        q.ExecSQL();
    }
    q.Close();
    connection.CommitTrans();
    if (url.rfind("postgres", 0) == 0) {
        connection.Execute("ANALYZE");
    }
}

// Goes through TADOConnection rather than the two holders below, so one path takes both forms of
// URL.
void Execute(const std::string& url, const std::string& sql) {
    ado::TADOConnection connection(url);
    connection.Execute(sql);
}

void WriteFile(const fs::path& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The tests run left to right, so nothing is written to a file that did not open. The result
    // of fclose counts too, because buffered bytes may reach the disk only then.
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        Fail("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns the connection, while a statement from Prepare belongs to the caller. It must be finalized
// before this object goes, since sqlite3_close refuses a connection that still has statements.
struct Sqlite {
    explicit Sqlite(const std::string& url) {
        // Cuts off the seven characters of "sqlite:", so callers check IsSqlite first:
        // "sqlite:/tmp/a.db" opens "/tmp/a.db".
        if (sqlite3_open(url.substr(7).c_str(), &db) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db));
        }
    }
    ~Sqlite() { sqlite3_close(db); }
    sqlite3_stmt* Prepare(const char* sql) const {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db));
        }
        return stmt;
    }
    void Exec(const char* sql) const {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db));
        }
    }
    sqlite3* db = nullptr;
};

struct Postgres {
    explicit Postgres(const std::string& url) : conn(PQconnectdb(url.c_str())) {
        // PQconnectdb hands back a connection object even when connecting failed, so the status
        // has to be asked for, and the message is read from that object.
        if (PQstatus(conn) != CONNECTION_OK) {
            Fail(PQerrorMessage(conn));
        }
    }
    ~Postgres() { PQfinish(conn); }
    // Results come back in binary form unless told otherwise, and Export relies on that for its
    // ids and templates. The caller owns the result and frees it with PQclear.
    PGresult* Run(const char* sql, int n = 0, const char* const* values = nullptr,
                  const int* lengths = nullptr, const int* formats = nullptr, int resultFormat = 1) const {
        // No parameter types are passed, so the server infers them from the statement. A select
        // ends in PGRES_TUPLES_OK and a statement without rows in PGRES_COMMAND_OK, hence the two
        // accepted states.
        PGresult* res = PQexecParams(conn, sql, n, nullptr, values, lengths, formats, resultFormat);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            Fail(PQerrorMessage(conn));
        }
        return res;
    }
    PGconn* conn;
};

constexpr const char* kExportSql = "SELECT ItemId, Template FROM RBITEM ORDER BY ItemId";
constexpr const char* kListSql =
    "SELECT ItemId, FolderId, Name, Size, ItemType, Modified FROM RBITEM ORDER BY FolderId, ItemId";
// The seventh column is not printed: List uses the rowid to find the template for blob I/O. The
// first six match kListSql, so one print loop serves both.
constexpr const char* kListHeadsSqlite =
    "SELECT ItemId, FolderId, Name, Size, ItemType, Modified, _rowid_ FROM RBITEM ORDER BY FolderId, ItemId";
constexpr const char* kListHeadsPostgres =
    "SELECT ItemId, FolderId, Name, Size, ItemType, Modified, SUBSTR(Template, 1, 8) FROM RBITEM ORDER BY "
    "FolderId, ItemId";

void Export(const std::string& url, const fs::path& dir) {
    fs::create_directories(dir);
    if (IsSqlite(url)) {
        const Sqlite s(url);
        sqlite3_stmt* stmt = s.Prepare(kExportSql);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // SQLite's pointer to the template holds only until the next step, so each file is
            // written before the loop moves on.
            WriteFile(dir / (std::to_string(sqlite3_column_int(stmt, 0)) + ".vav"),
                      sqlite3_column_blob(stmt, 1), static_cast<std::size_t>(sqlite3_column_bytes(stmt, 1)));
        }
        sqlite3_finalize(stmt);
        return;
    }
    const Postgres p(url);
    // This call collects the whole result, all templates included, in client memory until PQclear,
    // whereas the SQLite branch holds one row at a time.
    PGresult* res = p.Run(kExportSql);
    for (int row = 0; row < PQntuples(res); ++row) {
        const auto* id = reinterpret_cast<const unsigned char*>(PQgetvalue(res, row, 0));
        // A binary integer arrives as four bytes, highest first: 00 00 01 2C gives 256 + 44 = 300.
        // Reading them as unsigned char keeps bytes above 127 from turning negative.
        const unsigned value =
            (unsigned{id[0]} << 24) | (unsigned{id[1]} << 16) | (unsigned{id[2]} << 8) | id[3];
        WriteFile(dir / (std::to_string(value) + ".vav"), PQgetvalue(res, row, 1),
                  static_cast<std::size_t>(PQgetlength(res, row, 1)));
    }
    PQclear(res);
}

// heads: each template's first 8 bytes too, read as directly as the engine allows (SQLite: blob
// I/O by rowid; PostgreSQL: SUBSTR in the select), as a listing that shows the templates' forms
// must read them.
void List(const std::string& url, bool heads) {
    std::string out;
    if (IsSqlite(url)) {
        const Sqlite s(url);
        sqlite3_stmt* stmt = s.Prepare(heads ? kListHeadsSqlite : kListSql);
        sqlite3_blob* blob = nullptr;
        char head[8];
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out.clear();
            for (int i = 0; i < 6; ++i) {
                // SQLite converts numbers to text on request. A NULL column yields a null pointer,
                // which must not be appended, so it prints as nothing.
                const auto* text = sqlite3_column_text(stmt, i);
                out += text != nullptr ? reinterpret_cast<const char*>(text) : "";
                out += ' ';
            }
            if (heads) {
                const sqlite3_int64 rowid = sqlite3_column_int64(stmt, 6);
                // The handle is opened on the first row and then moved to each further one, which
                // is cheaper than opening it anew.
                const int rc = blob == nullptr
                                   ? sqlite3_blob_open(s.db, "main", "RBITEM", "Template", rowid, 0, &blob)
                                   : sqlite3_blob_reopen(blob, rowid);
                if (rc != SQLITE_OK) {
                    Fail(sqlite3_errmsg(s.db));
                }
                // A template shorter than eight bytes gives only what it has, since a read past
                // the blob's end is an error.
                const int n = std::min(8, sqlite3_blob_bytes(blob));
                if (sqlite3_blob_read(blob, head, n, 0) != SQLITE_OK) {
                    Fail(sqlite3_errmsg(s.db));
                }
                out.append(head, static_cast<std::size_t>(n));
            }
            std::puts(out.c_str());
        }
        // Closing a null handle does nothing, so this also fits a list without heads and an empty
        // table.
        sqlite3_blob_close(blob);
        sqlite3_finalize(stmt);
        return;
    }
    const Postgres p(url);
    // Rows one at a time, as a listing that stays small must read them.
    if (PQsendQueryParams(p.conn, heads ? kListHeadsPostgres : kListSql, 0, nullptr, nullptr, nullptr,
                          nullptr, 0) == 0 ||
        PQsetSingleRowMode(p.conn) == 0) {
        Fail(PQerrorMessage(p.conn));
    }
    const int columns = heads ? 7 : 6;
    // Single-row mode delivers one row per result and ends a completed select with a result of no
    // rows. Reading goes on until the null pointer, which marks the command as finished.
    while (PGresult* res = PQgetResult(p.conn)) {
        for (int row = 0; row < PQntuples(res); ++row) {
            out.clear();
            for (int i = 0; i < columns; ++i) {
                // The select asked for text results, so values can be appended as strings. A NULL
                // field reads as an empty string, the same output as on SQLite.
                out += PQgetvalue(res, row, i);
                out += ' ';
            }
            std::puts(out.c_str());
        }
        PQclear(res);
    }
}

// A directory listing that reads every file: what the files side of a sync must read at least.
void Read(const fs::path& dir) {
    std::size_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        bytes += ReadFile(e.path()).size();
    }
    std::printf("%zu\n", bytes);
}

void Import(const std::string& url, const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    if (IsSqlite(url)) {
        const Sqlite s(url);
        // The database is a WAL file (`vuzazuz init` made it): commits wait for the disk only at
        // checkpoints, as the driver has them.
        s.Exec("PRAGMA synchronous=NORMAL");
        sqlite3_stmt* stmt = s.Prepare(
            "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Template) VALUES (0, ?1, ?2, 1, ?3)");
        for (const fs::path& file : files) {
            const std::string bytes = ReadFile(file);
            const std::string name = file.stem().string();
            s.Exec("BEGIN IMMEDIATE");
            sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 2, static_cast<int>(bytes.size()));
            sqlite3_bind_blob(stmt, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
            if (sqlite3_step(stmt) != SQLITE_DONE) {
                Fail(sqlite3_errmsg(s.db));
            }
            sqlite3_reset(stmt);
            s.Exec("COMMIT");
        }
        sqlite3_finalize(stmt);
        return;
    }
    const Postgres p(url);
    for (const fs::path& file : files) {
        const std::string bytes = ReadFile(file);
        const std::string name = file.stem().string();
        const std::string size = std::to_string(bytes.size());
        const char* values[] = {name.c_str(), size.c_str(), bytes.data()};
        const int lengths[] = {0, 0, static_cast<int>(bytes.size())};
        const int formats[] = {0, 0, 1};
        PQclear(p.Run("BEGIN"));
        PQclear(
            p.Run("INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Template) VALUES (0, $1, $2, 1, $3)",
                  3, values, lengths, formats));
        PQclear(p.Run("COMMIT"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 4 && args[0] == "gen") {
            Generate(args[1], std::stoi(args[2]), std::stoi(args[3]));
        } else if (args.size() == 3 && args[0] == "export") {
            Export(args[1], args[2]);
        } else if ((args.size() == 2 || (args.size() == 3 && args[2] == "--heads")) && args[0] == "list") {
            List(args[1], args.size() == 3);
        } else if (args.size() == 3 && args[0] == "import") {
            Import(args[1], args[2]);
        } else if (args.size() == 2 && args[0] == "read") {
            Read(args[1]);
        } else if (args.size() == 3 && args[0] == "sql") {
            Execute(args[1], args[2]);
        } else {
            std::cerr << "usage: bench_Floor gen|export|list|import|sql URL ... | read DIR\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_Floor: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
