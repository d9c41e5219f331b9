// Uses: what the templates of an explorer database use, read from each template's object tree (the
// object stream's events, either form), not from lines of text.
//
// What a report uses:
// - the data pipelines its objects name: the value of a DataPipeline property (an identifier) or
//   of a DataPipelineName property (a string); the template's own storage settings
//   (Template.DatabaseSettings.DataPipeline) name no data and are left out;
// - the fields it reads from each: the DataField of an object, read from the object's own
//   pipeline, else from the pipeline of the nearest object it lies inside that names one;
// - the SQL texts it holds: string and string-list values of properties named ...SQL,
//   ...SQLText (with or without .Strings: SQL.Strings, SQLText.Strings, SelectSQL.Strings) and
//   CommandText;
// - its sub-reports: the objects of a class whose name ends in SubReport.
// Names of pipelines and fields compare without regard to letter case, as the report's designer
// takes them. ReadUses raises what the readers raise for a template that does not read
// (rtl::EParserError, rtl::EReadError); Uses tells the observer of such a report and goes on, and
// raises what ScanTemplates raises. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/TemplateScan.h"

namespace vuzazuz::host {

struct PipelineUse {
    std::string name;                 // as first written
    std::vector<std::string> fields;  // each once, in the order first read
};

struct SqlUse {
    std::string objectPath;
    std::string property;  // "SQL.Strings"
    std::vector<std::string> lines;
};

struct SubReportUse {
    std::string objectPath;
    std::string className;
};

// An object that names a pipeline or reads a field.
struct ObjectUse {
    std::string objectPath;
    std::string className;
    std::string pipeline;  // its own, or the one it reads its field from; empty where none is named
    bool ownPipeline = false;
    std::string field;  // its DataField, or empty
};

struct ReportUses {
    std::vector<PipelineUse> pipelines;  // in the order first named
    std::vector<SqlUse> sql;
    std::vector<SubReportUse> subReports;
    std::vector<ObjectUse> objects;  // in the template's order
    [[nodiscard]] bool Empty() const { return pipelines.empty() && sql.empty() && subReports.empty(); }
};

// The reverse question: the objects that use a pipeline, a field, or a field of a pipeline.
struct UsesQuery {
    std::optional<std::string> pipeline;
    std::optional<std::string> field;
    [[nodiscard]] bool Empty() const { return !pipeline && !field; }
};

// What the template uses; an empty template uses nothing. Its objects are those that objectsFor
// asks for (every one for an empty query), none without it: a run that does not look at them
// spends nothing on them.
[[nodiscard]] ReportUses ReadUses(StoredTemplate& stored,
                                  const std::optional<UsesQuery>& objectsFor = UsesQuery{});

// The objects of the report that the query asks for (all of them for an empty query).
[[nodiscard]] std::vector<const ObjectUse*> Matching(const ReportUses& uses, const UsesQuery& query);

struct UsesObserver {
    // Each report of the scope with what it uses; with a query, only the reports that match, with
    // the objects that do.
    std::function<void(const ScannedReport& report, const ReportUses& uses,
                       const std::vector<const ObjectUse*>& matching)>
        report;
    std::function<void(const ScannedReport& report, const std::string& reason)> failed;
    std::function<bool()> stopRequested;
};

struct UsesSummary {
    std::int64_t reports = 0;  // read
    std::int64_t matched = 0;  // handed to the observer
    std::int64_t failures = 0;
    bool stopped = false;
};

[[nodiscard]] UsesSummary Uses(TVuzazuz& component, const ScanScope& scope, const UsesQuery& query,
                               const UsesObserver& observer);

}  // namespace vuzazuz::host
