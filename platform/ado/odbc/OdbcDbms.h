// What the ODBC driver knows of the database systems behind its data sources: the few things that
// a driver's standard answers (SQLGetInfo, the catalog functions, SQLGetTypeInfo) do not tell.
//
// Everything else comes from those answers. The touches, by system:
// - the isolation level that reads one snapshot and holds up no writer (PostgreSQL and MariaDB:
//   REPEATABLE READ; Oracle: SERIALIZABLE; SQL Server: SNAPSHOT where the driver offers it; the rest
//   the driver's default, read committed where it is lock-based, which is the nearest);
// - the key lock (the same one the native drivers take, where there is one): PostgreSQL's advisory
//   transaction lock, MariaDB's named lock (released as the transaction ends), SQL Server's
//   application lock of the transaction, SQLite's write lock of the whole file; elsewhere a row of
//   a small lock table (see TKeyLock);
// - what makes an integer key that the database assigns (no driver answers that usably);
// - the schema whose tables the statements reach by plain name (PostgreSQL, SQL Server, Oracle);
// - the native error numbers of a lock wait that timed out or a deadlock;
// - how a select is cut to its first rows; how a session is kept from writing at the server;
// - SQLite's BEGIN IMMEDIATE (its ODBC driver's own transactions begin deferred, and writers that
//   began so cannot queue), its letter case (the driver says "sensitive"; SQLite is not), and its
//   values, each of its own kind whatever its column's (the driver reads them by the column's);
// - MariaDB's letter case of table names, its session (text as bytes, standard SQL quoting) and the
//   table options that `init` gives, as the native MariaDB driver has them;
// - which unique indexes are unique among some rows or bytes only;
// - whether an insert's RETURNING answers a result;
// - the options that psqlodbc and MariaDB's driver take at connection only (ConnectionStringAgain);
// - how a driver says that the server wants a password (AsksForPassword).
// Pure functions of the system's name; raise nothing; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/odbc/OdbcApi.h"

namespace ado::odbc {

enum class TDbms { Other, PostgreSQL, MariaDB, SQLite, SqlServer, Oracle, Access };

// The system of a data source, by the name its driver answers for SQL_DBMS_NAME.
[[nodiscard]] TDbms DbmsOf(std::string_view dbmsName);

// How a transaction holds a key's lock.
enum class TKeyLock {
    Advisory,   // PostgreSQL: pg_advisory_xact_lock of the key's number
    NamedLock,  // MariaDB/MySQL: GET_LOCK of the key's name, released when the transaction ends
    AppLock,    // SQL Server: sp_getapplock owned by the transaction
    WriteLock,  // SQLite: the transaction holds the file's one write lock from its start
    LockTable,  // elsewhere: an update of the key's row of kLockTable, held to the transaction's end
};

[[nodiscard]] TKeyLock KeyLockOf(TDbms dbms);

// The table of key locks where the system has no named locks of its own: one row per lock, made
// when first needed.
inline constexpr std::string_view kLockTable = "VUZAZUZ_KEYLOCK";
// Keys share kLockRows rows: differing keys may share one now and then, which only makes one wait.
inline constexpr std::int64_t kLockRows = 4096;

// How long a key lock waits for another transaction's, in seconds, before it answers busy (on
// MariaDB the server's own lock wait timeout).
inline constexpr int kLockWaitSeconds = 30;

// The statement that takes the key's lock, its one parameter :KEY the key's number (Advisory, LockTable)
// or name (NamedLock, AppLock); empty for WriteLock. Its result's first column answers, where
// there is one, whether the lock was had (NamedLock: 1; AppLock: 0 or more).
[[nodiscard]] std::string KeyLockStatement(TKeyLock lock, std::string_view quotedLockTable);

// The SQL_TXN_* level of a snapshot transaction, given the levels the driver offers
// (SQL_TXN_ISOLATION_OPTION); 0 for the driver's default.
[[nodiscard]] SQLUINTEGER SnapshotIsolation(TDbms dbms, SQLUINTEGER offered);

// The native error numbers and texts that mean "run the transaction again".
[[nodiscard]] TBusyCodes BusyCodesOf(TDbms dbms);

// The statement that answers the schema whose tables plain names reach; empty where the catalog
// functions are asked for every schema.
[[nodiscard]] std::string_view CurrentSchemaQuery(TDbms dbms);

// The statement that answers the names of the table's (:T, its exact name) indexes that are unique
// among some rows or some bytes only: on a condition, an expression or a prefix of a column, which
// SQLStatistics does not tell (its FILTER_CONDITION stays empty on most drivers); empty where the
// catalog functions' answers are all there is.
[[nodiscard]] std::string_view PartialIndexQuery(TDbms dbms);

// The connection string to connect with once more, where the system's driver (of that name,
// SQL_DRIVER_NAME) takes an option that no statement can set afterwards and the string lacks it;
// empty where the connection stands:
// - psqlodbc: Protocol=7.4-0, where the string has no Protocol: the driver does nothing of its own
//   on a failed statement, whose transaction then fails as the server fails it, as through the native
//   driver (every transaction here is run again or rolled back whole), instead of psqlodbc's
//   default, a savepoint around every statement in a round trip of its own;
// - MariaDB/MySQL: OPTION with its bit 2 (FOUND_ROWS: an update counts the rows it matched, also
//   those it left as they were, as on the other engines and through the native driver), added to the
//   string's OPTION, or set where the string has none.
// An option of a DSN's own gives way to one the string then has.
[[nodiscard]] std::string ConnectionStringAgain(TDbms dbms, std::string_view driverName,
                                                std::string_view connectionString);

// Whether a refused connection's records say that the server wants a password: SQLSTATE 28000
// (MariaDB's driver, as the standard has it, for any refused login), or psqlodbc's report of libpq's
// "no password supplied" (its SQLSTATE, 08001, is the same for a server that is not there).
[[nodiscard]] bool AsksForPassword(const std::vector<TDiagnostic>& records);

// Whether the connection string (its pairs, after the scheme) gives a password: a PWD (or PASSWORD)
// pair with a value.
[[nodiscard]] bool GivesPassword(std::string_view connectionString);

// The connection string with the password as its PWD pair: in place of the one it has (which a
// DSN's own gives way to as well), else added at its end.
[[nodiscard]] std::string WithPassword(std::string_view connectionString, std::string_view password);

// The statement that sets a session up as the native driver's sessions of the system are, where
// the system's own defaults differ. MariaDB: text goes in and comes out as its bytes (a binary
// client character set, results as the columns hold them), and sql_mode adds ANSI_QUOTES (a
// double-quoted name is an identifier, as in the explorer's settings), PIPES_AS_CONCAT,
// NO_BACKSLASH_ESCAPES and STRICT_TRANS_TABLES (a value too long for its column is an error, never
// cut). Empty where there is nothing to set.
[[nodiscard]] std::string_view SessionStatement(TDbms dbms);

// What follows the column list of a table that `init` makes, where the system needs more than the
// columns' types to be as its explorer users have it (MariaDB: InnoDB, and latin1 text with a binary
// collation that compares names byte for byte, as the native driver makes it).
[[nodiscard]] std::string TableOptions(TDbms dbms, std::string_view dbmsName);

// The statement whose one value, where it is not 0, says that the system folds the letter case of
// table names (MariaDB's lower_case_table_names; its driver says "mixed" case of every name, and on
// a case-sensitive file system its table names are exact); empty where the driver's answer stands.
[[nodiscard]] std::string_view TableNamesFoldQuery(TDbms dbms);

// The statement that keeps the session from writing, at the server; empty where there is none
// (SQL_ATTR_ACCESS_MODE is then all there is).
[[nodiscard]] std::string_view ReadOnlySessionStatement(TDbms dbms);

// The column type of an integer key that the database assigns on insert, "PRIMARY KEY" included;
// empty where SQLGetTypeInfo's auto-incrementing integer type is the one to take.
[[nodiscard]] std::string_view AssignedKeyType(TDbms dbms);

// Whether `INSERT ... RETURNING` answers the new row as a result on the system of that version
// (SQL_DBMS_VER: "15.0.18", "10.11.000019", "3.39.3"): PostgreSQL, MariaDB from 10.5 (not MySQL),
// and SQLite, whose ODBC driver gives no result of an insert: there the driver reads the row that
// the insert made by its rowid (last_insert_rowid(), which a trigger's inserts leave as it was).
[[nodiscard]] bool InsertReturns(TDbms dbms, std::string_view dbmsName, std::string_view version);

// The select cut to its first rows rows.
[[nodiscard]] std::string LimitRows(TDbms dbms, std::string_view select, std::int64_t rows);

}  // namespace ado::odbc
