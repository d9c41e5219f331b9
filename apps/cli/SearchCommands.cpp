// grep and uses: text found in the templates of an explorer database, and what its reports use
// (pipelines, fields, SQL, sub-reports), or which reports use a pipeline or a field. Both read the
// reports a batch at a time and print as they go (host/Search.h, host/Uses.h); a template that
// cannot be read is named on stderr and the command goes on, ending with status 1.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/Commands.h"
#include "apps/cli/Json.h"
#include "apps/cli/Session.h"
#include "apps/cli/TerminalText.h"
#include "host/Runs.h"
#include "host/Search.h"
#include "host/Uses.h"
#include "platform/rtl/Errors.h"

namespace vuzazuz::cli {

namespace {

struct ScopeOptions {
    std::optional<std::int32_t> item;
    std::optional<std::int32_t> folder;
    [[nodiscard]] host::ScanScope Scope() const { return {item, folder}; }
};

struct GrepOptions {
    DatabaseOption db;
    LayoutOptions layout;
    ScopeOptions scope;
    host::SearchOptions search;
    bool reportsOnly = false;
    bool json = false;
};

struct UsesOptions {
    DatabaseOption db;
    LayoutOptions layout;
    ScopeOptions scope;
    std::optional<std::string> pipeline;
    bool json = false;
};

// Where a report is, as the output names it: "Sales/Monthly/Orders".
Json ReportJson(const host::ScannedReport& report) {
    Json o;
    o["itemId"] = report.id;
    o["folderId"] = report.folderId;
    PutText(o, "path", report.Path());
    return o;
}

// Hits reach a terminal as each report's are found; into a pipe or a file they go in large writes.
void FlushForTerminal() {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    if (terminal) {
        std::cout.flush();
    }
}

// A template that cannot be read: named, and the command goes on.
void TellFailed(const host::ScannedReport& report, const std::string& reason) {
    std::cout.flush();  // what was found before it comes first
    Fail(report.Path() + ": " + reason);
}

// A scope that is not there is the user's to fix: named, as a report or file that could not be had.
template <class Run>
void InScope(Run&& run) {
    try {
        run();
    } catch (const rtl::EInvalidOperation& e) {
        Fail(e.Message());
    }
}

void RunGrep(GrepOptions& o) {
    try {
        const host::TextPattern check(o.search.pattern, o.search.regex, o.search.ignoreCase);
    } catch (const rtl::EArgumentError& e) {
        throw CLI::ValidationError("PATTERN", e.Message());
    }
    o.search.firstHitOnly = o.reportsOnly;
    Session session(o.layout);
    session.Connect(o.db.Resolve(), host::OpenMode::omReadOnly);
    host::SearchObserver observer;
    observer.hit = [&o](const host::ScannedReport& report, const host::SearchHit& hit) {
        if (o.json) {
            Json line = ReportJson(report);
            if (!o.reportsOnly) {
                line["line"] = hit.line;
                if (o.search.property) {
                    PutText(line, "object", hit.objectPath);
                    PutText(line, "property", hit.property);
                    PutText(line, "value", hit.value);
                } else {
                    PutText(line, "text", hit.text);
                }
            }
            std::cout << JsonLine(line);
        } else if (o.reportsOnly) {
            std::cout << TerminalLine(report.Path()) << '\n';
        } else {
            const std::string found =
                o.search.property ? hit.objectPath + "." + hit.property + " = " + hit.value : hit.text;
            std::cout << TerminalLine(report.Path()) << ':' << hit.line << ": " << TerminalLine(found)
                      << '\n';
        }
        FlushForTerminal();
    };
    observer.failed = TellFailed;
    InScope([&] {
        const host::SearchSummary summary =
            host::Search(session.Component(), o.scope.Scope(), o.search, observer);
        Note("searched " + host::Reports(summary.reports) + ": " +
             host::Counted(summary.hits, "hit", "hits") + " in " + host::Reports(summary.matched) +
             (summary.failures > 0 ? ", " + host::Reports(summary.failures) + " not read" : std::string()));
    });
}

// A report's uses as text, indented under its path.
void PrintUses(const host::ScannedReport& report, const host::ReportUses& uses) {
    std::string text = TerminalLine(report.Path()) + " (item " + std::to_string(report.id) + ")\n";
    for (const host::PipelineUse& pipeline : uses.pipelines) {
        text += pipeline.name.empty() ? std::string("  fields of no named pipeline")
                                      : "  pipeline " + TerminalLine(pipeline.name);
        for (std::size_t i = 0; i < pipeline.fields.size(); ++i) {
            text += (i == 0 ? ": " : ", ") + TerminalLine(pipeline.fields[i]);
        }
        text += '\n';
    }
    for (const host::SqlUse& sql : uses.sql) {
        text += "  SQL of " + TerminalLine(sql.objectPath) + " (" + TerminalLine(sql.property) + "):\n";
        for (const std::string& line : sql.lines) {
            text += "    " + TerminalLine(line) + '\n';
        }
    }
    for (const host::SubReportUse& sub : uses.subReports) {
        text += "  sub-report " + TerminalLine(sub.objectPath) + " (" + TerminalLine(sub.className) + ")\n";
    }
    if (uses.Empty()) {
        text += "  (no pipeline, SQL or sub-report)\n";
    }
    std::cout << text;
}

Json UsesJson(const host::ReportUses& uses) {
    Json pipelines = Json::array();
    for (const host::PipelineUse& pipeline : uses.pipelines) {
        Json p;
        PutText(p, "name", pipeline.name);
        Json fields = Json::array();
        for (const std::string& field : pipeline.fields) {
            fields.push_back(JsonText(field));
        }
        p["fields"] = std::move(fields);
        pipelines.push_back(std::move(p));
    }
    Json sql = Json::array();
    for (const host::SqlUse& use : uses.sql) {
        Json s;
        PutText(s, "object", use.objectPath);
        PutText(s, "property", use.property);
        std::string text;
        for (std::size_t i = 0; i < use.lines.size(); ++i) {
            text += (i == 0 ? "" : "\n") + use.lines[i];
        }
        PutText(s, "text", text);
        sql.push_back(std::move(s));
    }
    Json subReports = Json::array();
    for (const host::SubReportUse& sub : uses.subReports) {
        Json s;
        PutText(s, "object", sub.objectPath);
        PutText(s, "class", sub.className);
        subReports.push_back(std::move(s));
    }
    Json o;
    o["pipelines"] = std::move(pipelines);
    o["sql"] = std::move(sql);
    o["subReports"] = std::move(subReports);
    return o;
}

// An object that uses what was asked for: "ppReport1.ppDetailBand1.ppDBText3 (plOrders.Customer)".
std::string ObjectText(const host::ObjectUse& object) {
    const std::string pipeline = object.pipeline.empty() ? "(no pipeline)" : object.pipeline;
    return object.objectPath + " (" + pipeline + (object.field.empty() ? "" : "." + object.field) + ")";
}

void RunUses(UsesOptions& o) {
    // --field takes the layout's NAME=COLUMN and the field asked for alike.
    host::UsesQuery query;
    query.pipeline = o.pipeline;
    std::vector<std::string> layout;
    for (std::string& value : o.layout.fieldNames) {
        if (value.find('=') != std::string::npos) {
            layout.push_back(std::move(value));
        } else if (query.field) {
            throw CLI::ValidationError("--field",
                                       "one field at a time: \"" + *query.field + "\" and \"" + value + "\"");
        } else {
            query.field = std::move(value);
        }
    }
    o.layout.fieldNames = std::move(layout);
    Session session(o.layout);
    session.Connect(o.db.Resolve(), host::OpenMode::omReadOnly);
    host::UsesObserver observer;
    observer.report = [&](const host::ScannedReport& report, const host::ReportUses& uses,
                          const std::vector<const host::ObjectUse*>& matching) {
        if (o.json) {
            Json line = ReportJson(report);
            if (query.Empty()) {
                Json all = UsesJson(uses);
                for (auto& [key, value] : all.items()) {
                    line[key] = std::move(value);
                }
            } else {
                Json objects = Json::array();
                for (const host::ObjectUse* object : matching) {
                    Json j;
                    PutText(j, "object", object->objectPath);
                    PutText(j, "class", object->className);
                    PutText(j, "pipeline", object->pipeline);
                    PutText(j, "field", object->field);
                    objects.push_back(std::move(j));
                }
                line["objects"] = std::move(objects);
            }
            std::cout << JsonLine(line);
        } else if (query.Empty()) {
            PrintUses(report, uses);
        } else {
            for (const host::ObjectUse* object : matching) {
                std::cout << TerminalLine(report.Path()) << ": " << TerminalLine(ObjectText(*object)) << '\n';
            }
        }
        FlushForTerminal();
    };
    observer.failed = TellFailed;
    InScope([&] {
        const host::UsesSummary summary = host::Uses(session.Component(), o.scope.Scope(), query, observer);
        Note("read " + host::Reports(summary.reports) +
             (query.Empty() ? std::string()
                            : ": " + host::Reports(summary.matched) +
                                  (summary.matched == 1 ? " uses" : " use") + " it") +
             (summary.failures > 0 ? ", " + host::Reports(summary.failures) + " not read" : std::string()));
    });
}

// --item and --folder, of which one at most.
void AddScope(CLI::App& command, ScopeOptions& scope, bool withItem) {
    auto* folder = command
                       .add_option("--folder", scope.folder,
                                   "Only the reports of the folder ID and of every folder below it (0: the "
                                   "root's whole tree; negative: the recycle bin); default: every report")
                       ->type_name("ID");
    if (withItem) {
        command.add_option("--item", scope.item, "Only the report whose item id is ID")
            ->type_name("ID")
            ->excludes(folder);
    }
}

}  // namespace

void AddSearchCommands(CLI::App& app) {
    {
        auto o = std::make_shared<GrepOptions>();
        CLI::App* cmd = app.add_subcommand(
            "grep",
            "Find text in the templates (their text form; binary templates are converted on the fly) and "
            "print "
            "each line that holds it as PATH:LINE: TEXT, PATH being the folder path and the report name");
        cmd->add_option(
               "PATTERN", o->search.pattern,
               "The text to find: a fixed string, matched as it stands (letter case counts unless -i); "
               "with -E, an extended regular expression (as grep -E takes it)")
            ->required();
        o->db.AddTo(*cmd);
        AddScope(*cmd, o->scope, false);
        cmd->add_option(
               "--property", o->search.property,
               "Match the values of the property NAME only (as the text form names it: DataField, "
               "SQL.Strings; letter case aside), a string's value without its quotes, each element of "
               "a list on its own; print PATH:LINE: OBJECT.PROPERTY = VALUE, OBJECT being the path of "
               "names from the report down (ppReport1.ppDetailBand1.ppDBText3)")
            ->type_name("NAME");
        cmd->add_flag("-i,--ignore-case", o->search.ignoreCase, "Match without regard to letter case");
        cmd->add_flag("-E,--regex", o->search.regex, "PATTERN is an extended regular expression");
        cmd->add_flag("-l,--files-with-matches", o->reportsOnly,
                      "Print only the path of each report that holds a match, once");
        cmd->add_flag("--json", o->json,
                      "Print one JSON object per line instead: itemId, folderId, path, line and text (with "
                      "--property: object, property and value; with -l: no more than the report)");
        AddQuietFlag(*cmd, "no closing line");
        o->layout.AddTo(*cmd);
        cmd->footer(
            HelpFooter({"VUZAZUZ_DB"}, "vuzazuz grep --db reports.db --property DataField -i customer"));
        cmd->callback([o] { RunGrep(*o); });
    }
    {
        auto o = std::make_shared<UsesOptions>();
        CLI::App* cmd = app.add_subcommand(
            "uses",
            "Print what each report uses: the data pipelines its template names and the fields it reads "
            "from each, the SQL texts it holds and its sub-reports; with --pipeline or --field, the "
            "reports that use them, one line per object (PATH: OBJECT (PIPELINE.FIELD))");
        o->db.AddTo(*cmd);
        AddScope(*cmd, o->scope, true);
        cmd->add_option(
               "--pipeline", o->pipeline,
               "Only the reports that use the pipeline NAME (letter case aside), with the objects that "
               "name it or read a field of it")
            ->type_name("NAME");
        cmd->add_flag("--json", o->json,
                      "Print one JSON object per report and line instead: itemId, folderId, path, pipelines "
                      "(name, fields), sql (object, property, text) and subReports (object, class); with "
                      "--pipeline or --field: objects (object, class, pipeline, field)");
        AddQuietFlag(*cmd, "no closing line");
        o->layout.AddTo(*cmd,
                        "; a value without '=' is the data field NAME instead: only the reports that read it "
                        "(letter case aside), with --pipeline from that pipeline");
        cmd->footer(
            HelpFooter({"VUZAZUZ_DB"}, "vuzazuz uses --db reports.db --pipeline plOrders --field CustNo"));
        cmd->callback([o] { RunUses(*o); });
    }
}

}  // namespace vuzazuz::cli
