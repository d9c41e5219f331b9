// The floor of the whole-run comparison (bench/compare.sh) for the ODBC engine: the same work as
// `vuzazuz export --folder 0 --tree` and `vuzazuz import --dir`, done with direct unixODBC calls and
// plain files, as bench_Floor does it through sqlite3 and libpq.
//
//   bench_OdbcFloor export URL DIR   one select of every item, one file per row
//   bench_OdbcFloor import URL DIR   one insert per file, one transaction each
// URL is a vuzazuz connection string odbc:DSN=...;... or odbc:Driver=...;...
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& what) {
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    throw std::runtime_error(what + ": " + reinterpret_cast<const char*>(text) + " (" +
                             reinterpret_cast<const char*>(state) + ")");
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (!SQL_SUCCEEDED(rc)) {
        Fail(type, handle, what);
    }
}

struct Odbc {
    explicit Odbc(std::string connection) {
        if (connection.starts_with("odbc:")) {
            connection.erase(0, 5);
        }
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        Check(
            SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())),
                             SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_HANDLE_DBC, dbc, "connect");
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }
    ~Odbc() {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Odbc(const Odbc&) = delete;
    Odbc& operator=(const Odbc&) = delete;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A long value of the current row, read in pieces as the driver hands them over.
std::string ReadLong(SQLHSTMT stmt, SQLUSMALLINT column) {
    std::string bytes(64 * 1024, '\0');
    std::size_t have = 0;
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_BINARY, bytes.data() + have,
                                        static_cast<SQLLEN>(bytes.size() - have), &length);
        if (rc == SQL_NO_DATA) {
            break;
        }
        Check(rc, SQL_HANDLE_STMT, stmt, "read a template");
        if (length == SQL_NULL_DATA) {
            return {};
        }
        if (length != SQL_NO_TOTAL && static_cast<std::size_t>(length) <= bytes.size() - have) {
            have += static_cast<std::size_t>(length);
            break;
        }
        const std::size_t total =
            length == SQL_NO_TOTAL ? bytes.size() * 2 : have + static_cast<std::size_t>(length);
        have = bytes.size();
        bytes.resize(total);
    }
    bytes.resize(have);
    return bytes;
}

void Export(const std::string& connection, const fs::path& dir) {
    fs::create_directories(dir);
    const Odbc o(connection);
    Check(SQLExecDirect(o.stmt,
                        reinterpret_cast<SQLCHAR*>(
                            const_cast<char*>("SELECT ItemId, Template FROM RBITEM ORDER BY ItemId")),
                        SQL_NTS),
          SQL_HANDLE_STMT, o.stmt, "select");
    for (SQLRETURN rc = SQLFetch(o.stmt); rc != SQL_NO_DATA; rc = SQLFetch(o.stmt)) {
        Check(rc, SQL_HANDLE_STMT, o.stmt, "fetch");
        SQLINTEGER id = 0;
        SQLLEN length = 0;
        Check(SQLGetData(o.stmt, 1, SQL_C_SLONG, &id, 0, &length), SQL_HANDLE_STMT, o.stmt, "read an id");
        WriteFile(dir / (std::to_string(id) + ".vav"), ReadLong(o.stmt, 2));
    }
}

void Import(const std::string& connection, const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.push_back(e.path());
    }
    const Odbc o(connection);
    Check(SQLPrepare(
              o.stmt,
              reinterpret_cast<SQLCHAR*>(const_cast<char*>(
                  "INSERT INTO RBITEM (FolderId, Name, Size, ItemType, Template) VALUES (0, ?, ?, 1, ?)")),
              SQL_NTS),
          SQL_HANDLE_STMT, o.stmt, "prepare");
    Check(SQLSetConnectAttr(o.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, o.dbc, "autocommit off");
    for (const fs::path& file : files) {
        std::string bytes = ReadFile(file);
        std::string name = file.stem().string();
        SQLINTEGER size = static_cast<SQLINTEGER>(bytes.size());
        SQLLEN nameLength = static_cast<SQLLEN>(name.size());
        SQLLEN sizeLength = 0;
        // In pieces at execution, as a template of many MB must go.
        SQLLEN bytesLength = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(bytes.size()));
        SQLBindParameter(o.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, name.size(), 0, name.data(),
                         nameLength, &nameLength);
        SQLBindParameter(o.stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &size, 0, &sizeLength);
        SQLBindParameter(o.stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, bytes.size(), 0,
                         nullptr, 0, &bytesLength);
        SQLRETURN rc = SQLExecute(o.stmt);
        while (rc == SQL_NEED_DATA) {
            SQLPOINTER token = nullptr;
            rc = SQLParamData(o.stmt, &token);
            if (rc == SQL_NEED_DATA) {
                Check(SQLPutData(o.stmt, bytes.data(), static_cast<SQLLEN>(bytes.size())), SQL_HANDLE_STMT,
                      o.stmt, "send a template");
            }
        }
        Check(rc, SQL_HANDLE_STMT, o.stmt, "insert");
        Check(SQLEndTran(SQL_HANDLE_DBC, o.dbc, SQL_COMMIT), SQL_HANDLE_DBC, o.dbc, "commit");
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 3 && args[0] == "export") {
            Export(args[1], args[2]);
        } else if (args.size() == 3 && args[0] == "import") {
            Import(args[1], args[2]);
        } else {
            std::cerr << "usage: bench_OdbcFloor export|import URL DIR\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_OdbcFloor: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
