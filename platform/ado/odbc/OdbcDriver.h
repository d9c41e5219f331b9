// The ODBC driver: explorer databases on the systems that have no native driver here (SQL Server,
// Oracle, Access, ...), through unixODBC and the system's own ODBC driver.
//
// Connection strings "odbc:DSN=NAME;UID=...;PWD=..." or "odbc:Driver=NAME-OR-PATH;...": what follows
// "odbc:" goes to SQLDriverConnect as it stands, without a prompt (once more with an option added,
// where a system's driver needs one that no statement sets: OdbcDbms.h). Everything engine-specific comes
// from the driver's answers: SQLGetInfo (the identifier quote, letter case, keywords, isolation
// levels, the system's name), the catalog functions (SQLTables, SQLColumns, SQLStatistics,
// SQLPrimaryKeys) and SQLGetTypeInfo for the types that `init` makes; the few things those answers
// do not tell come per system (OdbcDbms.h says which).
// A login that the server refuses for want of a password, where the string gives none (no PWD,
// or an empty one), raises EPasswordNeeded; the engine's WithPassword gives one as the PWD pair.
//
// Statements are prepared once per text (with '?' for each marker) and kept; values are bound
// (SQLBindParameter) in the type of the column they go to, long ones sent in pieces (SQLPutData).
// Result columns map by the SQL type the driver reports: integers, floating point and numeric,
// date, time and timestamp as date-times, text (fixed-width without padding), every binary type as
// bytes, read whole in pieces (SQLGetData). A result's rows are read ahead when it opens, up to a
// few MB, so that a small result holds no cursor (nor the locks of one); a larger one is read as it
// is walked, and before another statement runs on the connection (a driver may allow one active
// statement only) or when its count is asked for, the rest is read into memory. INSERT ... RETURNING
// where the system answers it (InsertReturns); on SQLite, whose driver gives no result of an insert,
// the insert runs and its row is read by its rowid. A SQLite file removed or replaced under the
// connection is told by CheckStillThere, as through the native driver.
//
// Transactions: autocommit is off inside one and on outside. tkWrite runs READ COMMITTED where the
// driver offers it (each statement sees what others committed before it, after a key lock's wait
// too), else the driver's default; tkSnapshot and tkLongRead take the system's level that reads one
// snapshot and holds up no writer (REPEATABLE READ on PostgreSQL and MariaDB, SERIALIZABLE on
// Oracle, SNAPSHOT on SQL Server where offered), and elsewhere the writers' (read committed, the
// nearest that holds up no writer). On SQLite the transactions are its own statements (BEGIN
// IMMEDIATE for a writer), so that writers queue on the file's lock as they do through the native
// driver; there a long run of reads on a file with a rollback journal is no transaction until its
// first statement that is no select, which begins a write transaction. A connection opened omReadOnly asks
// the driver for read-only access and, where the system has one, sets its read-only session at the
// server. The key lock: OdbcDbms.h. Busy: a deadlock, a lock or statement timeout, a serialization
// failure (SQLSTATE 40001, 40P01, HYT00, and the system's native numbers) is EDatabaseBusy.
//
// Errors are EDatabaseError whose message holds every diagnostic record of the failed call, each as
// its text and "(SQLSTATE XXXXX)"; the connection string never appears in one (the password with it).
// One thread at a time per connection.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ado/Driver.h"

namespace ado::odbc {

// The engine list's entry: the scheme "odbc".
[[nodiscard]] const TEngine& Engine();

// Connects through the driver manager; connectionString is the whole "odbc:..." string.
[[nodiscard]] std::unique_ptr<DriverConnection> Connect(std::string_view connectionString, TOpenMode mode);

// As Connect, with the key lock taken from a row of the lock table whatever the system (the tests
// of that lock on systems that have a lock of their own).
[[nodiscard]] std::unique_ptr<DriverConnection> ConnectWithLockTable(std::string_view connectionString,
                                                                     TOpenMode mode);

}  // namespace ado::odbc
