// The SQLite driver: the embedded default engine, one database file per connection.
//
// The file is opened as TADOConnection's mode says (a file created here is put in WAL mode, so that
// a second process can read and write it; an existing file keeps its journal mode), with a busy
// timeout; a file that is no database is refused at open. Values follow the columns' declared
// types: a date-time bound to a column declared TIMESTAMP, DATETIME or DATE (assigned, inserted or
// compared with) is written as ISO text, "2024-05-17 13:45:10[.250]", as other programs write
// them, and such columns read back ISO text and day counts alike; text of a column declared
// CHAR(n) reads back without its padding. Prepared statements are kept per statement text and
// reused. Raises EDatabaseError with SQLite's message. One thread at a time per connection.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/Driver.h"

namespace ado::sqlite {

// How long a statement waits for another connection's lock before it fails as busy.
inline constexpr int kBusyTimeoutMs = 5000;

[[nodiscard]] std::unique_ptr<DriverConnection> Connect(const std::string& path, TOpenMode mode);

}  // namespace ado::sqlite
