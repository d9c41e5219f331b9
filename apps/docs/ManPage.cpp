/*
 * Turns the command line model into roff text for section 1 man pages, one for the program and one
 * for each command. ManPage and CommandManPage both write into a string stream in the order of the
 * page: header, name, synopsis, description, options, footer sections, see also. Free text goes
 * through Roff and typed names through Literal on the way out, while the font changes and requests
 * around them are written raw. Nothing is kept between calls, so a page depends on its arguments
 * alone.
 */
#include <cctype>
#include <sstream>

#include "apps/docs/Docs.h"

namespace vuzazuz::docs {

namespace {

// Text as roff shows it: backslashes escaped, and a line that would begin with a request kept text.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // A dot or an apostrophe starts a request just at the beginning of a line, so ".vav files"
        // becomes "\&.vav files" while "a .vav file" stays as it is. The text's own start counts
        // as a line start.
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        // A single backslash would begin an escape; \e prints one instead.
        out += c == '\\' ? std::string("\\e") : std::string(1, c);
        lineStart = c == '\n';
    }
    return out;
}

// A name that is typed as it stands (an option, a command): its minus signs are minus signs.
std::string Literal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // A bare minus may be set as a hyphen, which cannot be copied back into a shell: "dry-run"
        // becomes "dry\-run".
        out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
    }
    return out;
}

// "Print the version and exit." as the NAME line's "print the version and exit".
std::string Summary(std::string text) {
    // Runs of dots and blanks at the end go, so "Done. ." ends as "Done"; a text of nothing else
    // ends up empty.
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    // The second letter must be lower case, so that an abbreviation keeps its capital: "Print"
    // becomes "print", "SQLite" stays. The casts are needed because the cctype functions are
    // undefined for negative char values.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) != 0 &&
        std::islower(static_cast<unsigned char>(text[1])) != 0) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// Short "o", long "out" and type "DIR" give "\fB\-o\fR, \fB\-\-out\fR \fIDIR\fR": short names
// first, the type once at the end.
std::string OptionLine(const OptionDoc& o) {
    std::string names;
    for (const std::string& s : o.shortNames) {
        names += (names.empty() ? "" : ", ") + std::string("\\fB\\-") + Literal(s) + "\\fR";
    }
    for (const std::string& l : o.longNames) {
        names += (names.empty() ? "" : ", ") + std::string("\\fB\\-\\-") + Literal(l) + "\\fR";
    }
    // The model leaves the type empty for a flag that takes no value.
    if (!o.typeName.empty()) {
        names += " \\fI" + Roff(o.typeName) + "\\fR";
    }
    return names;
}

void Options(std::ostream& out, const CommandDoc& c) {
    out << ".SH OPTIONS\n";
    // .TP takes the line after it as the tag and what follows as the indented text, so the name
    // and the help need lines of their own.
    for (const PositionalDoc& p : c.positionals) {
        out << ".TP\n\\fI" << Roff(p.name) << "\\fR" << (p.repeatable ? "..." : "") << "\n"
            << Roff(p.help) << "\n";
    }
    for (const OptionDoc& o : c.options) {
        out << ".TP\n" << OptionLine(o) << "\n" << Roff(o.help);
        if (!o.choices.empty()) {
            std::string choices;
            for (const std::string& choice : o.choices) {
                choices += (choices.empty() ? "" : ", ") + choice;
            }
            out << " (" << Roff(choices) << ")";
        }
        out << "\n";
    }
}

// The footer's paragraphs under the man page's sections; those a page names in names are left out
// (they come from the program's own page).
void Footer(std::ostream& out, const std::vector<Paragraph>& footer) {
    for (const Paragraph& p : footer) {
        if (p.heading.empty()) {
            continue;
        }
        // "Database URLs (--db)" is cut to "Database URLs"; without " (" find gives npos and
        // substr keeps the whole heading.
        std::string section = p.heading.substr(0, p.heading.find(" ("));
        for (char& ch : section) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        // Compared after the upper-casing, as is ENVIRONMENT below.
        if (section == "EXAMPLE") {
            section = "EXAMPLES";
        }
        out << ".SH " << section << "\n";
        for (const auto& [term, text] : p.items) {
            out << ".TP\n"
                << (section == "ENVIRONMENT" ? "\\fB" : "") << Roff(term)
                << (section == "ENVIRONMENT" ? "\\fR" : "") << "\n"
                << Roff(text) << "\n";
        }
        if (!p.lines.empty()) {
            // .nf keeps the line breaks and .RS indents; both are undone in reverse order after
            // the lines, or the next section would inherit them.
            out << ".PP\n.nf\n.RS\n";
            for (const std::string& line : p.lines) {
                out << Literal(line) << "\n";
            }
            out << ".RE\n.fi\n";
        }
    }
}

// The text before the footer's first heading, as paragraphs of the description.
void Description(std::ostream& out, const CommandDoc& c) {
    out << ".SH DESCRIPTION\n" << Roff(c.description) << "\n";
    for (const Paragraph& p : c.footer) {
        if (p.heading.empty()) {
            out << ".PP\n";
            for (const std::string& line : p.lines) {
                out << Roff(line) << "\n";
            }
        }
    }
}

// The match is exact, case included. The pointer leads into the given vector and holds until that
// vector changes.
const Paragraph* Find(const std::vector<Paragraph>& footer, const std::string& heading) {
    for (const Paragraph& p : footer) {
        if (p.heading == heading) {
            return &p;
        }
    }
    return nullptr;
}

void Header(std::ostream& out, const std::string& name, const std::string& version) {
    std::string upper = name;
    for (char& ch : upper) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    out << ".\\\" Written by vuzazuz_docs from the command line of vuzazuz: change the help there.\n"
        << ".TH " << Literal(upper) << " 1 \"\" \"vuzazuz " << version << "\" \"User Commands\"\n";
}

}  // namespace

std::string ManPage(const CommandDoc& program, const std::string& version) {
    std::ostringstream out;
    Header(out, "vuzazuz", version);
    out << ".SH NAME\nvuzazuz \\- " << Roff(Summary(program.description)) << "\n"
        << ".SH SYNOPSIS\n.B vuzazuz\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n";
    Description(out, program);
    out << ".SH COMMANDS\n";
    for (const CommandDoc& c : program.commands) {
        out << ".TP\n\\fB" << Literal(c.name) << "\\fR\n"
            << Roff(c.description) << " (\\fBvuzazuz\\-" << Literal(c.name) << "\\fR(1))\n";
    }
    Options(out, program);
    Footer(out, program.footer);
    out << ".SH SEE ALSO\n";
    // Each entry ends in a comma because the explorer's entry follows it, even when there are no
    // commands.
    for (std::size_t i = 0; i < program.commands.size(); ++i) {
        out << ".BR vuzazuz\\-" << Literal(program.commands[i].name) << " (1)"
            << ",\n";
    }
    out << ".BR vuzazuz\\-explorer (1)\n";
    return out.str();
}

std::string CommandManPage(const CommandDoc& program, const CommandDoc& c, const std::string& version) {
    std::ostringstream out;
    Header(out, "vuzazuz-" + c.name, version);
    out << ".SH NAME\nvuzazuz\\-" << Literal(c.name) << " \\- " << Roff(Summary(c.description)) << "\n"
        << ".SH SYNOPSIS\n.B vuzazuz " << Literal(c.name) << "\n[\\fIOPTIONS\\fR]";
    for (const PositionalDoc& p : c.positionals) {
        out << " [\\fI" << Roff(p.name) << "\\fR" << (p.repeatable ? "..." : "") << "]";
    }
    out << "\n";
    Description(out, c);
    Options(out, c);
    // A copy, since shared sections are appended for this page alone.
    std::vector<Paragraph> footer = c.footer;
    // What every command shares is said once, in the program's help, and repeated on each page.
    for (const char* shared : {"Files", "Exit status"}) {
        if (const Paragraph* p = Find(program.footer, shared);
            p != nullptr && Find(footer, shared) == nullptr) {
            // Reached just when the command has no section of that heading, so its own text wins.
            // p points into the program's footer, which this push leaves alone.
            footer.push_back(*p);
        }
    }
    Footer(out, footer);
    out << ".SH SEE ALSO\n.BR vuzazuz (1)\n";
    return out.str();
}

}  // namespace vuzazuz::docs
