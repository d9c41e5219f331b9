#include "platform/ado/ADOConnection.h"

#include <algorithm>

#include "platform/ado/ADOQuery.h"
#include "platform/ado/Driver.h"
#include "platform/ado/postgres/PostgresDriver.h"
#include "platform/ado/sqlite/SqliteDriver.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

std::unique_ptr<DriverConnection> ConnectDriver(std::string_view connectionString, TOpenMode mode) {
    if (rtl::StartsText("postgresql://", connectionString) ||
        rtl::StartsText("postgres://", connectionString)) {
        return postgres::Connect(std::string(connectionString), mode);
    }
    if (rtl::StartsText("postgres:", connectionString)) {
        return postgres::Connect(std::string(connectionString.substr(9)), mode);
    }
    std::string_view path = connectionString;
    if (rtl::StartsText("sqlite://", path)) {
        path.remove_prefix(9);
    } else if (rtl::StartsText("sqlite:", path)) {
        path.remove_prefix(7);
    }
    if (path.empty()) {
        throw EDatabaseError("The connection string names no database");
    }
    return sqlite::Connect(std::string(path), mode);
}

TADOConnection::TADOConnection() = default;

TADOConnection::TADOConnection(std::string connectionString, TOpenMode mode)
    : ConnectionString(std::move(connectionString)), Mode(mode) {}

TADOConnection::~TADOConnection() {
    for (TADOQuery* query : queries_) {
        query->Close();
        query->connection_ = nullptr;
    }
    queries_.clear();
    if (inTransaction_ && driver_ != nullptr) {
        try {
            driver_->Rollback();
        } catch (const rtl::Exception&) {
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
    for (TADOQuery* query : queries_) {
        query->Close();
    }
    if (driver_ != nullptr && inTransaction_) {
        inTransaction_ = false;
        driver_->Rollback();
    }
    driver_.reset();
}

TDatabaseEngine TADOConnection::Engine() {
    return Driver().Engine();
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
    inTransaction_ = true;
}

void TADOConnection::CommitTrans() {
    if (!inTransaction_) {
        throw EDatabaseError("No transaction is in progress on this connection");
    }
    Driver().Commit();
    inTransaction_ = false;
}

void TADOConnection::RollbackTrans() {
    if (!inTransaction_) {
        throw EDatabaseError("No transaction is in progress on this connection");
    }
    inTransaction_ = false;
    Driver().Rollback();
}

int TADOConnection::Execute(std::string_view sql) {
    const ParsedSql parsed = ParseSql(sql);
    if (!parsed.Names.empty()) {
        throw EDatabaseError("A statement run without parameters has a parameter marker: " +
                             std::string(sql));
    }
    return static_cast<int>(Driver().Execute(parsed, {}));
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
    if (done_ || !connection_.InTransaction()) {
        return;
    }
    try {
        connection_.RollbackTrans();
    } catch (const rtl::Exception&) {
        // Already failing: the error that brought us here is the one the caller must see.
    }
}

void TTransactionGuard::Commit() {
    connection_.CommitTrans();
    done_ = true;
}

std::string WithoutPassword(std::string_view connectionString) {
    std::string text(connectionString);
    // URI form: the part between "user:" and "@" of the authority.
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        const std::size_t authority = scheme + 3;
        const std::size_t end = text.find_first_of("/?", authority);
        const std::size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= authority) {
            const std::size_t colon = text.find(':', authority);
            if (colon != std::string::npos && colon < at) {
                text.replace(colon + 1, at - colon - 1, "***");
            }
        }
    }
    // Key/value form, and URI parameters: password=VALUE up to a blank or '&'.
    for (std::size_t at = text.find("password="); at != std::string::npos;
         at = text.find("password=", at + 1)) {
        const std::size_t value = at + 9;
        std::size_t end = text.find_first_of(" &", value);
        if (end == std::string::npos) {
            end = text.size();
        }
        text.replace(value, end - value, "***");
    }
    return text;
}

}  // namespace ado
