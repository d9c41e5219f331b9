// The PostgreSQL driver, for shared multi-user explorer databases.
//
// Connects with a libpq URI or conninfo string. Each statement is prepared once per text and
// described, so every value is sent in the type the server inferred for its parameter (a date-time
// double becomes a timestamp, a string becomes bytea where the column is one); a statement prepared
// again has its old form released on the server at the start of the next batch that can run it
// (not inside a failed transaction), until one does. Timestamps read back
// as date-time variants, bytea as byte variants, character(n) without its padding. A statement whose
// columns all have a binary form that reads back as their text does (integers, text, bytea, bool, and
// floats and ISO dates where the session writes them exactly) takes its rows in binary form, so a
// template arrives as its bytes rather than as hex text; any other keeps text. Rows are read as the
// server sends them (single-row mode), so a walk holds its current row rather than the whole result;
// before another statement runs on the connection, or when a count is asked before the last row, the
// rows still to come are read into memory first, each row as its bytes alone. A transaction's start
// goes to the server with the transaction's first statement, in one round trip (libpq's pipeline
// mode). A session opened omReadOnly runs every transaction READ ONLY; a snapshot transaction is REPEATABLE
// READ. Raises EDatabaseError with the server's message. One thread at a time per connection.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/Driver.h"

namespace ado::postgres {

// The engine's entry in the engine list: the schemes postgresql: and postgres: (a libpq URI,
// postgresql://... or postgres://..., or keyword pairs after the scheme: postgres:host=H dbname=D),
// and a bare string of libpq keyword pairs.
[[nodiscard]] const TEngine& Engine();

// True for a string of libpq keyword pairs: one of its words (at its start or after a blank) is
// KEYWORD=... (blanks allowed around '='), KEYWORD being one of libpq's connection keywords (host,
// hostaddr, port, dbname, user, password, service, sslmode, ...). Anything else without a scheme is
// no PostgreSQL string: "data=1.db" and "/srv/a=b.db" are files.
[[nodiscard]] bool IsKeywordString(std::string_view text);

// What libpq is given for a connection string of this engine: a URI with its scheme in lower case,
// or the keyword pairs. Raises EDatabaseError, without the password, for a URI whose user or
// password holds an '@' not written as %40.
[[nodiscard]] std::string Conninfo(std::string_view connectionString);

}  // namespace ado::postgres
