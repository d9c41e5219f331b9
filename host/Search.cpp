#include "host/Search.h"

#include <locale.h>
#include <regex.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "host/ObjectWalk.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/TextReader.h"

namespace vuzazuz::host {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct FoldedHash {
    std::size_t operator()(char c) const { return static_cast<unsigned char>(AsciiLower(c)); }
};
struct FoldedEqual {
    bool operator()(char a, char b) const { return AsciiLower(a) == AsciiLower(b); }
};

// The line of the text on which each offset stands, for offsets that never decrease.
class LineCounter {
  public:
    explicit LineCounter(std::string_view text) : cursor_(text) {
        std::string_view line;
        if (cursor_.Next(line)) {
            line_ = 1;
        }
        nextStart_ = cursor_.Position();
    }
    int LineOf(std::size_t offset) {
        std::string_view line;
        while (offset >= nextStart_ && cursor_.Next(line)) {
            ++line_;
            nextStart_ = cursor_.Position();
        }
        return line_;
    }

  private:
    rtl::TLineCursor cursor_;
    int line_ = 0;
    std::size_t nextStart_ = 0;
};

// The values of one property, wherever it is in the tree, with the line each one is on.
class PropertyFinder final : public ObjectWalk, public rtl::objstream::TTextPlaces {
  public:
    PropertyFinder(std::string_view text, std::string_view property, const TextPattern& pattern,
                   const std::function<void(const SearchHit&)>& hit)
        : lines_(text), wanted_(property), pattern_(pattern), hit_(hit) {}

    // Lines are counted only up to the places that matter (the properties asked for, their values).
    void At(std::size_t offset) override {
        offset_ = offset;
        if (wantedHere_) {
            line_ = lines_.LineOf(offset);
        }
    }

  protected:
    void OnProperty() override {
        // Inside a collection item the name comes after the item: "Columns[2].FieldName".
        const std::string& name = PropertyName();
        const std::size_t dot = InCollection() ? name.rfind("].") : std::string::npos;
        const std::string_view own =
            dot == std::string::npos ? std::string_view(name) : std::string_view(name).substr(dot + 2);
        wantedHere_ = rtl::SameText(own, wanted_);
        WantValues(wantedHere_);
        if (wantedHere_) {
            line_ = lines_.LineOf(offset_);
        }
    }
    void OnValue(const ValueText& value, std::optional<std::size_t> listIndex) override {
        if (!wantedHere_ || !pattern_.Matches(value.plain)) {
            return;
        }
        SearchHit hit;
        hit.line = line_;
        hit.objectPath = ObjectPath();
        hit.property = PropertyName();
        if (listIndex) {
            hit.property += "[" + std::to_string(*listIndex) + "]";
        }
        hit.value = value.Shown();
        hit_(hit);
    }

  private:
    LineCounter lines_;
    std::string wanted_;
    const TextPattern& pattern_;
    const std::function<void(const SearchHit&)>& hit_;
    bool wantedHere_ = false;
    std::size_t offset_ = 0;
    int line_ = 0;
};

// Ends a search of one report at its first hit.
struct FirstHitFound {};

}  // namespace

namespace {

// The thread's locale for a scope (C for an expression over ASCII text: the C library then matches
// bytes, much faster than characters of a multi-byte locale, and alike for ASCII).
class InLocale {
  public:
    explicit InLocale(locale_t locale) : old_(uselocale(locale)) {}
    ~InLocale() { (void)uselocale(old_); }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;

  private:
    locale_t old_;
};

// A compiled expression, released with it.
class Regex {
  public:
    // Compiles under the locale given (none: the thread's); rc says how it went.
    Regex(const std::string& text, int flags, locale_t locale = nullptr) {
        if (locale != nullptr) {
            const InLocale in(locale);
            rc_ = regcomp(&compiled_, text.c_str(), flags);
        } else {
            rc_ = regcomp(&compiled_, text.c_str(), flags);
        }
    }
    ~Regex() {
        if (rc_ == 0) {
            regfree(&compiled_);
        }
    }
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    [[nodiscard]] int Rc() const { return rc_; }
    [[nodiscard]] std::string Error() const {
        char message[256];
        (void)regerror(rc_, &compiled_, message, sizeof message);
        return message;
    }
    // Where the first match in text[from, end) begins (from itself for an expression compiled
    // without positions), or npos.
    [[nodiscard]] std::size_t Find(std::string_view text, std::size_t from) const {
        regmatch_t range[1];
        range[0].rm_so = static_cast<regoff_t>(from);
        range[0].rm_eo = static_cast<regoff_t>(text.size());
        if (regexec(&compiled_, text.data(), 1, range, REG_STARTEND) != 0) {
            return std::string_view::npos;
        }
        return static_cast<std::size_t>(range[0].rm_so);
    }

  private:
    regex_t compiled_{};
    int rc_ = -1;
};

}  // namespace

struct TextPattern::Impl {
    bool ignoreCase = false;
    bool folded = false;  // ignoreCase with the locale's folding (a pattern beyond ASCII)
    std::string needle;
    std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator>> exact;
    std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator, FoldedHash, FoldedEqual>>
        ascii;
    // The expression as the user's locale reads it, and for ASCII text (where the pattern is ASCII)
    // as the C locale does; each once per line, and once more over a whole text whose lines end in
    // LF, to find where a match may be (none where an anchor ties it to lines: '$' would not match
    // before a CR LF, and a '^' that may stand after every LF makes the C library try every place).
    std::unique_ptr<Regex> regex;
    std::unique_ptr<Regex> ahead;
    std::unique_ptr<Regex> asciiRegex;
    std::unique_ptr<Regex> asciiAhead;
    locale_t cLocale = nullptr;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        asciiRegex.reset();
        asciiAhead.reset();
        if (cLocale != nullptr) {
            freelocale(cLocale);
        }
    }
    // The expression for this text, and the locale to run it in (none: the thread's).
    [[nodiscard]] const Regex& For(std::string_view text, bool wholeText, locale_t& locale) const {
        const bool ascii = asciiRegex != nullptr && IsAscii(text);
        locale = ascii ? cLocale : nullptr;
        if (wholeText) {
            return ascii ? *asciiAhead : *ahead;
        }
        return ascii ? *asciiRegex : *regex;
    }
};

TextPattern::TextPattern(std::string_view pattern, bool regex, bool ignoreCase)
    : impl_(std::make_unique<Impl>()) {
    Impl& p = *impl_;
    p.ignoreCase = ignoreCase;
    if (regex) {
        const std::string text(pattern);
        const int flags = REG_EXTENDED | (ignoreCase ? REG_ICASE : 0);
        // Lines are only asked whether they match: no positions.
        p.regex = std::make_unique<Regex>(text, flags | REG_NOSUB);
        if (p.regex->Rc() != 0) {
            throw rtl::EArgumentError("the regular expression \"" + text +
                                      "\" does not compile: " + p.regex->Error());
        }
        const bool anchored = text.find_first_of("^$") != std::string::npos;
        if (!anchored) {
            p.ahead = std::make_unique<Regex>(text, flags | REG_NEWLINE);
        }
        p.cLocale = IsAscii(text) ? newlocale(LC_ALL_MASK, "C", nullptr) : nullptr;
        if (p.cLocale != nullptr) {
            p.asciiRegex = std::make_unique<Regex>(text, flags | REG_NOSUB, p.cLocale);
            p.asciiAhead = anchored ? nullptr : std::make_unique<Regex>(text, flags | REG_NEWLINE, p.cLocale);
            if (p.asciiRegex->Rc() != 0 || (!anchored && p.asciiAhead->Rc() != 0)) {
                p.asciiRegex.reset();
                p.asciiAhead.reset();
            }
        }
        if (p.ahead != nullptr && p.ahead->Rc() != 0) {
            p.ahead.reset();
            p.asciiAhead.reset();
        }
        return;
    }
    p.folded = ignoreCase && !IsAscii(pattern);
    p.needle = p.folded ? rtl::AnsiUpperCase(pattern) : std::string(pattern);
    if (ignoreCase && !p.folded) {
        p.ascii.emplace(p.needle.cbegin(), p.needle.cend());
    } else {
        p.exact.emplace(p.needle.cbegin(), p.needle.cend());
    }
}

TextPattern::~TextPattern() = default;
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;

bool TextPattern::Matches(std::string_view text) const {
    const Impl& p = *impl_;
    if (p.regex) {
        locale_t locale = nullptr;
        const Regex& regex = p.For(text, false, locale);
        if (locale != nullptr) {
            const InLocale in(locale);
            return regex.Find(text, 0) != std::string_view::npos;
        }
        return regex.Find(text, 0) != std::string_view::npos;
    }
    if (p.needle.empty()) {
        return true;
    }
    if (p.folded) {
        const std::string upper = rtl::AnsiUpperCase(text);
        return (*p.exact)(upper.cbegin(), upper.cend()).first != upper.cend();
    }
    if (p.ascii) {
        return (*p.ascii)(text.begin(), text.end()).first != text.end();
    }
    return (*p.exact)(text.begin(), text.end()).first != text.end();
}

std::size_t TextPattern::NextCandidate(std::string_view text, std::size_t from, bool lfEnds) const {
    const Impl& p = *impl_;
    if (p.ahead && lfEnds) {
        if (from >= text.size()) {
            return std::string_view::npos;
        }
        locale_t locale = nullptr;
        const Regex& ahead = p.For(text, true, locale);
        if (locale != nullptr) {
            const InLocale in(locale);
            return ahead.Find(text, from);
        }
        return ahead.Find(text, from);
    }
    if (p.regex || p.folded || p.needle.empty()) {
        return from;
    }
    if (from >= text.size()) {
        return std::string_view::npos;
    }
    const auto begin = text.begin() + static_cast<std::ptrdiff_t>(from);
    const auto found = p.ascii ? (*p.ascii)(begin, text.end()).first : (*p.exact)(begin, text.end()).first;
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

void SearchText(std::string_view text, const TextPattern& pattern, const SearchOptions& options,
                const std::function<void(const SearchHit&)>& hit) {
    if (options.property) {
        PropertyFinder finder(text, *options.property, pattern, hit);
        (void)rtl::objstream::ReadObjectText(text, finder, 0, &finder);
        return;
    }
    // The pattern is looked for in the whole text where it can be: only the lines that may hold a
    // match are matched on their own.
    rtl::TLineCursor cursor(text);
    int number = 0;
    bool lfEnds = true;
    for (std::size_t cr = text.find('\r'); cr != std::string_view::npos && lfEnds;
         cr = text.find('\r', cr + 1)) {
        lfEnds = cr + 1 < text.size() && text[cr + 1] == '\n';
    }
    // Each look ahead reads the rest of the text: where candidates come a few lines apart it costs
    // more than it saves, and the rest of the text is matched line by line.
    constexpr int kCloseLines = 16;
    constexpr int kCloseCandidates = 4;
    int close = 0;
    int candidateLine = 0;
    std::size_t candidate = pattern.NextCandidate(text, 0, lfEnds);
    for (std::string_view line; candidate != std::string_view::npos && cursor.Next(line);) {
        ++number;
        const std::size_t next = cursor.Position();
        if (candidate >= next) {
            continue;
        }
        close = number - candidateLine <= kCloseLines ? close + 1 : 0;
        candidateLine = number;
        lfEnds = lfEnds && close < kCloseCandidates;
        candidate = pattern.NextCandidate(text, next, lfEnds);
        if (pattern.Matches(line)) {
            SearchHit found;
            found.line = number;
            found.text = std::string(line);
            hit(found);
        }
    }
}

SearchSummary Search(TVuzazuz& component, const ScanScope& scope, const SearchOptions& options,
                     const SearchObserver& observer) {
    const TextPattern pattern(options.pattern, options.regex, options.ignoreCase);
    SearchSummary summary;
    const ScanCount count = ScanTemplates(
        component, scope,
        [&](const ScannedReport& report, StoredTemplate& stored) {
            if (stored.Bytes().empty()) {
                return;  // no template, no text
            }
            std::int64_t found = 0;
            const std::function<void(const SearchHit&)> hit = [&](const SearchHit& h) {
                ++found;
                if (observer.hit) {
                    observer.hit(report, h);
                }
                if (options.firstHitOnly) {
                    throw FirstHitFound();
                }
            };
            try {
                SearchText(stored.Text(), pattern, options, hit);
            } catch (const FirstHitFound&) {
                // the one hit asked for
            } catch (const rtl::Exception& error) {
                ++summary.failures;
                if (observer.failed) {
                    observer.failed(report, error.Message());
                }
            }
            summary.hits += found;
            summary.matched += found > 0 ? 1 : 0;
        },
        observer.stopRequested);
    summary.reports = count.reports;
    summary.stopped = count.stopped;
    return summary;
}

bool NameMatches(std::string_view name, std::string_view filter) {
    if (filter.empty()) {
        return true;
    }
    return rtl::AnsiUpperCase(name).find(rtl::AnsiUpperCase(filter)) != std::string::npos;
}

}  // namespace vuzazuz::host
