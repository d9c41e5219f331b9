// The interface between the query layer and a database engine.
//
// A driver owns one engine connection (DriverConnection) and hands out result cursors
// (DriverResult) that must not outlive it. Statement text arrives parsed (markers and pieces) and
// already in the engine's dialect is the driver's business; values arrive with their declared
// field type. Every engine failure is raised as EDatabaseError with the engine's message. Engine
// headers stay inside the drivers' .cpp files. One thread at a time per connection.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/DataSet.h"
#include "platform/ado/SqlText.h"

namespace ado {

struct BoundValue {
    TFieldType DataType = TFieldType::ftUnknown;
    const rtl::Variant* Value = nullptr;
};

// A result set positioned on a row; Eof once the rows are used up.
class DriverResult {
  public:
    virtual ~DriverResult() = default;
    [[nodiscard]] virtual int ColumnCount() const = 0;
    [[nodiscard]] virtual const std::string& ColumnName(int column) const = 0;
    [[nodiscard]] virtual TFieldType ColumnType(int column) const = 0;
    // The exact number of rows of the result, whatever the position.
    [[nodiscard]] virtual std::int64_t RowCount() = 0;
    [[nodiscard]] virtual bool Eof() const = 0;
    virtual void Next() = 0;
    [[nodiscard]] virtual rtl::Variant Value(int column) = 0;
    [[nodiscard]] virtual bool IsNull(int column) = 0;
    // The column's content as bytes, written at the stream's position.
    virtual void SaveToStream(int column, rtl::TStream& stream) = 0;
};

class DriverConnection {
  public:
    virtual ~DriverConnection() = default;
    [[nodiscard]] virtual TDatabaseEngine Engine() const = 0;
    // Runs a statement that returns rows; the first row is current.
    [[nodiscard]] virtual std::unique_ptr<DriverResult> Open(const ParsedSql& sql,
                                                             std::span<const BoundValue> values) = 0;
    // Runs a statement; answers the number of rows it changed (-1 for one that returned rows).
    virtual std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) = 0;
    virtual void BeginTransaction(TTransactionKind kind) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Holds the key's lock until the transaction in progress ends (see TADOConnection::LockKey).
    virtual void LockKey(std::string_view key) = 0;
    // See TADOConnection::DatabaseFileProblem. An engine whose database is no file of the
    // connection's (a server's) has none.
    [[nodiscard]] virtual std::string FileProblem() { return {}; }
};

// Chooses the driver by the connection string (ParseConnectionString); an engine's failure to
// open comes without the password. The mode is TADOConnection's (see there).
[[nodiscard]] std::unique_ptr<DriverConnection> ConnectDriver(std::string_view connectionString,
                                                              TOpenMode mode);

}  // namespace ado
