#include <algorithm>
#include <cctype>
#include <sstream>

#include "apps/docs/Docs.h"

namespace vuzazuz::docs {

namespace {

// The kind of value, from the name the help gives it.
ValueKind KindOf(const std::string& typeName) {
    if (typeName == "DIR") {
        return ValueKind::Directory;
    }
    if (typeName == "FILE" || typeName == "PATH" || typeName == "URL") {
        return ValueKind::File;
    }
    return ValueKind::Text;
}

OptionDoc DescribeOption(const CLI::Option& option) {
    OptionDoc doc;
    doc.shortNames = option.get_snames();
    doc.longNames = option.get_lnames();
    doc.help = option.get_description();
    if (option.get_items_expected_max() > 0) {
        const std::string full = option.get_type_name();
        const std::size_t colon = full.find(":{");
        doc.typeName = full.substr(0, colon);
        if (doc.typeName.empty()) {
            doc.typeName = "VALUE";
        }
        doc.kind = KindOf(doc.typeName);
        if (colon != std::string::npos && full.ends_with('}')) {
            std::stringstream choices(full.substr(colon + 2, full.size() - colon - 3));
            for (std::string choice; std::getline(choices, choice, ',');) {
                doc.choices.push_back(choice);
            }
            doc.kind = ValueKind::Choice;
        }
    }
    doc.repeatable = option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll ||
                     option.get_items_expected_max() > 1;
    return doc;
}

// "Exit status:", "Database URLs (--db, VUZAZUZ_DB):": a line of its own, not indented, that ends with
// a colon.
bool IsHeading(const std::string& line) {
    return line.size() > 1 && line.back() == ':' &&
           std::isupper(static_cast<unsigned char>(line.front())) != 0;
}

// The paragraphs whose lines are items, a term and its text: the others' lines stand as they are.
bool Itemized(const std::string& heading) {
    return heading == "Environment" || heading == "Exit status" || heading == "Files";
}

// A footer as --help prints it: paragraphs under headings ("Exit status:"), items in them as
// "  TERM   text" with continuation lines indented further; the lines of Examples and of text before
// any heading as they stand.
std::vector<Paragraph> ParseFooter(const std::string& footer) {
    std::vector<Paragraph> paragraphs;
    std::stringstream lines(footer);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            continue;
        }
        if (IsHeading(line)) {
            paragraphs.push_back({line.substr(0, line.size() - 1), {}, {}});
            continue;
        }
        if (paragraphs.empty()) {
            paragraphs.push_back({});
        }
        Paragraph* const current = &paragraphs.back();
        const bool itemized = Itemized(current->heading);
        const std::size_t text = line.find_first_not_of(' ');
        if (!itemized || text == std::string::npos) {
            current->lines.push_back(text == std::string::npos ? line : line.substr(text == 2 ? 2 : 0));
            continue;
        }
        if (text == 2) {
            // A new item: its term, and after two blanks its text.
            const std::size_t gap = line.find("  ", 2);
            const std::size_t start = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
            current->items.emplace_back(line.substr(2, gap == std::string::npos ? gap : gap - 2),
                                        start == std::string::npos ? "" : line.substr(start));
        } else if (!current->items.empty()) {
            std::string& item = current->items.back().second;
            item += (item.empty() ? "" : " ") + line.substr(text);
        }
    }
    return paragraphs;
}

}  // namespace

CommandDoc Describe(const CLI::App& app) {
    CommandDoc doc;
    doc.name = app.get_parent() != nullptr ? app.get_name() : std::string();
    doc.description = app.get_description();
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_group().empty()) {
            continue;
        }
        if (option->get_positional()) {
            PositionalDoc p{option->get_name(true), option->get_description(), ValueKind::File,
                            option->get_items_expected_max() > 1};
            if (p.name == "COMMAND") {
                p.kind = ValueKind::Command;
            }
            doc.positionals.push_back(p);
        } else {
            doc.options.push_back(DescribeOption(*option));
        }
    }
    doc.footer = ParseFooter(app.get_footer());
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        doc.commands.push_back(Describe(*command));
    }
    return doc;
}

}  // namespace vuzazuz::docs
