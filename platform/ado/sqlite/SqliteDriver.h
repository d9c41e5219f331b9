// The SQLite driver: the embedded default engine, one database file per connection.
//
// The file is opened (created when missing) in WAL mode with a busy timeout, so that a second
// process can read and write the same file; a file that is no database is refused at open.
// Prepared statements are kept per statement text and reused. Raises EDatabaseError with SQLite's
// message, EDatabaseBusy where SQLite answers busy or locked. One thread at a time per connection.
//
// Two writers queue: a statement that meets another connection's lock tries again every millisecond
// or two (often enough to find the lock free between the other's transactions) for up to
// kBusyTimeoutMs. A result walked only part way holds a read snapshot, and SQLite cannot write from
// a snapshot that another connection has moved past; so when its connection begins a write
// transaction, such a result lets go of it, and if it is read further its statement runs again to
// the row it was on (the rows from there on are then as of that moment; RecordCount stays as it was
// counted).
#pragma once

#include <memory>
#include <string>

#include "platform/ado/Driver.h"

namespace ado::sqlite {

// How long a statement waits for another connection's lock before it fails as busy.
inline constexpr int kBusyTimeoutMs = 30000;

[[nodiscard]] std::unique_ptr<DriverConnection> Connect(const std::string& path);

}  // namespace ado::sqlite
