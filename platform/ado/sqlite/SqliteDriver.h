// The SQLite driver: the embedded default engine, one database file per connection.
//
// The file is opened (created when missing) in WAL mode with a busy timeout, so that a second
// process can read and write the same file; a file that is no database is refused at open.
// Prepared statements are kept per statement text and reused. Raises EDatabaseError with SQLite's
// message. One thread at a time per connection.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/Driver.h"

namespace ado::sqlite {

// How long a statement waits for another connection's lock before it fails as busy.
inline constexpr int kBusyTimeoutMs = 5000;

[[nodiscard]] std::unique_ptr<DriverConnection> Connect(const std::string& path);

}  // namespace ado::sqlite
