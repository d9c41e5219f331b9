// The SQLite driver: the embedded default engine, one database file per connection.
//
// The file is opened as TADOConnection's mode says (a file created here is put in WAL mode, so that
// a second process can read and write it; an existing file keeps its journal mode), with a busy
// timeout; a file that is no database is refused at open. A connection to a WAL file commits
// without waiting for the disk (synchronous NORMAL: a crash loses nothing committed, a loss of power
// may lose the last commits); one to a file with a rollback journal keeps the library's default. Values
// follow the columns' declared types: a date-time bound to a column declared TIMESTAMP, DATETIME or DATE
// (assigned, inserted or compared with) is written as ISO text, "2024-05-17 13:45:10[.250]", as other
// programs write them, and such columns read back ISO text and day counts alike; text of a column declared
// CHAR(n) reads back without its padding. Prepared statements are kept per statement text and
// reused. Each connection has the SQL function vuzazuz_head(table, column, rowid, isText, n), the
// first n of a text or blob value as SUBSTR gives them, read without loading the rest (see the
// driver). Raises EDatabaseError with SQLite's message, EDatabaseBusy where SQLite answers busy or
// locked. A file removed or replaced while a connection has it open is told by CheckStillThere (see
// TADOConnection::CheckStillThere). One thread at a time per connection.
//
// Two writers queue: a statement that meets another connection's lock tries again every millisecond
// or two (often enough to find the lock free between the other's transactions) for up to
// kBusyTimeoutMs.
//
// No read lock outlives the call that took it, as far as a result's size allows: with a rollback
// journal (any file this program did not create) a reader's lock keeps every other program from
// writing. Open reads the rows into memory and resets the statement before it returns, while the
// rows kept stay within kKeptResultBytes; the first row is kept whatever its size (the engine holds
// it whole anyway). The rest of a larger result (many large templates) is read from the engine as
// the walk goes on, so memory stays bounded, and that result's statement holds its read lock until
// it reaches its last row or is closed. A long run of reads (tkLongRead) is a read transaction
// only in WAL mode, where readers hold up no writer; with a rollback journal it takes no lock of its
// own: each statement reads the file as it is then, and its first write begins a write transaction
// that lasts until the run ends. A snapshot (tkSnapshot) is a read transaction in either mode.
//
// A result whose statement is still active holds a read snapshot, and SQLite cannot write from a
// snapshot that another connection has moved past; so when its connection begins a write, such a
// result lets go of it, and if it is read further its statement runs again to the row it was on
// (the rows from there on are then as of that moment; RecordCount stays as it was counted).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/ado/Driver.h"

namespace ado::sqlite {

// How long a statement waits for another connection's lock before it fails as busy.
inline constexpr int kBusyTimeoutMs = 30000;

// How many bytes of a result's rows Open reads into memory: a batch of 64 templates of 256 KB.
inline constexpr std::size_t kKeptResultBytes = std::size_t{16} << 20;

// The engine's entry in the engine list: the scheme sqlite: (also sqlite://) and every connection
// string without a scheme, taken as a file's path.
[[nodiscard]] const TEngine& Engine();

// The file a connection string names; raises EDatabaseError when it names none.
[[nodiscard]] std::string DatabasePath(std::string_view connectionString);

}  // namespace ado::sqlite
