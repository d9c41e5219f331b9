// The engine seam: the interface between the query layer and a database engine.
//
// Everything that differs between engines sits behind this interface, one folder per engine under
// platform/ado/ (platform/ado/<engine>/), and nowhere else: how a connection string is recognised
// and opened, statements with bound values and their results, transactions of the kinds the
// transfers need, the key lock, busy and deadlock answers (EDatabaseBusy), identifier quoting and
// case folding, the catalog (tables, columns with their declared types, indexes, unique columns),
// the tables and indexes that `init` makes, and how dates and large binaries map to the query
// layer's values. Nothing outside platform/ado/ names an engine or branches on one: the callers ask
// the driver. An engine is added as a folder of its own plus one line in the engine list
// (Engines.cpp).
//
// A driver owns one engine connection (DriverConnection) and hands out result cursors
// (DriverResult) that must not outlive it. Statement text arrives parsed (markers and pieces); putting
// it into the engine's dialect (placeholders, the Jet "DELETE * FROM") is the driver's business;
// values arrive with their declared field type. Every engine failure is raised as EDatabaseError with
// the engine's message (EDatabaseBusy where running the transaction again may succeed). Engine
// headers stay inside the drivers' .cpp files. One thread at a time per connection.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ADOConnection.h"
#include "platform/ado/DataSet.h"
#include "platform/ado/SqlText.h"

namespace ado {

struct BoundValue {
    TFieldType DataType = TFieldType::ftUnknown;
    const rtl::Variant* Value = nullptr;
};

// A result set positioned on a row; Eof once the rows are used up. Where the engine would hold a
// lock for as long as a result stays open (SQLite in rollback-journal mode), the driver reads the
// rows before the call that made the result returns, as far as their size allows.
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
    // Integers as 32-bit variants where they fit, else 64-bit; floating point as doubles; date-times
    // (whatever the engine stores them as: a timestamp type, ISO text in a date-time column) as
    // date-time variants; text as 8-bit strings, fixed-width text without its padding; binary and
    // large-binary columns as byte variants, whole.
    [[nodiscard]] virtual rtl::Variant Value(int column) = 0;
    [[nodiscard]] virtual bool IsNull(int column) = 0;
    // The column's content as bytes, written at the stream's position.
    virtual void SaveToStream(int column, rtl::TStream& stream) = 0;
};

// What `init` makes a column as; each engine gives each kind the type its explorer users have.
enum class TColumnKind {
    Key,       // a 32-bit integer key, assigned by the database on insert
    Integer,   // a 32-bit integer
    Name,      // text of up to 255 characters
    DateTime,  // a date-time (the explorer's days since 30 December 1899, or the engine's timestamp)
    Blob,      // a large binary value (several MB), the template
};

struct TColumnSpec {
    std::string Name;       // as it goes into statement text (see DriverConnection::QuoteIdentifier)
    std::string ExactName;  // as the catalog names it
    TColumnKind Kind = TColumnKind::Integer;
};

struct TTableSpec {
    std::string Name;       // as it goes into statement text
    std::string ExactName;  // as the catalog names it
    std::vector<TColumnSpec> Columns;
};

// A column as the catalog describes it.
struct TCatalogColumn {
    std::string Name;          // exact
    std::string DeclaredType;  // as the engine reports it: "INTEGER", "character varying(255)", ...
};

// An index as the catalog describes it.
struct TCatalogIndex {
    std::string Name;
    std::vector<std::string> Columns;  // exact names, in index order; included columns after the keys
    std::size_t KeyColumns = 0;        // how many of Columns the index orders and compares by
    bool Unique = false;               // unique, without a condition or an expression
};

// How a driver's engine treats the names of tables and columns.
enum class TIdentifierCase {
    Insensitive,  // names compare without regard to letter case (SQLite; MariaDB's columns)
    FoldsLower,   // a plain name means its lower-case form, a quoted one is exact (PostgreSQL)
    FoldsUpper,   // a plain name means its upper-case form, a quoted one is exact (Firebird, Oracle)
    Sensitive,    // names are exact, quoted or not (MariaDB's tables on a case-sensitive system)
};

class DriverConnection {
  public:
    virtual ~DriverConnection() = default;

    // ---- statements and transactions ----
    // Runs a statement that returns rows; the first row is current.
    [[nodiscard]] virtual std::unique_ptr<DriverResult> Open(const ParsedSql& sql,
                                                             std::span<const BoundValue> values) = 0;
    // Runs a statement; answers the number of rows it changed (-1 for one that returned rows).
    virtual std::int64_t Execute(const ParsedSql& sql, std::span<const BoundValue> values) = 0;
    // tkWrite: the engine's usual isolation, with what it needs so that two writers queue (SQLite
    // takes the write lock at once). tkSnapshot: every read of the transaction sees the database as
    // of one moment and holds up no writer, where the engine has such a kind (REPEATABLE READ, a
    // consistent snapshot, a snapshot isolation); where it has none, the driver says so on its
    // header and gives the nearest that holds up no writer.
    virtual void BeginTransaction(TTransactionKind kind) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Holds the key's lock until the transaction in progress ends (see TADOConnection::LockKey).
    virtual void LockKey(std::string_view key) = 0;

    // ---- names ----
    // The exact name as an identifier of this engine's statements: "name" (standard SQL), `name`
    // (MariaDB), with the engine's escape of a quote inside it.
    [[nodiscard]] virtual std::string QuoteIdentifier(std::string_view exactName) const = 0;
    [[nodiscard]] virtual TIdentifierCase IdentifierCase() const = 0;
    // Whether a plain identifier is a reserved word of the engine, which names only when quoted.
    [[nodiscard]] virtual bool IsReservedWord(std::string_view plain) = 0;

    // ---- catalog ----
    // Tables are given by their exact names, compared as IdentifierCase says; "none" answers are
    // empty. The tables and views of the connection's database (schema, search path) that its
    // statements reach by name.
    [[nodiscard]] virtual std::vector<std::string> Tables() = 0;
    // The table's or view's columns, in order; empty when there is no such table.
    [[nodiscard]] virtual std::vector<TCatalogColumn> Columns(std::string_view exactTable) = 0;
    // The table's indexes, its primary key's among them.
    [[nodiscard]] virtual std::vector<TCatalogIndex> Indexes(std::string_view exactTable) = 0;
    // The columns of the table's primary key, in order (also a key that the engine keeps without an
    // index of its own, as SQLite's integer key); empty when it has none.
    [[nodiscard]] virtual std::vector<std::string> PrimaryKey(std::string_view exactTable) = 0;

    // ---- what `init` makes ----
    // The statements that make the table (a key of kind Key with what assigns it: an identity, an
    // auto-increment, a generator and its trigger), run in this order in one transaction.
    [[nodiscard]] virtual std::vector<std::string> CreateTableStatements(const TTableSpec& table) const = 0;
    // The statement that makes an index (names as they go into text).
    [[nodiscard]] virtual std::string CreateIndexStatement(std::string_view name, std::string_view table,
                                                           std::span<const std::string> columns,
                                                           bool unique) const;

    // ---- dialect ----
    // The select with at most rows rows (LIMIT, FETCH FIRST, ...).
    [[nodiscard]] virtual std::string LimitRows(std::string_view select, std::int64_t rows) const = 0;
    // An expression for the first length bytes of a text or binary column of the table, read without
    // loading the rest where the engine can. Names as they go into text and as the catalog has them.
    [[nodiscard]] virtual std::string HeadExpression(std::string_view table, std::string_view exactTable,
                                                     std::string_view column, std::string_view exactColumn,
                                                     int length) = 0;
    // Whether `INSERT ... RETURNING column` answers the new row's values as a result.
    [[nodiscard]] virtual bool InsertReturns() const = 0;
    // Whether a unique index takes any number of rows whose keys hold a NULL, as standard SQL has it
    // (a NULL equals nothing). Where not (Firebird), keys alike but for their NULLs are one key, unless
    // every column of them is NULL.
    [[nodiscard]] virtual bool UniqueKeysWithNullsDiffer() const { return true; }

    // ---- the database behind the connection ----
    // Raises EDatabaseError when the database the connection opened is no longer the one its
    // connection string names (an embedded engine's file removed or replaced on disk, with where its
    // data went); server engines have nothing to check.
    virtual void CheckStillThere() {}
};

// One engine as the engine list knows it.
struct TEngine {
    // Its name in messages and in the tests' engine list: "SQLite", "PostgreSQL", ...
    std::string_view Name;
    // The schemes it answers to, in lower case, without the ':' ("sqlite", "postgresql", ...); a
    // connection string "SCHEME:..." goes to the engine of its scheme (letter case aside).
    std::vector<std::string_view> Schemes;
    // Whether the engine takes a connection string that has no scheme (a SQLite file path, libpq
    // keyword pairs); engines are asked in the list's order, after no scheme matched.
    bool (*TakesBare)(std::string_view connectionString) = nullptr;
    // Connects; the connection string comes whole (with its scheme, where it has one).
    std::unique_ptr<DriverConnection> (*Connect)(std::string_view connectionString, TOpenMode mode) = nullptr;
    // Whether omReadWriteCreate makes a database that is not there (a file), so that `init` can
    // start one.
    bool CreatesDatabase = false;
    // How its connection strings look, for help and messages: "sqlite:PATH (or a path)".
    std::string_view Form;
    // The connection string as it names the same database from any working directory (a file's
    // absolute path); none where every string does.
    std::string (*Lasting)(std::string_view connectionString) = nullptr;
    // For an engine reached at a server by SCHEME://USER:PASSWORD@HOST:PORT/DATABASE (the first of
    // Schemes), the port its servers usually listen on, which the front ends offer with the other
    // fields; 0 for an engine without that form.
    unsigned ServerPort = 0;
    // The connection string with the password given in the engine's form (which wins over one it
    // holds); none for an engine that takes no password. Its Connect raises EPasswordNeeded when
    // the server asks for a password that the string does not give.
    std::string (*WithPassword)(std::string_view connectionString, std::string_view password) = nullptr;
    // For an engine whose databases are local files: the names its files usually have, as a file
    // dialog's filter takes them ("*.db *.sqlite"); empty otherwise.
    std::string_view FilePatterns;
    // For an engine reached through a data source named by KEY=VALUE;... pairs after its scheme
    // (SCHEME:DSN=NAME;... or SCHEME:Driver=...;...), whose user and password are its UID and PWD
    // pairs: true, so that the front ends offer the data source with the user and password fields.
    bool DataSourcePairs = false;
    // For an engine with WithPassword that also reaches databases that take none (local files):
    // whether the connection string names one that may take a password; none where every string
    // may.
    bool (*TakesPasswordIn)(std::string_view connectionString) = nullptr;
};

// The connection string as it names the same database from any working directory (TEngine::Lasting);
// raises as EngineOf does.
[[nodiscard]] std::string LastingConnectionString(std::string_view connectionString);

// The engine list, in the order engines are asked for bare connection strings.
[[nodiscard]] const std::vector<const TEngine*>& Engines();

// The engine of a connection string: by its scheme, else the first that takes it bare; raises
// EDatabaseError naming the scheme and the schemes known when no engine answers to it (a string with
// an unknown scheme is never taken for a file name).
[[nodiscard]] const TEngine& EngineOf(std::string_view connectionString);

// Whether the connection string's engine takes a password, and the string with one (TEngine::
// WithPassword; the string as it is for an engine that takes none); raise as EngineOf does.
[[nodiscard]] bool TakesPassword(std::string_view connectionString);
[[nodiscard]] std::string WithPassword(std::string_view connectionString, std::string_view password);

// Opens the connection string's engine as mode says (see TADOConnection); an engine's failure to open
// comes without the password (EPasswordNeeded where the server asks for one).
[[nodiscard]] std::unique_ptr<DriverConnection> ConnectDriver(std::string_view connectionString,
                                                              TOpenMode mode);

}  // namespace ado
