// How connection strings and the messages about them are shown to people: never with a password in
// them. Which engine a connection string names is the engine list's business (Driver.h: EngineOf);
// this part knows only how passwords are written in the forms the engines take: a URI's
// user:PASSWORD@, and KEY=VALUE pairs whose key ends in "password" (password, sslpassword) or is
// ODBC's PWD, in a URI's query, in a keyword string or in an ODBC string (where a value runs to ';'
// or is in braces). Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ado {

// The scheme of "SCHEME:..." (a letter, then letters, digits, '+', '-' or '.', before the first ':'),
// as written; empty when the string has none.
[[nodiscard]] std::string_view SchemeOf(std::string_view connectionString);

// The text with its percent escapes (%40) decoded; an escape that is not two hex digits stays as
// written.
[[nodiscard]] std::string PercentDecoded(std::string_view text);

// The text with every byte but the unreserved ones (letters, digits, '-', '.', '_', '~') and those
// kept percent-encoded, as the parts of a URI take it.
[[nodiscard]] std::string PercentEncoded(std::string_view text, std::string_view kept = {});

// A SCHEME://[USER[:PASSWORD]@]HOST... URL with the password in its user part, percent-encoded,
// in place of one it holds (without a user: the library's default user, ":PASSWORD@"); the rest as
// written.
[[nodiscard]] std::string WithUserPassword(std::string_view url, std::string_view password);

// The connection string as it may be shown: every password value (the URI's user:PASSWORD@, a
// password or sslpassword parameter, percent-encoded key or not, a keyword pair quoted or not)
// replaced by "***", the rest unchanged.
[[nodiscard]] std::string DescribeConnection(std::string_view connectionString);

// A message with every password in it replaced by "***": what looks like one in the text (a URI's
// user:PASSWORD@, PASSWORD-KEY=VALUE), and, when the connection string the message is about is
// given, its passwords (as written and percent-decoded) wherever they stand as a word of their own.
[[nodiscard]] std::string WithoutPassword(std::string_view message, std::string_view connectionString = {});

// Connection strings of KEY=VALUE;... pairs (ODBC's): where the value of the key (letter case aside)
// stands in them, [First, Last), a value in braces with its braces; nothing where the key is not.
struct TPairValue {
    std::size_t First = 0;
    std::size_t Last = 0;
};
[[nodiscard]] std::optional<TPairValue> PairValue(std::string_view pairs, std::string_view key);
// A value as such a pair takes it: as it is, or in braces ('}' doubled inside) where it holds a
// ';', a brace, or blanks at its edges.
[[nodiscard]] std::string PairText(std::string_view value);
// A pair's value as it is meant: without its braces, a doubled '}' single.
[[nodiscard]] std::string PairMeaning(std::string_view written);

}  // namespace ado
