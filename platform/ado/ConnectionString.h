// Connection strings: which engine one names, what that engine is given, and how the string and the
// messages about it are shown to people (never with a password in them).
//
// The forms:
//   sqlite:PATH, sqlite://PATH, or a bare file path     SQLite
//   postgresql://... or postgres://...                  PostgreSQL, a libpq URI (the scheme in any case)
//   postgres:KEY=VALUE ...                              PostgreSQL, libpq keyword/value pairs
//   KEY=VALUE ... (bare)                                PostgreSQL, when it is a keyword string
//
// A bare string is a keyword string when one of its words (at its start or after a blank) is
// KEYWORD=... (blanks allowed around '='), KEYWORD being one of libpq's connection keywords (host,
// hostaddr, port, dbname, user, password, service, sslmode, ...); libpq then reads the rest and
// reports its faults. Anything else is a file path, '=' in it or not: "data=1.db" and "/srv/a=b.db"
// are files. A file whose name starts with a keyword and '=' is named "sqlite:host=1.db" or
// "./host=1.db". A bare "SCHEME://..." that is no PostgreSQL URI is refused rather than taken for a
// path, as is a URI whose user or password has an '@' not written as %40 (libpq would take the rest
// of the password for the host and name it in its message).
#pragma once

#include <string>
#include <string_view>

namespace ado {

enum class TDatabaseEngine { SQLite, PostgreSQL, MariaDB };

struct TConnectionTarget {
    TDatabaseEngine Engine = TDatabaseEngine::SQLite;
    // SQLite: the file's path. PostgreSQL: the URI or keyword string as libpq takes it.
    std::string Target;
};

// The engine and target of a connection string; raises EDatabaseError for one that names no
// database or that is refused (above). The message never holds a password.
[[nodiscard]] TConnectionTarget ParseConnectionString(std::string_view connectionString);

// The connection string as it may be shown: every password value (the URI's user:PASSWORD@, a
// password or sslpassword parameter, percent-encoded key or not, a keyword pair quoted or not)
// replaced by "***", the rest unchanged.
[[nodiscard]] std::string DescribeConnection(std::string_view connectionString);

// A message with every password in it replaced by "***": what looks like one in the text (a URI's
// user:PASSWORD@, PASSWORD-KEY=VALUE), and, when the connection string the message is about is
// given, its passwords (as written and percent-decoded) wherever they stand as a word of their own.
[[nodiscard]] std::string WithoutPassword(std::string_view message, std::string_view connectionString = {});

}  // namespace ado
