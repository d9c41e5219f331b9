// What the man pages and the shell completions of vuzazuz say, taken from its command line as
// vuzazuz sets it up (SetUpProgram): the commands, their options with the help texts that --help
// prints, the kind of value each option takes, and the paragraphs of the help's footers
// (Environment, Examples, Exit status, Files). The writers turn it into roff and into bash, zsh and
// fish completion scripts. Plain functions of their input; raise nothing but std::bad_alloc.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vuzazuz::docs {

// What an option's value (or a positional argument) is, for completion.
enum class ValueKind { None, Text, File, Directory, Choice, Command };

struct OptionDoc {
    std::vector<std::string> shortNames;  // "v"
    std::vector<std::string> longNames;   // "verbose"
    std::string typeName;                 // "DIR", "FORM" (without the choices), empty for a flag
    std::string help;
    ValueKind kind = ValueKind::None;
    std::vector<std::string> choices;
    bool repeatable = false;
};

struct PositionalDoc {
    std::string name;  // "FILE"
    std::string help;
    ValueKind kind = ValueKind::File;
    bool repeatable = false;
};

// A paragraph of a footer: its heading ("Environment") and its items (term, text), or, for
// Examples and text without a heading, its lines.
struct Paragraph {
    std::string heading;
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<std::string> lines;
};

struct CommandDoc {
    std::string name;  // "export"; empty for the program itself
    std::string description;
    std::vector<OptionDoc> options;
    std::vector<PositionalDoc> positionals;
    std::vector<Paragraph> footer;
    std::vector<CommandDoc> commands;  // the program's commands
};

[[nodiscard]] CommandDoc Describe(const CLI::App& app);

// vuzazuz(1) and vuzazuz-COMMAND(1), each as roff.
[[nodiscard]] std::string ManPage(const CommandDoc& program, const std::string& version);
[[nodiscard]] std::string CommandManPage(const CommandDoc& program, const CommandDoc& command,
                                         const std::string& version);

[[nodiscard]] std::string BashCompletion(const CommandDoc& program);
[[nodiscard]] std::string ZshCompletion(const CommandDoc& program);
[[nodiscard]] std::string FishCompletion(const CommandDoc& program);

}  // namespace vuzazuz::docs
