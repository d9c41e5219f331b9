#include "platform/ado/ADOConnection.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "platform/ado/ADOQuery.h"
#include "platform/ado/Driver.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

TADOConnection::TADOConnection() = default;

TADOConnection::TADOConnection(std::string connectionString, TOpenMode mode)
    : ConnectionString(std::move(connectionString)), Mode(mode) {}

// Queries may outlive the connection: clearing their connection_ keeps a later ~TADOQuery from
// calling Detach on a destroyed object.
TADOConnection::~TADOConnection() {
    for (TADOQuery* query : queries_) {
        query->Close();
        query->connection_ = nullptr;
    }
    queries_.clear();
    if (inTransaction_ && driver_ != nullptr) {
        try {
            driver_->Rollback();
        } catch (...) {
            // The session ends right here; the engine drops the transaction with it.
        }
    }
}

void TADOConnection::Open() {
    if (driver_ == nullptr) {
        driver_ = ConnectDriver(ConnectionString, Mode);
    }
}

void TADOConnection::Close() {
    // TADOQuery::Close drops only the query's fields and result and never detaches, so queries_
    // does not change under this loop.
    for (TADOQuery* query : queries_) {
        query->Close();
    }
    if (driver_ != nullptr && inTransaction_) {
        // Cleared first, so a Rollback that raises does not leave a transaction on record.
        inTransaction_ = false;
        driver_->Rollback();
    }
    driver_.reset();
}

const TEngine& TADOConnection::Engine() const {
    return EngineOf(ConnectionString);
}

std::string TADOConnection::SqlName(std::string_view setting, std::string_view identifier) {
    const std::string name(identifier);
    (void)SqlIdentifier(setting, name);
    DriverConnection& driver = Driver();
    if (IsQuotedIdentifier(name)) {
        return driver.QuoteIdentifier(UnquotedIdentifier(name));
    }
    if (driver.IsReservedWord(name)) {
        return driver.QuoteIdentifier(ExactName(name));
    }
    return name;
}

std::string TADOConnection::ExactName(std::string_view identifier) {
    if (IsQuotedIdentifier(identifier)) {
        return std::string(UnquotedIdentifier(identifier));
    }
    switch (Driver().IdentifierCase()) {
        case TIdentifierCase::FoldsLower:
            return rtl::LowerCase(identifier);
        case TIdentifierCase::FoldsUpper:
            return rtl::UpperCase(identifier);
        case TIdentifierCase::Insensitive:
        case TIdentifierCase::Sensitive:
            break;
    }
    return std::string(identifier);
}

bool TADOConnection::SameName(std::string_view exactA, std::string_view exactB) {
    return Driver().IdentifierCase() == TIdentifierCase::Insensitive ? rtl::SameText(exactA, exactB)
                                                                     : exactA == exactB;
}

std::string SqlName(TADOConnection* connection, std::string_view setting, const std::string& identifier) {
    if (connection == nullptr) {
        return SqlIdentifier(setting, identifier);
    }
    return connection->SqlName(setting, identifier);
}

DriverConnection& TADOConnection::Driver() {
    Open();
    return *driver_;
}

void TADOConnection::BeginTrans(TTransactionKind kind) {
    if (inTransaction_) {
        throw EDatabaseError("A transaction is already in progress on this connection");
    }
    Driver().BeginTransaction(kind);
    // Set only once the engine has begun, so a failed begin leaves nothing to roll back.
    inTransaction_ = true;
}

void TADOConnection::CommitTrans() {
    if (!inTransaction_) {
        throw EDatabaseError("No transaction is in progress on this connection");
    }
    Driver().Commit();
    // Reached only when the commit succeeded. After a failed one InTransaction still answers true,
    // and the guard's destructor rolls back.
    inTransaction_ = false;
}

void TADOConnection::RollbackTrans() {
    if (!inTransaction_) {
        throw EDatabaseError("No transaction is in progress on this connection");
    }
    inTransaction_ = false;
    Driver().Rollback();
}

void TADOConnection::LockKey(std::string_view key) {
    if (!inTransaction_) {
        throw EDatabaseError("A key can only be locked for a transaction, and none is in progress");
    }
    Driver().LockKey(key);
}

// The wait is a base of 10 ms per attempt, held between 10 and 100, plus a random part of up to
// the same again: attempt 1 waits 10 to 20 ms, attempt 3 waits 30 to 60, attempt 10 and later 100
// to 200.
void PauseBeforeRetry(int attempt) {
    // Apart in time, two connections that keep meeting at the same lock stop meeting.
    static thread_local std::minstd_rand random(
        static_cast<std::minstd_rand::result_type>(std::random_device{}()));
    const int base = 10 * std::clamp(attempt, 1, 10);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(base + std::uniform_int_distribution<int>(0, base)(random)));
}

int TADOConnection::Execute(std::string_view sql) {
    const ParsedSql parsed = ParseSql(sql);
    if (!parsed.Names.empty()) {
        throw EDatabaseError("A statement run without parameters has a parameter marker: " +
                             std::string(sql));
    }
    return static_cast<int>(Driver().Execute(parsed, {}));
}

void TADOConnection::CheckStillThere() {
    if (driver_ != nullptr) {
        driver_->CheckStillThere();
    }
}

void TADOConnection::Attach(TADOQuery* query) {
    queries_.push_back(query);
}

void TADOConnection::Detach(TADOQuery* query) {
    std::erase(queries_, query);
}

TTransactionGuard::TTransactionGuard(TADOConnection& connection, TTransactionKind kind)
    : connection_(connection) {
    connection_.BeginTrans(kind);
}

TTransactionGuard::~TTransactionGuard() {
    // The second test covers a transaction that was ended directly on the connection, where
    // RollbackTrans would raise.
    if (done_ || !connection_.InTransaction()) {
        return;
    }
    try {
        connection_.RollbackTrans();
    } catch (...) {
        // Already failing: the error that brought us here is the one the caller must see.
    }
}

void TTransactionGuard::Commit() {
    connection_.CommitTrans();
    // Stays false when CommitTrans raises, which leaves the rollback to the destructor.
    done_ = true;
}

}  // namespace ado
