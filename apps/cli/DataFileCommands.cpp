// show, pack and records: exchange files and data files without a database.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Session.h"
#include "apps/cli/Streams.h"
#include "apps/cli/TerminalText.h"
#include "datafile/DataFile.h"
#include "host/Runs.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/ObjectStream.h"

namespace vuzazuz::cli {

namespace {

// Opens an existing data file for reading only, or standard input for "-"; a path that is no
// file is said, never created.
std::unique_ptr<TDataFile> OpenForReading(const std::string& path) {
    if (path == kStandardStream) {
        auto bytes = std::make_unique<rtl::TMemoryStream>();
        bytes->WriteString(ReadInput(path));
        bytes->SetPosition(0);
        return std::make_unique<TDataFile>(ShownInput(path), std::move(bytes));
    }
    if (const std::string problem = rtl::FileProblem(path); !problem.empty()) {
        throw rtl::EFOpenError("Cannot open \"" + path + "\": " + problem);
    }
    return std::make_unique<TDataFile>(path, TDataFileAccess::ReadOnly);
}

// Runs read on a data file; an error of reading it names the file.
template <typename Read>
void Reading(const std::string& path, Read&& read) {
    try {
        read();
    } catch (const rtl::EInvalidOperation& error) {
        throw rtl::EInvalidOperation(host::FileError(ShownInput(path), error.Message()));
    }
}

std::string DateText(double value) {
    // Zero stands for "no date" in these records, so it is never shown as the day it would
    // otherwise mean, 1899-12-30.
    if (value == 0) {
        return "0 (none)";
    }
    std::ostringstream s;
    // 17 significant digits are enough to read the same double back; the price is that 0.1 shows
    // as 0.10000000000000001.
    s.precision(17);
    s << value << " (" << DateTimeText(value) << ")";
    return s.str();
}

// A date-time given as days since 30 December 1899 or as ISO text YYYY-MM-DD[THH:MM[:SS]].
double ParseDateTime(const std::string& text) {
    double days = 0;
    // The separator is a global setting, so it is switched to a point just for this call and put
    // back before anything below can throw. "45000.5" thus reads the same under every locale.
    const char decimal = rtl::FormatSettings.DecimalSeparator;
    rtl::FormatSettings.DecimalSeparator = '.';
    const bool numeric = rtl::TryStrToFloat(text, days);
    rtl::FormatSettings.DecimalSeparator = decimal;
    if (numeric) {
        // A number is final: it is never tried as ISO text afterwards. "2024" therefore means 2024
        // days, a date in July 1905, and not the year 2024.
        if (!rtl::IsDateTimeInRange(days)) {
            throw rtl::EConvertError("'" + text + "' is no date-time from the year 1 to the year 9999");
        }
        return days;
    }
    const std::optional<double> iso = rtl::ISOToDateTime(text);
    if (!iso) {
        throw rtl::EConvertError("'" + text +
                                 "' is not a date-time (give days since 1899-12-30 or YYYY-MM-DDTHH:MM:SS)");
    }
    return *iso;
}

struct ShowOptions {
    std::string file;
    bool json = false;
    bool templateOnly = false;
    bool textconv = false;
    KeyOption key;
};

// The template as text: the text form as it is, the binary form converted.
std::string TemplateText(const std::string& bytes) {
    // The signature at the start decides the form, as in the convert command. Text goes back byte
    // for byte; a binary template must be rewound after it is written to the stream, or the
    // converter would start at its end.
    if (!bytes.starts_with("TPF0")) {
        return bytes;
    }
    rtl::TMemoryStream binary;
    binary.WriteString(bytes);
    binary.SetPosition(0);
    rtl::TMemoryStream text;
    rtl::ObjectBinaryToText(binary, text);
    return std::string(text.View());
}

// The record's fields, one per line. Names come from the file: nothing in them may act on the
// terminal.
std::string FieldLines(const TZavaItemInfo& info) {
    return "ItemName: " + TerminalLine(info.ItemName) + "\nFolderId: " + std::to_string(info.FolderId) +
           "\nItemId:   " + std::to_string(info.ItemId) + "\nItemSize: " + std::to_string(info.ItemSize) +
           "\nItemType: " + std::to_string(info.ItemType) + "\nModified: " + DateText(info.Modified) +
           "\nDeleted:  " + DateText(info.Deleted) + "\n";
}

Json ShowJson(const ShowOptions& o, const TZavaItemInfo& info) {
    Json j;
    PutText(j, "file", o.file);
    j["id"] = info.ItemId;
    j["folderId"] = info.FolderId;
    PutText(j, "name", info.ItemName);
    j["size"] = info.ItemSize;
    j["type"] = info.ItemType;
    j["modified"] = info.Modified;
    j["modifiedIso"] = JsonIsoDate(info.Modified);
    j["deleted"] = info.Deleted;
    j["deletedIso"] = JsonIsoDate(info.Deleted);
    PutText(j, "template", info.Template);
    return j;
}

void RunShow(const ShowOptions& o) {
    Session session(o.key);
    TZavaItemInfo info;
    bool small = false;
    bool big = false;
    Reading(o.file, [&] {
        auto file = OpenForReading(o.file);
        TVuzazuz& c = session.Component();
        small = c.ReadSmallExchangeData(file.get(), &info);
        big = small && c.ReadBigExchangeData(file.get(), &info);
    });
    if (!small) {
        Fail(ShownInput(o.file) +
             ": no report record (the section SmallReportData is missing or has no item name)");
        return;
    }
    if (!big) {
        Fail(ShownInput(o.file) + ": no template (the section BigReportData is missing)");
        return;
    }
    if (o.templateOnly) {
        std::cout << TerminalLines(TemplateText(info.Template));
    } else if (o.json) {
        std::cout << JsonLine(ShowJson(o, info));
    } else if (o.textconv) {
        // No file name: git hands over a temporary copy, whose name would show as a change.
        std::cout << FieldLines(info) << "Template:\n" << TerminalLines(TemplateText(info.Template));
    } else {
        std::cout << "File:     " << TerminalLine(o.file) << '\n'
                  << FieldLines(info) << "Template: " << info.Template.size() << " bytes\n"
                  << TerminalLines(info.Template);
    }
}

// An empty modified, deleted or a size without a value means that the option was not given, and
// RunPack then fills in the default. size is optional, not 0, because 0 is a value a user may ask
// for.
struct PackOptions {
    std::string out;
    std::string name;
    int folderId = 0;
    int itemId = 0;
    std::optional<int> size;
    int type = 1;
    std::string modified;
    std::string deleted;
    std::string templateFile;
    KeyOption key;
};

// The template as an exchange file carries it: its text form, whose lines end at a NUL byte. A
// binary form (which holds NUL bytes) is converted, as export converts what a database holds; a
// text is taken whole, less NUL padding at its end, and one with a NUL byte inside is refused
// rather than cut there.
std::string ExchangeTemplate(const std::string& bytes, const std::string& source) {
    try {
        if (bytes.starts_with("TPF0")) {
            return TemplateText(bytes);
        }
    } catch (const rtl::Exception& error) {
        throw rtl::EConvertError(ShownInput(source) + ": " + error.Message());
    }
    const std::size_t end = bytes.find_last_not_of('\0') + 1;  // 0 when all of it is NUL bytes
    if (const std::size_t zero = bytes.find('\0'); zero < end) {
        throw rtl::EConvertError(ShownInput(source) + ": a NUL byte at offset " + std::to_string(zero) +
                                 ", which a template's text form never holds (and its binary form "
                                 "begins with TPF0)");
    }
    return bytes.substr(0, end);
}

void RunPack(const PackOptions& o) {
    TZavaItemInfo info;
    info.ItemName = o.name;
    info.FolderId = o.folderId;
    info.ItemId = o.itemId;
    info.ItemType = o.type;
    const std::string given = ReadInput(o.templateFile);
    info.Template = ExchangeTemplate(given, o.templateFile);
    // As an explorer's size column holds it: the template's length as it was given.
    info.ItemSize = o.size ? *o.size : static_cast<std::int32_t>(given.size());
    // A value that is no date-time is a usage error of its option, as any option's wrong value is.
    const auto dateOption = [](const char* option, const std::string& text) {
        try {
            return ParseDateTime(text);
        } catch (const rtl::EConvertError& error) {
            throw CLI::ValidationError(option, error.Message());
        }
    };
    info.Modified = o.modified.empty() ? rtl::Now() : dateOption("--modified", o.modified);
    info.Deleted = o.deleted.empty() ? 0 : dateOption("--deleted", o.deleted);

    Session session(o.key);
    // Built in memory and put in place in one step: a failure never leaves half a file.
    auto memory = std::make_unique<rtl::TMemoryStream>();
    const rtl::TMemoryStream& bytes = *memory;
    TDataFile file(o.out, std::move(memory));
    if (!session.Component().SaveExchangeData(&file, &info)) {
        Fail(o.out + ": the exchange record was not written");
        return;
    }
    WriteOutput(o.out, bytes.View());
}

struct RecordsOptions {
    std::string file;
    KeyOption key;
};

void RunRecords(const RecordsOptions& o) {
    std::ostringstream out;  // nothing is printed unless the whole file reads
    Reading(o.file, [&] {
        auto file = OpenForReading(o.file);
        // Without a key from the option or its fallback, the file keeps the password it was
        // constructed with.
        if (const auto chosen = o.key.Resolve()) {
            file->Password = *chosen;
        }
        // Each record as it stands in the file, with its own size: a name that another program wrote
        // twice shows twice.
        for (const IDataHeader& h : file->GetHeaders()) {
            // Three columns parted by tabs. Section and value names come from the file, so they
            // pass through TerminalLine; the size is a number and needs no such step.
            out << TerminalLine(h.Section) << '\t' << TerminalLine(h.Ident) << '\t' << h.DataSize << '\n';
        }
    });
    std::cout << out.str();
}

}  // namespace

void AddDataFileCommands(CLI::App& app) {
    {
        auto o = std::make_shared<ShowOptions>();
        CLI::App* show = app.add_subcommand("show", "Print the report record of an exchange file");
        show->add_option("FILE", o->file,
                         "Read the exchange file FILE (- for standard input); it is never changed")
            ->type_name("")
            ->required();
        auto* json =
            show->add_flag("--json", o->json,
                           "Print one JSON object instead: file, id, folderId, name, size, type, "
                           "modified, modifiedIso, deleted, deletedIso (days since 1899-12-30 and ISO "
                           "text; null for none) and template; text that is not UTF-8 also as base64 "
                           "bytes (fileBytes, nameBytes, templateBytes)");
        auto* templateOnly =
            show->add_flag("--template-only", o->templateOnly,
                           "Print only the template, as text (a binary template is converted)")
                ->excludes(json);
        show->add_flag("--textconv", o->textconv,
                       "Print what git's diff compares: the fields, one per line, then the template as text "
                       "(a rename or a changed date shows in the diff too)")
            ->excludes(json)
            ->excludes(templateOnly);
        o->key.AddTo(*show, "Read FILE with KEY");
        show->footer(HelpFooter({"VUZAZUZ_KEY"}, "vuzazuz show --textconv Sales#Summary.vav"));
        show->callback([o] { RunShow(*o); });
    }
    {
        auto o = std::make_shared<PackOptions>();
        CLI::App* pack =
            app.add_subcommand("pack", "Write an exchange file from fields (an existing OUT is replaced)");
        pack->add_option("OUT", o->out, "Write the exchange file OUT (- for standard output)")
            ->type_name("")
            ->required();
        pack->add_option("--name", o->name, "Store NAME as the report name (not empty)")
            ->required()
            ->check(CLI::Validator(
                [](const std::string& name) {
                    // A record without a name is no report to anything that reads it.
                    return name.empty() ? std::string("the report name may not be empty") : std::string();
                },
                ""))
            ->type_name("NAME");
        pack->add_option("--folder-id", o->folderId, "Store ID as the folder id (default 0)")
            ->type_name("ID");
        pack->add_option("--item-id", o->itemId, "Store ID as the item id (default 0)")->type_name("ID");
        pack->add_option("--size", o->size,
                         "Store N as the item size (default: the length of the template's FILE in bytes)")
            ->type_name("N");
        pack->add_option("--type", o->type, "Store N as the item type (default 1, a report)")->type_name("N");
        pack->add_option("--modified", o->modified,
                         "Store DATE as the modified date-time: days since 1899-12-30 or YYYY-MM-DDTHH:MM:SS "
                         "(default: now)")
            ->type_name("DATE");
        pack->add_option("--deleted", o->deleted,
                         "Store DATE as the deleted date-time, as --modified (default 0)")
            ->type_name("DATE");
        pack->add_option("--template", o->templateFile,
                         "Store the template of FILE (- for standard input), whole: a binary form is "
                         "stored in its text form, as export stores it")
            ->required()
            ->type_name("FILE");
        o->key.AddTo(*pack, "Scramble OUT with KEY");
        pack->footer(HelpFooter({"VUZAZUZ_KEY"},
                                "vuzazuz pack Sales#Summary.vav --name Summary --template summary.txt"));
        pack->callback([o] { RunPack(*o); });
    }
    {
        auto o = std::make_shared<RecordsOptions>();
        CLI::App* records = app.add_subcommand(
            "records", "List the records of any data file: section, value name, payload size");
        records
            ->add_option("FILE", o->file,
                         "Read the data file FILE (- for standard input); it is never changed")
            ->type_name("")
            ->required();
        o->key.AddTo(*records, "Read FILE with KEY");
        records->footer(HelpFooter({"VUZAZUZ_KEY"}, "vuzazuz records Sales#Summary.vav"));
        records->callback([o] { RunRecords(*o); });
    }
}

}  // namespace vuzazuz::cli
