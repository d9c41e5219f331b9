// Firebird connection strings: which database one names, and through what.
//
//   firebird:PATH                                         a local file, through the embedded engine
//   firebird://[USER[:PASSWORD]@]HOST[:PORT]/DATABASE     a database on a server
//   PATH (no scheme) ending in .fdb or .gdb               a local file, as its name says (nothing is
//                                                         read to tell: letter case aside)
//
// The scheme is matched in any letter case. PATH is the file's path as written (no escapes). On a
// server, DATABASE is what the server opens: an alias when it has no '/' ("employee"), otherwise a
// path, absolute whether written with one slash or two after the host ("firebird://h/srv/db.fdb"
// and "firebird://h//srv/db.fdb" both name /srv/db.fdb; a drive letter, "C:/db/x.fdb", stays as it
// is). USER, PASSWORD and DATABASE are percent-decoded (%40 for an '@' in a password); a host in
// brackets is an IPv6 address. Without a user the client library's own default applies
// (ISC_USER, ISC_PASSWORD). Pure functions; raise EDatabaseError, never with the password in it.
#pragma once

#include <string>
#include <string_view>

namespace ado::firebird {

struct TFirebirdTarget {
    bool Embedded = true;
    // What the client library attaches to: the file's path, or "HOST[/PORT]:DATABASE".
    std::string Database;
    std::string User;
    std::string Password;
};

[[nodiscard]] TFirebirdTarget ParseFirebirdTarget(std::string_view connectionString);

}  // namespace ado::firebird
