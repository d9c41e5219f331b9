// TADOConnection: one connection to an explorer database, chosen by its connection string.
//
// Connection strings: "sqlite:PATH" or a bare file path (SQLite, the embedded default), and
// "postgresql://..." / "postgres://..." (a libpq URI), "postgres:KEY=VALUE ..." or a bare
// "host=... dbname=..." (libpq keyword pairs); ConnectionString.h has the rules.
// The connection owns its engine session; queries refer to it and are closed when it closes or goes
// away. Open and every statement raise EDatabaseError with the engine's message (a file that is not
// a database, an unreachable server, a wrong password); no message holds the password. One thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/DataSet.h"
#include "platform/rtl/Export.h"

namespace ado {

class DriverConnection;
class TADOQuery;

class VUZAZUZ_API TADOConnection {
  public:
    TADOConnection();
    explicit TADOConnection(std::string connectionString);
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;
    ~TADOConnection();

    std::string ConnectionString;

    void Open();
    // Closes every query on the connection, then the session; an open transaction is rolled back.
    void Close();
    [[nodiscard]] bool Connected() const { return driver_ != nullptr; }
    // The engine behind the connection, for the few statements (schema) that differ between them.
    [[nodiscard]] TDatabaseEngine Engine();

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    [[nodiscard]] bool InTransaction() const { return inTransaction_; }

    // Runs one statement without parameters (schema work); answers the rows it changed.
    int Execute(std::string_view sql);

    // The engine session, opened on first use as the platform does for a query on a closed connection.
    [[nodiscard]] DriverConnection& Driver();

  private:
    friend class TADOQuery;
    void Attach(TADOQuery* query);
    void Detach(TADOQuery* query);

    std::unique_ptr<DriverConnection> driver_;
    std::vector<TADOQuery*> queries_;
    bool inTransaction_ = false;
};

// Rolls the connection's transaction back unless Commit was called: the undo on every failure path.
class VUZAZUZ_API TTransactionGuard {
  public:
    explicit TTransactionGuard(TADOConnection& connection);
    TTransactionGuard(const TTransactionGuard&) = delete;
    TTransactionGuard& operator=(const TTransactionGuard&) = delete;
    ~TTransactionGuard();
    void Commit();

  private:
    TADOConnection& connection_;
    bool done_ = false;
};

// A transaction of one operation's own: begun unless the connection (which may be none) already
// has one open, in which case the work belongs to that transaction; ended only when begun here,
// rolled back unless Commit was called.
class VUZAZUZ_API TOwnTransaction {
  public:
    explicit TOwnTransaction(TADOConnection* connection) {
        if (connection != nullptr && !connection->InTransaction()) {
            guard_.emplace(*connection);
        }
    }
    void Commit() {
        if (guard_) {
            guard_->Commit();
        }
    }

  private:
    std::optional<TTransactionGuard> guard_;
};

}  // namespace ado
