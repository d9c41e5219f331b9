// What front ends know of database URLs without opening one: how a URL may be shown, how a message
// about it loses its passwords, how it names the same database from anywhere, the forms the engines
// take, and the server URLs that front ends build from fields and remember without their
// passwords. Raise ado::EDatabaseError (an rtl::Exception) for a URL whose scheme no engine takes.
// Pure functions of their input; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vuzazuz::host {

// The URL as it may be shown: every password in it as "***".
[[nodiscard]] std::string ShownUrl(std::string_view url);
// The message without the passwords it repeats: those of url, and what looks like one.
[[nodiscard]] std::string WithoutPassword(std::string_view message, std::string_view url = {});
// The URL as it names the same database from any working directory (a file's absolute path).
[[nodiscard]] std::string LastingUrl(std::string_view url);
// The database as a window's caption names it, however the URL was written: a file (an embedded
// engine's) by its absolute path, a server by its URL without the password.
[[nodiscard]] std::string DatabaseTitle(std::string_view url);
// Whether the engine of url makes the database when it is not there (a file), as `init` and the
// explorer's "New database" do.
[[nodiscard]] bool CreatesDatabase(std::string_view url);
// Whether the message names the database at url already, in one of the forms a message may name it
// in (as given, as shown, what follows its scheme).
[[nodiscard]] bool NamesDatabase(std::string_view message, std::string_view url);
// Whether the database's engine takes a password (a server's does, an embedded file's does not), and
// the URL with the password given in its engine's form, winning over one it holds.
[[nodiscard]] bool TakesPassword(std::string_view url);
[[nodiscard]] std::string WithPassword(std::string_view url, std::string_view password);
// The URL of the database file at path, whichever engine's file it is (the embedded default's for a
// file that is not there yet): the path made absolute, which no engine takes for a scheme.
[[nodiscard]] std::string FileUrl(std::string_view path);
// A file dialog's filter for the database files of the engines that keep them: "Database files
// (PATTERNS);;All files (*)".
[[nodiscard]] std::string DatabaseFileFilter();
// The engines' URL forms, one line each, for help texts: "  NAME: FORM".
[[nodiscard]] std::string UrlForms();

// An engine whose databases live on a server reached as SCHEME://USER:PASSWORD@HOST:PORT/DATABASE,
// or through a data source named by KEY=VALUE;... pairs as SCHEME:PAIRS;UID=USER;PWD=PASSWORD, as a
// front end offers it with those fields.
struct ServerEngine {
    std::string name;         // the engine's name, as the engine list gives it
    std::string scheme;       // without the ':'
    unsigned port = 0;        // the port its servers usually listen on (none for a data source)
    bool dataSource = false;  // reached through a data source's pairs, not by host, port and database
};
[[nodiscard]] std::vector<ServerEngine> ServerEngines();

// The fields of a server database, as the user fills them in.
struct ServerFields {
    std::string scheme;
    std::string host;
    unsigned port = 0;  // 0: the engine's usual one
    std::string database;
    std::string user;
    std::string password;
    std::string dataSource;  // of an engine reached through one: "DSN=NAME", "Driver=...;Server=..."
};
// The URL of the fields: SCHEME://USER:PASSWORD@HOST:PORT/DATABASE, user, password and database
// percent-encoded where a character would mean something else there ('/' kept in the database,
// which may be a path); for a data source SCHEME:PAIRS;UID=USER;PWD=PASSWORD, user and password in
// braces where a character would end them. Raises rtl::EArgumentError for a missing host or
// database, or data source.
[[nodiscard]] std::string ServerUrl(const ServerFields& fields);

// A SCHEME://USER:PASSWORD@... URL without its password, as it may be remembered: the user stays,
// and a front end asks for the password again when it opens it (AsksForPassword); a data source's
// with its PWD pair left empty for that. Any other URL as it is.
[[nodiscard]] std::string UrlWithoutPassword(std::string_view url);
// Whether the URL is a server's with a user and no password, or a data source's with an empty PWD:
// one that UrlWithoutPassword made.
[[nodiscard]] bool AsksForPassword(std::string_view url);
// Such a URL with the password given put back in (percent-encoded, or in the PWD pair).
[[nodiscard]] std::string UrlWithPassword(std::string_view url, std::string_view password);

}  // namespace vuzazuz::host
