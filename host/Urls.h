// What front ends know of database URLs without opening one: how a URL may be shown, how a message
// about it loses its passwords, how it names the same database from anywhere, and the forms the
// engines take. Raise ado::EDatabaseError (an rtl::Exception) for a URL whose scheme no engine takes.
// Pure functions of their input; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vuzazuz::host {

// The URL as it may be shown: every password in it as "***".
[[nodiscard]] std::string ShownUrl(std::string_view url);
// The message without the passwords it repeats: those of url, and what looks like one.
[[nodiscard]] std::string WithoutPassword(std::string_view message, std::string_view url = {});
// The URL as it names the same database from any working directory (a file's absolute path).
[[nodiscard]] std::string LastingUrl(std::string_view url);
// Whether the engine of url makes the database when it is not there (a file), as `init` and the
// explorer's "New database" do.
[[nodiscard]] bool CreatesDatabase(std::string_view url);
// Whether the message names the database at url already, in one of the forms a message may name it
// in (as given, as shown, what follows its scheme).
[[nodiscard]] bool NamesDatabase(std::string_view message, std::string_view url);
// The engines' URL forms, one line each, for help texts: "  SQLite: sqlite:PATH (or a path)".
[[nodiscard]] std::string UrlForms();

}  // namespace vuzazuz::host
