/*
 * Builds, as strings, the scripts that let bash, zsh and fish complete the vuzazuz command line.
 * The three public functions take the program's CommandDoc and combine its own options with those
 * of the commands below it, while the helpers spell options, quote words and shorten help texts.
 * An option's ValueKind decides what is offered after it. The bash script works out the current
 * command by itself; the zsh and fish scripts hand declarations to _arguments and complete. No
 * state is kept between calls, so they can run in any order.
 */
#include <sstream>

#include "apps/docs/Docs.h"

namespace vuzazuz::docs {

namespace {

// The start of a help text, for a completion's description: up to its first parenthesis or
// semicolon.
std::string Short(const std::string& help) {
    // With neither character present, find_first_of gives npos and substr keeps the whole text.
    std::string text = help.substr(0, help.find_first_of("(;"));
    // The cut can leave the space or punctuation that stood before it: "Write here, (default: .)"
    // becomes "Write here, " and then "Write here".
    while (!text.empty() && (text.back() == ' ' || text.back() == ',' || text.back() == '.')) {
        text.pop_back();
    }
    // 67 bytes plus the three dots make 70, so a shortened text is as long as the longest one left
    // alone.
    return text.size() > 70 ? text.substr(0, 67) + "..." : text;
}

// The separator is left out while the result is still empty, so nothing leads or trails; an empty
// list gives an empty string.
std::string Join(const std::vector<std::string>& words, const char* between = " ") {
    std::string out;
    for (const std::string& w : words) {
        out += (out.empty() ? "" : between) + w;
    }
    return out;
}

// Short spellings come before long ones, each with its dashes, as in "-v", "--verbose". Fish wants
// the names without dashes and so doesn't use this.
std::vector<std::string> Spellings(const OptionDoc& o) {
    std::vector<std::string> names;
    for (const std::string& s : o.shortNames) {
        names.push_back("-" + s);
    }
    for (const std::string& l : o.longNames) {
        names.push_back("--" + l);
    }
    return names;
}

std::vector<std::string> CommandNames(const CommandDoc& program) {
    std::vector<std::string> names;
    for (const CommandDoc& c : program.commands) {
        names.push_back(c.name);
    }
    return names;
}

// In single quotes, for bash, zsh and fish alike ('\'' ends, quotes and begins again).
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // For example, it's becomes 'it'\''s': a quoted part, an escaped quote and another quoted
        // part, which the shell joins into one word.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Only the first positional counts for completion. The pointer refers into the command passed in,
// so it is valid only while that object lives and its positionals are unchanged; null means there
// are none.
const PositionalDoc* Positional(const CommandDoc& c) {
    return c.positionals.empty() ? nullptr : &c.positionals.front();
}

// The arms of bash's `case $cmd:$prev`: what each option of the command that takes a value
// completes to.
std::string BashValueArms(const CommandDoc& c) {
    std::ostringstream out;
    for (const OptionDoc& o : c.options) {
        if (o.kind == ValueKind::None) {
            continue;
        }
        std::vector<std::string> patterns;
        for (const std::string& s : Spellings(o)) {
            // The command's name goes before the option because the script matches $cmd:$prev. For
            // export with -o and --output the arm is "export:-o | export:--output)"; the program's
            // own name is empty, giving ":-o", which matches while $cmd is still empty.
            patterns.push_back(c.name + ":" + s);
        }
        out << "        " << Join(patterns, " | ") << ")\n";
        switch (o.kind) {
            case ValueKind::Directory:
                // The filenames option makes readline treat the results as paths, for example by
                // adding a slash after a directory. A failing compopt stays silent and the
                // candidates are still set.
                out << "            compopt -o filenames 2>/dev/null\n"
                       "            COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n";
                break;
            case ValueKind::File:
                out << "            compopt -o filenames 2>/dev/null\n"
                       "            COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
                break;
            case ValueKind::Choice:
                // compgen -W splits its list at white space, so a choice has to be a single word.
                out << "            COMPREPLY=($(compgen -W " << Quoted(Join(o.choices))
                    << " -- \"$cur\")) ;;\n";
                break;
            default:
                // Free text has nothing to offer, but the arm is still needed: without it the
                // script would reach the catch-all and suggest options or files where a value
                // belongs.
                out << "            COMPREPLY=() ;;\n";
                break;
        }
    }
    return out.str();
}

std::string BashOptionWords(const CommandDoc& c) {
    std::vector<std::string> words;
    for (const OptionDoc& o : c.options) {
        for (const std::string& s : Spellings(o)) {
            words.push_back(s);
        }
    }
    return Join(words);
}

}  // namespace

// The generated function works in stages: it finds the command among the words before the cursor,
// completes the value if the previous word is an option that takes one, and otherwise offers
// option names for a word starting with a dash, or else commands or arguments.
std::string BashCompletion(const CommandDoc& program) {
    std::ostringstream out;
    out << "# bash completion for vuzazuz: its commands, the options of each (and of vuzazuz itself), and\n"
           "# the values they take: files, directories, or one of a few words. Written by vuzazuz_docs\n"
           "# from the command line of vuzazuz.\n\n"
           "_vuzazuz() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} cmd= i valueless=\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n";
    // Program options that take a value. The script's loop must step over the value too, or it
    // would take the value for the command's name.
    std::vector<std::string> valued;
    for (const OptionDoc& o : program.options) {
        if (o.kind != ValueKind::None) {
            for (const std::string& s : Spellings(o)) {
                valued.push_back(s);
            }
        }
    }
    // The order of the arms matters, since case runs the first match: valued options have to come
    // before the general -* arm. The first word that matches neither is the command, and the loop
    // stops there.
    out << "            " << Join(valued, " | ") << ") ((i++)) ;;\n"
        << "            -*) ;;\n"
        << "            *) cmd=${COMP_WORDS[i]}; break ;;\n"
        << "        esac\n"
        << "    done\n"
        << "    COMPREPLY=()\n"
        << "    case $cmd:$prev in\n";
    std::string arms = BashValueArms(program);
    for (const CommandDoc& c : program.commands) {
        arms += BashValueArms(c);
    }
    // The catch-all must follow the value arms. It alone sets valueless, so after a matching arm
    // the function returns with that arm's COMPREPLY, even an empty one.
    out << arms << "        *) valueless=1 ;;\n"
        << "    esac\n"
        << "    [[ -z $valueless ]] && return\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        case $cmd in\n";
    // An empty $cmd means no command has been typed before the cursor, so the program's own
    // options apply.
    out << "            '') COMPREPLY=($(compgen -W " << Quoted(BashOptionWords(program))
        << " -- \"$cur\")) ;;\n";
    for (const CommandDoc& c : program.commands) {
        out << "            " << c.name << ") COMPREPLY=($(compgen -W " << Quoted(BashOptionWords(c))
            << " -- \"$cur\")) ;;\n";
    }
    out << "        esac\n"
        << "        return\n"
        << "    fi\n"
        << "    case $cmd in\n"
        << "        '') COMPREPLY=($(compgen -W " << Quoted(Join(CommandNames(program)))
        << " -- \"$cur\")) ;;\n";
    for (const CommandDoc& c : program.commands) {
        const PositionalDoc* p = Positional(c);
        if (p == nullptr) {
            // Without an arm here COMPREPLY keeps the empty value set earlier, and nothing is
            // offered.
            continue;
        }
        if (p->kind == ValueKind::Command) {
            // Testing $prev limits this to the word straight after the command, so a second
            // command name is not suggested.
            out << "        " << c.name << ") [[ $prev == " << c.name << " ]] && COMPREPLY=($(compgen -W "
                << Quoted(Join(CommandNames(program))) << " -- \"$cur\")) ;;\n";
        } else {
            out << "        " << c.name << ")\n"
                << "            compopt -o filenames 2>/dev/null\n"
                << "            COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n";
        }
    }
    out << "    esac\n"
        << "}\n\n"
        << "complete -F _vuzazuz vuzazuz\n";
    return out.str();
}

namespace {

// The zsh _arguments entry of an option: '(-v --verbose)'{-v,--verbose}'[help]:MESSAGE:ACTION'.
std::string ZshOptionEntry(const OptionDoc& o) {
    std::string help = Short(o.help);
    std::string escaped;
    for (const char c : help) {
        // In an _arguments entry brackets enclose the help and colons divide the fields, so these
        // characters need a backslash to count as plain text.
        if (c == '[' || c == ']' || c == '\\' || c == ':') {
            escaped += '\\';
        }
        escaped += c;
    }
    std::string action;
    switch (o.kind) {
        case ValueKind::None:
            break;
        case ValueKind::Directory:
            action = ":" + o.typeName + ":_files -/";
            break;
        case ValueKind::File:
            action = ":" + o.typeName + ":_files";
            break;
        case ValueKind::Choice:
            action = ":" + o.typeName + ":(" + Join(o.choices) + ")";
            break;
        default:
            // An action of one space tells _arguments that a value is required but that there is
            // nothing to suggest; the type name serves as the message.
            action = ":" + o.typeName + ": ";
            break;
    }
    const std::vector<std::string> names = Spellings(o);
    const std::string repeat = o.repeatable ? "*" : "";
    // The equals sign lets a long option take its value in the same word as well as in the next.
    // It is used below only when the option has a single spelling, and that one is long.
    const std::string value = o.kind != ValueKind::None && !o.longNames.empty() ? "=" : "";
    if (names.size() == 1) {
        return Quoted(repeat + names.front() + (names.front().starts_with("--") ? value : "") + "[" +
                      escaped + "]" + action);
    }
    // The braces stay outside the quotes so that zsh expands them into one entry per spelling:
    // '(-o --output)'{-o,--output}'[help]'. The list in parentheses stops either spelling being
    // offered once one is present. A repeatable option gets * instead, as that list would block
    // its second use.
    std::string entry = Quoted((o.repeatable ? "*" : "(" + Join(names) + ")")) + "{" + Join(names, ",") + "}";
    return entry + Quoted("[" + escaped + "]" + action);
}

// Every entry starts with a backslash and a line break, so the result continues the _arguments
// line the caller has begun, and an empty result leaves that line complete.
std::string ZshArguments(const CommandDoc& c, const CommandDoc& program, const std::string& indent) {
    std::string out;
    for (const OptionDoc& o : c.options) {
        out += " \\\n" + indent + ZshOptionEntry(o);
    }
    if (const PositionalDoc* p = Positional(c)) {
        if (p->kind == ValueKind::Command) {
            // The 1 restricts the entry to the first argument, while the * below covers all the
            // arguments.
            out += " \\\n" + indent + Quoted("1:command:(" + Join(CommandNames(program)) + ")");
        } else {
            out += " \\\n" + indent + Quoted("*:" + p->name + ":_files");
        }
    }
    return out;
}

}  // namespace

// The generated function runs _arguments twice. The first call handles the program's options and
// sets $state; for an argument, the *:: form narrows the words to those from the command on, so
// the second call can complete that command's own options. ret starts at 1 and becomes 0 once
// something has been completed.
std::string ZshCompletion(const CommandDoc& program) {
    std::ostringstream out;
    out << "#compdef vuzazuz\n"
           "# zsh completion for vuzazuz: its commands, the options of each (and of vuzazuz itself), and "
           "the\n"
           "# values they take. Written by vuzazuz_docs from the command line of vuzazuz.\n\n"
           "_vuzazuz() {\n"
           "    local curcontext=$curcontext state line ret=1\n"
           "    typeset -A opt_args\n"
           "    _arguments -C"
        << ZshArguments(program, program, "        ") << " \\\n"
        << "        '1:command:->command' \\\n"
        << "        '*::argument:->argument' && ret=0\n"
        << "    case $state in\n"
        << "        command)\n"
        << "            local -a commands=(\n";
    for (const CommandDoc& c : program.commands) {
        std::string description;
        for (const char ch : Short(c.description)) {
            // _describe divides each entry into name and description at a colon, so a colon inside
            // the description is escaped.
            description += ch == ':' ? std::string("\\:") : std::string(1, ch);
        }
        out << "                " << Quoted(c.name + ":" + description) << "\n";
    }
    out << "            )\n"
        << "            _describe -t commands 'vuzazuz command' commands && ret=0\n"
        << "            ;;\n"
        << "        argument)\n"
        << "            curcontext=${curcontext%:*:*}:vuzazuz-$line[1]:\n"
        << "            case $line[1] in\n";
    for (const CommandDoc& c : program.commands) {
        out << "                " << c.name << ")\n"
            << "                    _arguments" << ZshArguments(c, program, "                        ")
            << " && ret=0\n"
            << "                    ;;\n";
    }
    out << "            esac\n"
        << "            ;;\n"
        << "    esac\n"
        << "    return ret\n"
        << "}\n\n"
        << "_vuzazuz \"$@\"\n";
    return out.str();
}

// Fish gets independent complete lines, each with a condition that says when it applies. The
// opening line with -f turns file suggestions off for vuzazuz, so places that take files turn them
// on again with -F.
std::string FishCompletion(const CommandDoc& program) {
    std::ostringstream out;
    const std::string commands = Join(CommandNames(program));
    out << "# fish completion for vuzazuz: its commands, the options of each (and of vuzazuz itself), and\n"
           "# the values they take. Written by vuzazuz_docs from the command line of vuzazuz.\n\n"
           "complete -c vuzazuz -f\n";
    const auto option = [&](const OptionDoc& o, const std::string& condition) {
        out << "complete -c vuzazuz -n " << Quoted(condition);
        for (const std::string& s : o.shortNames) {
            out << " -s " << s;
        }
        for (const std::string& l : o.longNames) {
            out << " -l " << l;
        }
        switch (o.kind) {
            case ValueKind::None:
                break;
            case ValueKind::File:
                // -r demands a value and -F allows files for it despite the general -f; the -x of
                // the other kinds demands a value and keeps files out.
                out << " -r -F";
                break;
            case ValueKind::Directory:
                out << " -x -a '(__fish_complete_directories (commandline -ct) \"\")'";
                break;
            case ValueKind::Choice:
                out << " -x -a " << Quoted(Join(o.choices));
                break;
            default:
                out << " -x";
                break;
        }
        out << " -d " << Quoted(Short(o.help)) << "\n";
    };
    // True until one of the command names has been typed, so the program's options and the command
    // names are suggested only before a command.
    const std::string outside = "not __fish_seen_subcommand_from " + commands;
    for (const CommandDoc& c : program.commands) {
        out << "complete -c vuzazuz -n " << Quoted(outside) << " -a " << c.name << " -d "
            << Quoted(Short(c.description)) << "\n";
    }
    for (const OptionDoc& o : program.options) {
        option(o, outside);
    }
    for (const CommandDoc& c : program.commands) {
        // The opposite condition, for one command: its options and arguments appear once its name
        // is on the line.
        const std::string inside = "__fish_seen_subcommand_from " + c.name;
        for (const OptionDoc& o : c.options) {
            option(o, inside);
        }
        if (const PositionalDoc* p = Positional(c)) {
            // A positional that names a command offers the command names without files; any other
            // kind brings files back.
            out << "complete -c vuzazuz -n " << Quoted(inside)
                << (p->kind == ValueKind::Command ? " -x -a " + Quoted(commands) : std::string(" -F"))
                << "\n";
        }
    }
    return out.str();
}

}  // namespace vuzazuz::docs
