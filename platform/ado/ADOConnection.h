// TADOConnection: one connection to an explorer database, chosen by its connection string.
//
// Connection strings: "SCHEME:..." goes to the engine of its scheme, a string without one to the
// first engine that takes it bare (libpq keyword pairs for PostgreSQL, else a SQLite file's path);
// Driver.h has the engine list, each driver's header its forms.
// Mode (set before Open) says what the session may do to the database:
// - omReadWriteCreate (the default): a missing SQLite file is created, and a file created so is put
//   in WAL mode; an existing file keeps its journal mode.
// - omReadWrite: a missing SQLite file is the error "no such database file: PATH"; nothing is
//   created, no journal mode changed.
// - omReadOnly: as omReadWrite, and the session changes nothing: SQLite refuses every write and
//   leaves no -wal/-shm file behind it (a file the user may not write is opened read-only; a WAL
//   file that nobody has open, in a directory where no index can be made, is read as it stands);
//   PostgreSQL runs every transaction READ ONLY.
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
struct TEngine;

enum class TOpenMode { omReadWriteCreate, omReadWrite, omReadOnly };

// What a transaction is for. tkWrite: work that changes the database (SQLite takes the write lock
// at its start, so that two writers queue instead of one failing half way). tkSnapshot: a run of
// reads that must all see the database as of one moment (SQLite: a deferred BEGIN, whose read
// snapshot starts at its first statement; PostgreSQL: REPEATABLE READ, and READ ONLY on a
// connection opened omReadOnly); it holds up no writer, except on a SQLite file with a rollback
// journal, where any reader keeps writers out for as long as it reads: keep such a run short.
// tkLongRead: a long run of reads (a folder export) that must hold up no writer: a snapshot where
// the engine's readers hold up no writer (PostgreSQL, SQLite in WAL mode); on a SQLite file with a
// rollback journal no transaction until its first write, each read seeing the file as it is then.
// Writes inside either are allowed where the engine and the mode allow them.
enum class TTransactionKind { tkWrite, tkSnapshot, tkLongRead };

class VUZAZUZ_API TADOConnection {
  public:
    TADOConnection();
    explicit TADOConnection(std::string connectionString, TOpenMode mode = TOpenMode::omReadWriteCreate);
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;
    ~TADOConnection();

    std::string ConnectionString;
    TOpenMode Mode = TOpenMode::omReadWriteCreate;

    void Open();
    // Closes every query on the connection, then the session; an open transaction is rolled back.
    void Close();
    [[nodiscard]] bool Connected() const { return driver_ != nullptr; }
    // The engine the connection string names (EDatabaseError when none does); known before Open.
    [[nodiscard]] const TEngine& Engine() const;

    // A table or column name from a setting (a plain identifier, or one in double quotes for an exact
    // name: see SqlIdentifier) as this engine's statements take it: a plain one as it stands unless
    // it is one of the engine's reserved words, which goes in quoted as the name the plain word
    // means; a quoted one in the engine's quotes. Raises rtl::EArgumentError naming the setting for
    // a name that is neither.
    [[nodiscard]] std::string SqlName(std::string_view setting, std::string_view identifier);
    // The name the engine's catalog gives what the identifier denotes: a quoted one without its
    // quotes, a plain one folded as the engine folds it.
    [[nodiscard]] std::string ExactName(std::string_view identifier);
    // Whether two exact names name the same table or column on this engine.
    [[nodiscard]] bool SameName(std::string_view exactA, std::string_view exactB);

    void BeginTrans(TTransactionKind kind = TTransactionKind::tkWrite);
    void CommitTrans();
    void RollbackTrans();
    [[nodiscard]] bool InTransaction() const { return inTransaction_; }
    // Serialises work on one thing (a folder's name under its parent, say) that no key of the
    // tables guards: takes the lock of key, and holds it until the transaction in progress ends;
    // another connection that locks the same key waits until then. The lock is held before the
    // transaction's next statement runs (on PostgreSQL it travels in that statement's round trip, and
    // a failure to take it is that statement's failure). Keys are any text; keys that
    // differ may share a lock now and then, which only makes one wait. PostgreSQL: an advisory
    // transaction lock. SQLite: nothing more to do, a transaction that writes holding the one write
    // lock of the whole file (its reads and writes serialised as a whole). Raises EDatabaseError
    // outside a transaction, where a lock would end as soon as it was taken.
    void LockKey(std::string_view key);

    // Runs one statement without parameters (schema work); answers the rows it changed.
    int Execute(std::string_view sql);

    // Where the database is a file (SQLite): raises EDatabaseError when its name no longer names the
    // file the connection has open (the file was removed, or another put in its place, since it was
    // opened), in words for the user that say where what the connection wrote went. Nothing to check
    // for a connection that is not open, or for a server's database.
    void CheckStillThere();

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

// connection->SqlName(...), or for a query without a connection the name as SqlIdentifier checks it.
[[nodiscard]] VUZAZUZ_API std::string SqlName(TADOConnection* connection, std::string_view setting,
                                              const std::string& identifier);

// Rolls the connection's transaction back unless Commit was called: the undo on every failure path.
class VUZAZUZ_API TTransactionGuard {
  public:
    explicit TTransactionGuard(TADOConnection& connection, TTransactionKind kind = TTransactionKind::tkWrite);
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
    explicit TOwnTransaction(TADOConnection* connection, TTransactionKind kind = TTransactionKind::tkWrite) {
        if (connection != nullptr && !connection->InTransaction()) {
            guard_.emplace(*connection, kind);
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

// How often RunOwnTransaction runs work in all when the engine keeps answering busy.
inline constexpr int kBusyAttempts = 5;

// A short wait, growing with the attempt and a little random, before a transaction runs again.
VUZAZUZ_API void PauseBeforeRetry(int attempt);

// Runs work(transaction) in a TOwnTransaction of the connection's (work commits it). When the
// engine answers busy (EDatabaseBusy) and the transaction was begun here, it is rolled back and work
// runs again from its start, after a short pause, up to kBusyAttempts times in all; the last busy
// error reaches the caller. Work must be able to run again: nothing it did in the database stays,
// but what it did outside (events it raised) happens again. Inside a caller's transaction a busy
// error goes straight to the caller, whose transaction it is to run again.
template <typename Work>
auto RunOwnTransaction(TADOConnection* connection, Work&& work) {
    for (int attempt = 1;; ++attempt) {
        const bool own = connection != nullptr && !connection->InTransaction();
        try {
            TOwnTransaction transaction(connection);
            return work(transaction);
        } catch (const EDatabaseBusy&) {
            if (!own || attempt >= kBusyAttempts) {
                throw;
            }
        }
        PauseBeforeRetry(attempt);
    }
}

}  // namespace ado
