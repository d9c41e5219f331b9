// The MariaDB driver, for explorer databases on a MariaDB or MySQL server (libmariadb, loaded on
// first use: see Libmariadb.h).
//
// Connection strings: mysql://USER:PASSWORD@HOST:PORT/DATABASE, or mariadb://... (the scheme in any
// letter case). User, password and database are percent-decoded (an '@' in them is written %40);
// the port defaults to 3306, an IPv6 host goes in brackets ([::1]:3306). Parameters after '?':
// socket=PATH reaches the server through its Unix socket (mysql://u:p@localhost/db?socket=/run/
// mysqld/mysqld.sock), connect_timeout=SECONDS bounds the wait for the server; any other parameter
// is refused. The database is required. No option file is read.
//
// Statements are prepared once per text on the server (kept per text, a few dozen texts at most)
// and run with their values bound, never in the text; markers become '?'. The driver's own
// statements that take no values (the session's settings, a transaction's start and end, the key
// locks) go by the text protocol, several in one round trip where they follow each other: a
// transaction's start waits for its first statement, and goes with it where that is a key lock; its
// end releases the key locks in the same round trip. A value longer than kLongDataPiece goes to the
// server in pieces of that size (long data), so that a template of many MB is never copied whole
// into one packet; the server takes values up to its max_allowed_packet (16 MB unless set
// otherwise) and refuses a longer one with its message, storing nothing. Rows are read as the
// server sends them: a walk holds its current row only, and the blobs it never asks for are never
// copied; before another statement runs on the connection, or when a count is asked before the last
// row, the rows still to come are read into memory first. A blob goes to a stream (SaveToStream)
// straight from the row, a piece of kLongDataPiece at a time.
//
// Values: integers as 32-bit variants where they fit, else 64-bit; FLOAT, DOUBLE and DECIMAL as
// doubles; DATE, DATETIME, TIMESTAMP and TIME as date-times (to the millisecond; the zero date reads
// as null); text as its bytes, CHAR(n) without padding; BINARY, VARBINARY and the BLOB types as byte
// variants. A date-time or double bound to a column of a date type (assigned, inserted or compared
// with, as the statement's text shows) goes as a DATETIME, DATE or TIME value; bound anywhere else it
// goes as a DOUBLE day count, which is how `init` makes the explorer's date columns (see below).
//
// Text: the session's character set is binary, and results are sent as the columns hold them
// (character_set_results NULL): names go to and come from the server as their bytes, untranslated,
// whatever the columns' character sets. 8-bit names survive whole in latin1 columns (every byte is
// a character there), which is what `init` makes; a column in utf8mb4 takes valid UTF-8 only, and the
// server refuses anything else ("Incorrect string value") rather than store it changed. Comparisons
// follow the column's collation.
//
// The session: sql_mode with ANSI_QUOTES (a double-quoted name is an identifier, as in standard
// SQL and in the explorer's settings), PIPES_AS_CONCAT ('a' || 'b' joins text, as in standard SQL,
// rather than being an OR), NO_BACKSLASH_ESCAPES (string literals as in standard SQL)
// and STRICT_TRANS_TABLES (a value too long for its column is an error, never cut); rows "affected"
// are the rows a statement matched, as on the other engines (an update that leaves a row as it was
// still counts it).
//
// Transactions (InnoDB): tkWrite runs READ COMMITTED (the session's level), so that each statement
// sees what other writers committed before it, in particular after the key lock was granted, and
// InnoDB takes no gap locks on which two importers would deadlock. tkSnapshot is REPEATABLE READ
// with START TRANSACTION WITH CONSISTENT SNAPSHOT: one read view for the whole run, taken with its
// first statement, that holds up no writer. A connection opened omReadOnly makes every transaction READ ONLY
// (the server refuses writes and schema changes). The key lock is GET_LOCK on a name made from the
// database and the key (lock names are the server's, not a database's), waiting as long as a row
// lock would (innodb_lock_wait_timeout); it belongs to the session, so Commit and Rollback release
// the session's locks (RELEASE_ALL_LOCKS) once the transaction has ended. Schema statements commit
// on their own, as the server always does. Busy: deadlock (1213), lock wait timeout (1205), a
// snapshot overtaken (1020), a user lock's deadlock or timeout: EDatabaseBusy.
//
// `init` makes tables as MariaDB explorer users have them: INT AUTO_INCREMENT PRIMARY KEY ids, INT,
// VARCHAR(255) names, DOUBLE dates (the explorer's own day count, exact, as on the other engines,
// where a DATETIME would keep whole seconds and no time-zone-free fraction), LONGBLOB templates,
// ENGINE=InnoDB, latin1 text with a binary, no-pad collation (names compare byte for byte, trailing
// blanks included, as on the other engines; latin1_bin on a MySQL server, which has no no-pad latin1
// collation). Raises EDatabaseError with the server's message. One thread at a time per connection.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/Driver.h"

namespace ado::mariadb {

// The size of the pieces in which long values are sent and read.
inline constexpr std::size_t kLongDataPiece = 1 << 20;

// Where a connection string points, decoded.
struct TServerAddress {
    std::string Host;    // empty: the library's default (localhost)
    unsigned Port = 0;   // 0: the default (3306)
    std::string Socket;  // a Unix socket's path, used instead of host and port
    std::string User;    // empty: the library's default (the login name)
    std::string Password;
    std::string Database;
    unsigned ConnectTimeout = 0;  // seconds; 0: the library's default
};

// Decodes a mysql:// or mariadb:// connection string; raises EDatabaseError, without the password,
// for one that does not follow the form above.
[[nodiscard]] TServerAddress ParseServerUrl(std::string_view connectionString);

// The engine's entry in the engine list: the schemes mysql: and mariadb:.
[[nodiscard]] const TEngine& Engine();

[[nodiscard]] std::unique_ptr<DriverConnection> Connect(std::string_view connectionString, TOpenMode mode);

}  // namespace ado::mariadb
