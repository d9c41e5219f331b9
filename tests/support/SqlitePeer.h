// Another program's connection to a SQLite file, as a peer that shares the file would open it:
// without a busy handler (a zero busy timeout), so a write that meets this program's lock fails at
// once instead of waiting. Owns its connection; one thread.
#pragma once

#include <sqlite3.h>

#include <string>

namespace vuzazuz::testing {

class SqlitePeer {
  public:
    explicit SqlitePeer(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db_);
        }
    }
    ~SqlitePeer() { sqlite3_close(db_); }
    SqlitePeer(const SqlitePeer&) = delete;
    SqlitePeer& operator=(const SqlitePeer&) = delete;

    // Runs the statements; empty when they ran, else SQLite's message ("database is locked").
    [[nodiscard]] std::string Write(const std::string& sql) {
        if (!error_.empty()) {
            return error_;
        }
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
            return {};
        }
        std::string text = message != nullptr ? message : "error";
        sqlite3_free(message);
        return text;
    }

    // The first value of the statement's first row as text; empty when it has none.
    [[nodiscard]] std::string Read(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string value;
        if (error_.empty() && sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return value;
    }

  private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

}  // namespace vuzazuz::testing
