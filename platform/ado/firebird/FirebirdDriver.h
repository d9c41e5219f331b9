// The Firebird driver: explorer databases in a Firebird (or InterBase-layout) database, a local file
// through the embedded engine or a database on a server (FirebirdTarget.h has the connection
// strings).
//
// Opening. The client library (libfbclient.so.2) is loaded on first use; a local file is opened by
// the embedded engine alone (the provider Engine12, never a server), a server database by the remote
// provider alone. omReadWriteCreate makes a missing local file (page size 16384, dialect 3, default
// character set NONE), omReadWrite and omReadOnly refuse one ("no such database file: PATH"); a
// server's databases are never made here. The connection's character set is NONE: names and text go
// in and out as the bytes they are, in whatever code page they were written, as everywhere in this
// system (a name column of VARCHAR(255) holds 255 bytes). The embedded engine works as the client
// library's configuration says: the FIREBIRD root directory's firebird.conf (Fbclient.h gives the
// process one in SuperClassic mode where FIREBIRD is not set, so that programs share a local file;
// under Super, the packages' default, the first program to open one keeps the others out), its lock
// files in FIREBIRD_LOCK (else /tmp/firebird), which programs sharing a file must have in common.
//
// Statements are prepared once per text and kept; each parameter is sent in the type the engine
// describes for it (a date-time as a TIMESTAMP where the column is one, as a day count where it is
// DOUBLE PRECISION, bytes as a blob written in segments of up to 64 KB where it is a BLOB). Results:
// integers as 32-bit variants where they fit; scaled numbers and floating point as doubles;
// TIMESTAMP, DATE and TIME as date-time variants (to the millisecond, as the other engines give
// them); CHAR(n) without its padding; OCTETS strings and BLOB SUB_TYPE 0 as bytes; text blobs as
// text; blobs read whole, in segments, when their value is asked for. Rows are fetched as the walk
// goes; a count asked before the end, or the end of the transaction the rows are read in, fetches
// the rest (each row as its few bytes: a blob is its id until read).
//
// Transactions. Work outside a transaction runs in one of its own: a read in the connection's
// read-only read-committed transaction, which holds up no writer and stays for the next read (the
// engine keeps a table that a running transaction has read from being dropped or changed, so it ends
// before this connection runs a schema statement, where no result reads in it); a write in a
// read-committed transaction committed at once. tkWrite is read committed, waiting up to
// kLockTimeoutSeconds for a row that another transaction holds; tkSnapshot and tkLongRead are the
// engine's snapshot (concurrency) isolation, which sees the database as of its first statement and
// holds up no writer. A session opened omReadOnly runs every transaction read-only. Deadlocks,
// update conflicts and lock time-outs are EDatabaseBusy (a write that waited for a row that the
// other transaction then changed is one). The key lock is a row lock (SELECT ... WITH LOCK) on one
// of kLockSlots rows of a small table VUZAZUZ_KEY_LOCKS, made with all its rows in transactions of
// the driver's own when a database first needs it: the engine has no named locks, and a row lock is
// held until the transaction ends and makes another transaction that wants it wait, which is what
// the key lock is. The row of a key is its 64-bit FNV-1a hash modulo kLockSlots (the README tells
// other programs). A unique index takes keys alike but for a NULL as one key
// (UniqueKeysWithNullsDiffer is false).
//
// Names: plain identifiers fold to upper case; quoted ones are exact. `init` makes the InterBase
// layout: an INTEGER key set by a generator and a BEFORE INSERT trigger, VARCHAR(255) names,
// DOUBLE PRECISION dates (the explorer's day counts, kept exactly; TIMESTAMP dates of existing
// databases are read and written as well) and BLOB SUB_TYPE 0 templates. Raises EDatabaseError with the
// engine's messages (EDatabaseBusy as above). One thread at a time per connection.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ado/Driver.h"

namespace ado::firebird {

// How long a statement waits for a row (or key) that another transaction holds.
inline constexpr int kLockTimeoutSeconds = 30;
// Keys share this many lock rows; two keys on one row only make one wait for the other.
inline constexpr int kLockSlots = 4096;

[[nodiscard]] std::unique_ptr<DriverConnection> Connect(std::string_view connectionString, TOpenMode mode);

// The engine as the engine list knows it.
[[nodiscard]] const TEngine& Engine();

}  // namespace ado::firebird
