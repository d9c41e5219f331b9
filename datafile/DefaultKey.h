// The default key of exchange files.
//
// One configuration value, defined here only: the initial `Password` of every data file and the
// starting value of the component's `PasswordPatern`. Hosts that keep their files under a key of
// their own set `PasswordPatern` (the command line takes --key); this value is only the default
// that existing files were written with. The scrambling it drives is an obfuscation of the file
// format, not protection of its content.
#pragma once

#include <string_view>

namespace vuzazuz {

inline constexpr std::string_view kDefaultKey = "QwTbnKeLoPzvaMrYjXcuWgNf8sBiE";
static_assert(kDefaultKey.size() == 29);

}  // namespace vuzazuz
