// The configuration file: settings that commands take when their options do not give them.
//
// Files: $VUZAZUZ_CONFIG alone where that is set (empty: none), else $XDG_CONFIG_HOME/vuzazuz/config
// (~/.config/vuzazuz/config) and then /etc/vuzazuz/config, each where it exists; a setting of the
// user's file wins over the same setting of the system's. INI form: lines "key = value" in sections
// [default] (what applies to every command) and [profile.NAME] (what --profile NAME adds above it);
// '#' and ';' begin comments; keys are the long options' names (KnownKeys), and `field` may come
// once per column. A file that cannot be read, a line that is none of these, an unknown key or
// section, or a key given twice in one section raises EConfigError naming the file and the line.
//
// A file that holds a key or a password (a `key`, a `db` URL with a password) and that others may
// read is warned about on stderr, as is a key file that others may read (ReadKeyFile).
// One per process, on the main thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Errors.h"

namespace vuzazuz::cli {

class EConfigError : public rtl::EInvalidOperation {
  public:
    using EInvalidOperation::EInvalidOperation;
};

// A value and where it was written: "PATH:LINE".
struct ConfigValue {
    std::string value;
    std::string where;
};

// The keys a file may set, in the order --help lists them.
[[nodiscard]] const std::vector<std::string_view>& KnownKeys();

class Configuration {
  public:
    // Reads the text of one file; files read later weigh less (read the user's file first).
    void Read(const std::string& path, std::string_view text);
    // Reads the files that the environment names (see above); a file that is not there is skipped,
    // except the one that VUZAZUZ_CONFIG names.
    void ReadFiles();
    [[nodiscard]] const std::vector<std::string>& Files() const { return files_; }

    // Chooses the profile whose section adds to [default]; raises EConfigError when no file read has
    // it.
    void UseProfile(const std::string& name);
    [[nodiscard]] const std::optional<std::string>& Profile() const { return profile_; }

    // The values of key in the chosen profile's section (none without a profile), and in [default]:
    // those of the first file that sets it there. One value, except for `field`.
    [[nodiscard]] std::vector<ConfigValue> FromProfile(std::string_view key) const;
    [[nodiscard]] std::vector<ConfigValue> FromDefault(std::string_view key) const;

  private:
    using Section = std::map<std::string, std::vector<ConfigValue>, std::less<>>;
    struct File {
        std::string path;
        std::map<std::string, Section, std::less<>> sections;
    };
    [[nodiscard]] std::vector<ConfigValue> Lookup(std::string_view section, std::string_view key) const;

    std::vector<File> read_;
    std::vector<std::string> files_;
    std::optional<std::string> profile_;
};

// The configuration of this run, read at the first call, with the profile that --profile chose
// (Globals().profile); raises EConfigError as Read and UseProfile do.
[[nodiscard]] const Configuration& Config();

// A setting's value and what gave it, as a message names it: "--item-table", "VUZAZUZ_DB",
// "PATH:LINE: item-table".
struct Chosen {
    std::string value;
    std::string from;
};
// A setting of one value, by precedence: the option's value (own, given as option), else the chosen
// profile's key, else the environment variable env (where the setting has one and it is not
// empty), else the key in [default]; none when nothing gives it.
[[nodiscard]] std::optional<Chosen> ChooseSetting(std::string_view key, const std::optional<std::string>& own,
                                                  std::string_view option, const char* env = nullptr);
// A path that a configuration file gives, as it names the file: "~/" is the home directory, and a
// relative path is taken from the directory of the configuration file.
[[nodiscard]] std::string ConfiguredPath(const ConfigValue& value);

// The key in a key file: its first line, without the line's end. Raises rtl::EFOpenError naming the
// file when it cannot be read; warns when others may read it.
[[nodiscard]] std::string ReadKeyFile(const std::string& path);

// A boolean setting's value: true, yes, on, 1 / false, no, off, 0 (any letter case); raises
// EConfigError naming where it was written for anything else.
[[nodiscard]] bool ConfigFlag(const ConfigValue& value);

}  // namespace vuzazuz::cli
