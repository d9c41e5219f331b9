// Search: text found in the templates of an explorer database, as every front end runs it (the
// command line's grep, the explorer's "Find in templates"), and the name filter of the item list.
//
// Search reads the reports of a scope a batch at a time (host/TemplateScan.h) and looks at each
// template's text form (a binary template converted on the fly), line by line; with a property
// name it reads the template's object tree instead and matches the values of that property only,
// each hit naming the object path ("ppReport1.ppDetailBand1.ppDBText3") and the line of the text
// form the property is on. Hits reach the observer as they are found, so that memory stays flat
// however many reports there are. A template that cannot be read (a binary form that does not
// convert, a text that does not parse where its tree is read) is told to the observer and the
// search goes on. TextPattern raises rtl::EArgumentError for a regular expression that does not
// compile; Search raises what ScanTemplates raises. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/TemplateScan.h"

namespace vuzazuz::host {

// What a search looks for: a fixed string (by default) or an extended regular expression (as grep -E
// takes it), with or without regard to letter case (of every letter, as the process's locale folds
// them).
class TextPattern {
  public:
    TextPattern(std::string_view pattern, bool regex, bool ignoreCase);
    ~TextPattern();
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;
    TextPattern(TextPattern&&) noexcept;
    TextPattern& operator=(TextPattern&&) noexcept;

    // Whether the text holds a match (an empty pattern matches every text).
    [[nodiscard]] bool Matches(std::string_view text) const;
    // Where, at or after from (the start of a line), the first line of text that may hold a match
    // begins to be looked for: a place in it, or npos when no line after from holds one. lfEnds says
    // that every line break of text ends in an LF (none is a lone CR). A pattern that cannot look
    // ahead so (letter case folded beyond ASCII; a regular expression anchored at line ends, or with
    // a lone CR about) answers from itself: any line may hold one.
    [[nodiscard]] std::size_t NextCandidate(std::string_view text, std::size_t from, bool lfEnds) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct SearchOptions {
    std::string pattern;
    bool regex = false;
    bool ignoreCase = false;
    // Match the values of this property only (its name as the text form writes it, "DataField",
    // "SQL.Strings"; letter case aside).
    std::optional<std::string> property;
    // Stop looking into a report at its first hit (for a list of the reports that match).
    bool firstHitOnly = false;
};

struct SearchHit {
    int line = 0;      // of the template's text form, from 1
    std::string text;  // the line (a search of lines)
    // A search of a property: where it is and what it holds.
    std::string objectPath;  // "ppReport1.ppDetailBand1.ppDBText3"
    std::string property;    // "DataField"; an element of a list with its index: "SQL.Strings[2]"
    std::string value;       // as the text form writes it: 'Customer'
};

struct SearchObserver {
    std::function<void(const ScannedReport& report, const SearchHit& hit)> hit;
    // The report's template could not be read: why, in words for the user.
    std::function<void(const ScannedReport& report, const std::string& reason)> failed;
    std::function<bool()> stopRequested;
};

struct SearchSummary {
    std::int64_t reports = 0;  // searched
    std::int64_t matched = 0;  // reports with at least one hit
    std::int64_t hits = 0;
    std::int64_t failures = 0;  // reports whose template could not be read
    bool stopped = false;
};

[[nodiscard]] SearchSummary Search(TVuzazuz& component, const ScanScope& scope, const SearchOptions& options,
                                   const SearchObserver& observer);

// The hits of one template as Search finds them (text is the template's text form).
void SearchText(std::string_view text, const TextPattern& pattern, const SearchOptions& options,
                const std::function<void(const SearchHit&)>& hit);

// Whether an item's name holds the filter's text, letter case aside: what the explorer's search box
// keeps in its item list. An empty filter keeps every name.
[[nodiscard]] bool NameMatches(std::string_view name, std::string_view filter);

}  // namespace vuzazuz::host
