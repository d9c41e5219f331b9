// show, pack and records: exchange files and data files without a database.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Session.h"
#include "apps/cli/TerminalText.h"
#include "datafile/DataFile.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"

namespace vuzazuz::cli {

namespace {

// Opens an existing data file for reading only; a path that is no file is said, never created.
std::unique_ptr<TDataFile> OpenForReading(const std::string& path) {
    if (const std::string problem = rtl::FileProblem(path); !problem.empty()) {
        throw rtl::EFOpenError("Cannot open \"" + path + "\": " + problem);
    }
    return std::make_unique<TDataFile>(path, TDataFileAccess::ReadOnly);
}

std::string DateText(double value) {
    if (value == 0) {
        return "0 (none)";
    }
    std::ostringstream s;
    s.precision(17);
    s << value << " (" << DateTimeText(value) << ")";
    return s.str();
}

// A date-time given as days since 30 December 1899 or as ISO text YYYY-MM-DD[THH:MM[:SS]].
double ParseDateTime(const std::string& text) {
    double days = 0;
    const char decimal = rtl::FormatSettings.DecimalSeparator;
    rtl::FormatSettings.DecimalSeparator = '.';
    const bool numeric = rtl::TryStrToFloat(text, days);
    rtl::FormatSettings.DecimalSeparator = decimal;
    if (numeric) {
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
    KeyOption key;
};

void RunShow(const ShowOptions& o) {
    Session session(o.key);
    auto file = OpenForReading(o.file);
    TZavaItemInfo info;
    TVuzazuz& c = session.Component();
    const bool small = c.ReadSmallExchangeData(file.get(), &info);
    const bool big = small && c.ReadBigExchangeData(file.get(), &info);
    if (o.json) {
        JsonObject j;
        j.Add("ItemName", info.ItemName)
            .Add("FolderId", info.FolderId)
            .Add("ItemId", info.ItemId)
            .Add("ItemSize", info.ItemSize)
            .Add("ItemType", info.ItemType)
            .Add("Modified", info.Modified)
            .Add("Deleted", info.Deleted)
            .Add("Template", info.Template);
        std::cout << j.Str() << '\n';
    } else {
        // Names and templates come from the file: nothing in them may act on the terminal.
        std::cout << "File:     " << TerminalLine(o.file) << '\n'
                  << "ItemName: " << TerminalLine(info.ItemName) << '\n'
                  << "FolderId: " << info.FolderId << '\n'
                  << "ItemId:   " << info.ItemId << '\n'
                  << "ItemSize: " << info.ItemSize << '\n'
                  << "ItemType: " << info.ItemType << '\n'
                  << "Modified: " << DateText(info.Modified) << '\n'
                  << "Deleted:  " << DateText(info.Deleted) << '\n'
                  << "Template: " << info.Template.size() << " bytes\n"
                  << TerminalLines(info.Template);
    }
    if (!small) {
        Fail(o.file + ": no report record (the section SmallReportData is missing or has no item name)");
    } else if (!big) {
        Fail(o.file + ": no template (the section BigReportData is missing)");
    }
}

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

std::string ReadTemplate(const std::string& source) {
    if (source == "-") {
        std::ostringstream s;
        s << std::cin.rdbuf();
        return s.str();
    }
    rtl::TMemoryStream m;
    m.LoadFromFile(source);
    return std::string(m.View());
}

void RunPack(const PackOptions& o) {
    TZavaItemInfo info;
    info.ItemName = o.name;
    info.FolderId = o.folderId;
    info.ItemId = o.itemId;
    info.ItemType = o.type;
    info.Template = ReadTemplate(o.templateFile);
    info.ItemSize = o.size ? *o.size : static_cast<std::int32_t>(info.Template.size());
    info.Modified = o.modified.empty() ? rtl::Now() : ParseDateTime(o.modified);
    info.Deleted = o.deleted.empty() ? 0 : ParseDateTime(o.deleted);

    Session session(o.key);
    // Built in memory and put in place in one step: a failure never leaves half a file.
    auto memory = std::make_unique<rtl::TMemoryStream>();
    const rtl::TMemoryStream& bytes = *memory;
    TDataFile file(o.out, std::move(memory));
    if (!session.Component().SaveExchangeData(&file, &info)) {
        Fail(o.out + ": the exchange record was not written");
        return;
    }
    rtl::WriteFileReplacing(o.out, bytes.View());
}

struct RecordsOptions {
    std::string file;
    KeyOption key;
};

void RunRecords(const RecordsOptions& o) {
    auto file = OpenForReading(o.file);
    if (const auto chosen = o.key.Resolve()) {
        file->Password = *chosen;
    }
    // Each record as it stands in the file, with its own size: a name that another program wrote
    // twice shows twice.
    for (const IDataHeader& h : file->GetHeaders()) {
        std::cout << TerminalLine(h.Section) << '\t' << TerminalLine(h.Ident) << '\t' << h.DataSize << '\n';
    }
}

}  // namespace

void AddDataFileCommands(CLI::App& app) {
    {
        auto o = std::make_shared<ShowOptions>();
        CLI::App* show = app.add_subcommand("show", "Print the report record of an exchange file");
        show->add_option("FILE", o->file, "Exchange file (.vav) to read; it is never created or changed")
            ->required();
        show->add_flag(
            "--json", o->json,
            "One JSON object with ItemName, FolderId, ItemId, ItemSize, ItemType, Modified, Deleted "
            "(date-times as days since 1899-12-30) and Template");
        o->key.AddTo(*show);
        show->callback([o] { RunShow(*o); });
    }
    {
        auto o = std::make_shared<PackOptions>();
        CLI::App* pack =
            app.add_subcommand("pack", "Write an exchange file from fields (an existing OUT is replaced)");
        pack->add_option("OUT", o->out, "Exchange file to write")->required();
        pack->add_option("--name", o->name, "Report name (ItemName), not empty")
            ->required()
            ->check(CLI::Validator(
                [](const std::string& name) {
                    // A record without a name is no report to anything that reads it.
                    return name.empty() ? std::string("the report name may not be empty") : std::string();
                },
                "NAME"));
        pack->add_option("--folder-id", o->folderId, "Folder id (default 0)");
        pack->add_option("--item-id", o->itemId, "Item id (default 0)");
        pack->add_option("--size", o->size, "Item size (default: the template's length in bytes)");
        pack->add_option("--type", o->type, "Item type (default 1, a report)");
        pack->add_option("--modified", o->modified,
                         "Modified date-time: days since 1899-12-30 or YYYY-MM-DDTHH:MM:SS (default: now)");
        pack->add_option("--deleted", o->deleted, "Deleted date-time, as --modified (default 0)");
        pack->add_option("--template", o->templateFile,
                         "File holding the template text, or - for standard input")
            ->required();
        o->key.AddTo(*pack);
        pack->callback([o] { RunPack(*o); });
    }
    {
        auto o = std::make_shared<RecordsOptions>();
        CLI::App* records = app.add_subcommand(
            "records", "List the records of any data file: section, value name, payload size");
        records->add_option("FILE", o->file, "Data file to read; it is never created or changed")->required();
        o->key.AddTo(*records);
        records->callback([o] { RunRecords(*o); });
    }
}

}  // namespace vuzazuz::cli
