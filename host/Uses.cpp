#include "host/Uses.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "host/ObjectWalk.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/BinaryReader.h"
#include "platform/rtl/objstream/TextReader.h"

namespace vuzazuz::host {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A name as names compare, letter case aside: ASCII quickly, any other letter as the locale folds it.
std::string Folded(std::string_view name) {
    return IsAscii(name) ? rtl::UpperCase(name) : rtl::AnsiUpperCase(name);
}

bool SameName(std::string_view a, std::string_view b) {
    return IsAscii(a) && IsAscii(b) ? rtl::SameText(a, b) : rtl::AnsiSameText(a, b);
}

bool EndsWithText(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && rtl::SameText(text.substr(text.size() - end.size()), end);
}

// Whether a property holds SQL: its last name part (before a final .Strings) ends in SQL or SQLText,
// or is CommandText.
bool IsSqlProperty(std::string_view name) {
    if (EndsWithText(name, ".Strings")) {
        name.remove_suffix(8);
    }
    const std::size_t dot = name.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return EndsWithText(last, "SQL") || EndsWithText(last, "SQLText") || rtl::SameText(last, "CommandText");
}

// Whether the object's pipeline and field are those the query asks for.
bool Asks(const UsesQuery& query, std::string_view pipeline, std::string_view field) {
    return (!query.pipeline || SameName(pipeline, *query.pipeline)) &&
           (!query.field || (!field.empty() && SameName(field, *query.field)));
}

class UsesCollector final : public ObjectWalk {
  public:
    explicit UsesCollector(std::optional<UsesQuery> objectsFor) : objectsFor_(std::move(objectsFor)) {}
    [[nodiscard]] ReportUses Take() { return std::move(uses_); }

  protected:
    void OnBeginObject() override {
        frames_.push_back({});
        if (frames_.size() > 1) {
            frames_.back().inherited = frames_[frames_.size() - 2].Effective();
        }
        if (EndsWithText(ClassName(), "SubReport")) {
            uses_.subReports.push_back({ObjectPath(), std::string(ClassName())});
        }
    }
    void OnPropertiesRead() override {
        EndSql();
        Settle(frames_.back());
    }
    void OnEndObject() override { frames_.pop_back(); }
    void OnProperty() override {
        EndSql();
        kind_ = Kind::Other;
        if (InCollection()) {
            return;
        }
        const std::string& name = PropertyName();
        // Most properties are none of these: their last letter says so without a comparison.
        const char last = name.empty() ? '\0' : static_cast<char>(name.back() | 0x20);
        if (last != 'e' && last != 'd' && last != 'l' && last != 't' && last != 's') {
            return;
        }
        if (rtl::SameText(name, "DataPipeline")) {
            kind_ = Kind::Pipeline;
        } else if (rtl::SameText(name, "DataPipelineName")) {
            kind_ = Kind::PipelineName;
        } else if (rtl::SameText(name, "DataField")) {
            kind_ = Kind::Field;
        } else if (IsSqlProperty(name)) {
            kind_ = Kind::Sql;
            uses_.sql.push_back({ObjectPath(), name, {}});
            sqlOpen_ = true;
        }
        WantValues(kind_ != Kind::Other);
    }
    void OnValue(const ValueText& value, std::optional<std::size_t> /*listIndex*/) override {
        Frame& frame = frames_.back();
        const bool text = value.kind == ValueText::Kind::String;
        switch (kind_) {
            case Kind::Pipeline:
                if (!text && value.plain != "nil") {
                    frame.pipeline = value.plain;
                }
                break;
            case Kind::PipelineName:
                if (text && !value.plain.empty()) {
                    frame.pipelineName = value.plain;
                }
                break;
            case Kind::Field:
                if (text && !value.plain.empty()) {
                    frame.field = value.plain;
                }
                break;
            case Kind::Sql:
                if (text) {
                    AddSqlLines(value.plain);
                }
                break;
            case Kind::Other:
                break;
        }
    }

  private:
    enum class Kind { Other, Pipeline, PipelineName, Field, Sql };

    struct Frame {
        std::string inherited;
        std::string pipeline;
        std::string pipelineName;
        std::string field;
        [[nodiscard]] const std::string& Own() const { return pipeline.empty() ? pipelineName : pipeline; }
        [[nodiscard]] const std::string& Effective() const { return Own().empty() ? inherited : Own(); }
    };

    void AddSqlLines(std::string_view text) {
        std::vector<std::string>& lines = uses_.sql.back().lines;
        if (text.empty()) {
            lines.emplace_back();
            return;
        }
        rtl::TLineCursor cursor(text);
        for (std::string_view line; cursor.Next(line);) {
            lines.emplace_back(line);
        }
    }

    // A SQL property without any text says nothing.
    void EndSql() {
        if (!sqlOpen_) {
            return;
        }
        sqlOpen_ = false;
        const std::vector<std::string>& lines = uses_.sql.back().lines;
        if (std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); })) {
            uses_.sql.pop_back();
        }
    }

    // The pipeline of the name, and the fields read from it so far, each by its folded name.
    struct Known {
        std::size_t index = 0;
        std::set<std::string> fields;
    };
    Known& PipelineNamed(const std::string& name) {
        auto known = pipelines_.find(Folded(name));
        if (known == pipelines_.end()) {
            known = pipelines_.emplace(Folded(name), Known{uses_.pipelines.size(), {}}).first;
            uses_.pipelines.push_back(PipelineUse{name, {}});
        }
        return known->second;
    }

    // The object's properties are all read: what it names and reads is known.
    void Settle(const Frame& frame) {
        if (frame.Own().empty() && frame.field.empty()) {
            return;
        }
        const std::string& pipeline = frame.field.empty() ? frame.Own() : frame.Effective();
        Known& known = PipelineNamed(pipeline);
        if (!frame.field.empty() && known.fields.insert(Folded(frame.field)).second) {
            uses_.pipelines[known.index].fields.push_back(frame.field);
        }
        if (objectsFor_ && Asks(*objectsFor_, pipeline, frame.field)) {
            uses_.objects.push_back(
                {ObjectPath(), std::string(ClassName()), pipeline, !frame.Own().empty(), frame.field});
        }
    }

    std::optional<UsesQuery> objectsFor_;
    ReportUses uses_;
    std::map<std::string, Known> pipelines_;
    std::vector<Frame> frames_;
    Kind kind_ = Kind::Other;
    bool sqlOpen_ = false;
};

}  // namespace

ReportUses ReadUses(StoredTemplate& stored, const std::optional<UsesQuery>& objectsFor) {
    UsesCollector collector(objectsFor);
    if (stored.Bytes().empty()) {
        return {};
    }
    if (stored.Binary()) {
        (void)rtl::objstream::ReadObjectBinary(stored.Bytes(), collector);
    } else {
        (void)rtl::objstream::ReadObjectText(stored.Bytes(), collector);
    }
    return collector.Take();
}

std::vector<const ObjectUse*> Matching(const ReportUses& uses, const UsesQuery& query) {
    std::vector<const ObjectUse*> found;
    for (const ObjectUse& object : uses.objects) {
        if (Asks(query, object.pipeline, object.field)) {
            found.push_back(&object);
        }
    }
    return found;
}

UsesSummary Uses(TVuzazuz& component, const ScanScope& scope, const UsesQuery& query,
                 const UsesObserver& observer) {
    UsesSummary summary;
    const ScanCount count = ScanTemplates(
        component, scope,
        [&](const ScannedReport& report, StoredTemplate& stored) {
            ReportUses uses;
            try {
                uses = ReadUses(stored, query.Empty() ? std::nullopt : std::optional<UsesQuery>(query));
            } catch (const rtl::Exception& error) {
                ++summary.failures;
                if (observer.failed) {
                    observer.failed(report, error.Message());
                }
                return;
            }
            const std::vector<const ObjectUse*> matching =
                query.Empty() ? std::vector<const ObjectUse*>() : Matching(uses, query);
            if (!query.Empty() && matching.empty()) {
                return;
            }
            ++summary.matched;
            if (observer.report) {
                observer.report(report, uses, matching);
            }
        },
        observer.stopRequested);
    summary.reports = count.reports;
    summary.stopped = count.stopped;
    return summary;
}

}  // namespace vuzazuz::host
