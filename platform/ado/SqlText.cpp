#include "platform/ado/SqlText.h"

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

// Word covers numbers as well as names and keywords. Quoted covers string literals, double-quoted
// names and comments alike, as none of them may yield a marker.
enum class TokenKind { Word, Space, Quoted, Marker, Punct };

// A half-open byte range [begin, end) of the tokenized text. It holds no characters itself, so the
// helpers below need the same text passed along with it.
struct Token {
    TokenKind kind;
    std::size_t begin;
    std::size_t end;
};

// ASCII classes only: statement text is bytes, and the process locale must not change how it splits.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Ends a quoted run that opened at `begin` with `quote`; a doubled quote stays inside. An unclosed
// quote runs to the end of the text, as engines read it before they reject it.
std::size_t SkipQuoted(std::string_view sql, std::size_t begin, char quote) {
    std::size_t i = begin + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            // In 'it''s' the quote after "it" is followed by another, so both are stepped over and
            // the run ends only at the last quote.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

std::vector<Token> Tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const std::size_t begin = i;
        TokenKind kind = TokenKind::Punct;
        if (c == '\'' || c == '"' || c == '`') {
            i = SkipQuoted(sql, i, c);
            kind = TokenKind::Quoted;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t eol = sql.find('\n', i);
            i = eol == std::string_view::npos ? sql.size() : eol;
            kind = TokenKind::Quoted;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? sql.size() : close + 2;
            kind = TokenKind::Quoted;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            i += 2;
        } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
            ++i;
            while (i < sql.size() && IsNameChar(sql[i])) {
                ++i;
            }
            kind = TokenKind::Marker;
        } else if (IsNameChar(c)) {
            while (i < sql.size() && IsNameChar(sql[i])) {
                ++i;
            }
            kind = TokenKind::Word;
        } else if (IsBlank(c)) {
            while (i < sql.size() && IsBlank(sql[i])) {
                ++i;
            }
            kind = TokenKind::Space;
        } else {
            ++i;
        }
        tokens.push_back({kind, begin, i});
    }
    return tokens;
}

std::string_view TokenText(std::string_view sql, const Token& t) {
    return sql.substr(t.begin, t.end - t.begin);
}

// The word must be given in upper case, since only the token's text is converted before the
// comparison.
bool IsWord(std::string_view sql, const Token& t, std::string_view word) {
    return t.kind == TokenKind::Word && rtl::UpperCase(TokenText(sql, t)) == word;
}

bool IsPunct(std::string_view sql, const Token& t, char c) {
    // The length test keeps the two-character :: from passing for a single colon.
    return t.kind == TokenKind::Punct && t.end - t.begin == 1 && sql[t.begin] == c;
}

// Index of the next token after `from` that is not blank, or tokens.size().
std::size_t NextSolid(const std::vector<Token>& tokens, std::size_t from) {
    std::size_t i = from + 1;
    while (i < tokens.size() && (tokens[i].kind == TokenKind::Space || tokens[i].kind == TokenKind::Quoted)) {
        ++i;
    }
    return i;
}

}  // namespace

// Needs one more piece than there are markers, as ParseSql leaves it; an empty piece list would
// make front() invalid. The callback gets the parameter's index in Names, not the marker's
// position, so a parameter used twice is asked for twice with the same number.
std::string ParsedSql::Render(const std::function<std::string(int)>& placeholder) const {
    std::string out = Pieces.front();
    for (std::size_t i = 0; i < Markers.size(); ++i) {
        out += placeholder(Markers[i]);
        out += Pieces[i + 1];
    }
    return out;
}

// For "a=:X OR b=:x" the result is Names {X}, Markers {0, 0} and Pieces {"a=", " OR b=", ""}.
// Names match whatever their case, and the first spelling is the one kept.
ParsedSql ParseSql(std::string_view sql) {
    ParsedSql parsed;
    std::string piece;
    for (const Token& t : Tokenize(sql)) {
        if (t.kind != TokenKind::Marker) {
            piece += TokenText(sql, t);
            continue;
        }
        const std::string_view name = TokenText(sql, t).substr(1);
        int index = -1;
        for (std::size_t n = 0; n < parsed.Names.size(); ++n) {
            if (rtl::UpperCase(parsed.Names[n]) == rtl::UpperCase(name)) {
                index = static_cast<int>(n);
                break;
            }
        }
        if (index < 0) {
            index = static_cast<int>(parsed.Names.size());
            parsed.Names.emplace_back(name);
        }
        parsed.Pieces.push_back(std::move(piece));
        // A moved-from string has unspecified content, so it is cleared before the next piece is
        // gathered.
        piece.clear();
        parsed.Markers.push_back(index);
    }
    // The last piece is added even when empty, which keeps the piece count one above the marker
    // count, also for a text without markers.
    parsed.Pieces.push_back(std::move(piece));
    return parsed;
}

// Turns "DELETE * FROM t" into "DELETE FROM t" wherever the three tokens follow one another.
// `copied` is the offset up to which the input has been dealt with; without a match it stays 0 and
// the whole text is returned unchanged.
std::string RewriteJetDelete(std::string_view sql) {
    const std::vector<Token> tokens = Tokenize(sql);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!IsWord(sql, tokens[i], "DELETE")) {
            continue;
        }
        const std::size_t star = NextSolid(tokens, i);
        if (star >= tokens.size() || !IsPunct(sql, tokens[star], '*')) {
            continue;
        }
        const std::size_t from = NextSolid(tokens, star);
        if (from >= tokens.size() || !IsWord(sql, tokens[from], "FROM")) {
            continue;
        }
        // Keep the text up to the star, drop the star and what follows it up to FROM.
        out.append(sql.substr(copied, tokens[star].begin - copied));
        // DELETE*FROM has no blank before the star, so one is added to keep the two keywords from
        // running together. The index is valid because the star always comes after the DELETE
        // token.
        if (tokens[star - 1].kind != TokenKind::Space) {
            out += ' ';
        }
        copied = tokens[from].begin;
        i = from;
    }
    out.append(sql.substr(copied));
    return out;
}

// Gives "SELECT 1 FROM t" for "SELECT * FROM t", with the rest of the statement copied as it
// stands. An empty result means that the statement does not have the expected shape, and callers
// must check for it.
std::string SelectOneForm(std::string_view sql) {
    const std::vector<Token> tokens = Tokenize(sql);
    std::size_t select = 0;
    while (select < tokens.size() &&
           (tokens[select].kind == TokenKind::Space || tokens[select].kind == TokenKind::Quoted)) {
        ++select;
    }
    if (select >= tokens.size() || !IsWord(sql, tokens[select], "SELECT")) {
        return {};
    }
    const std::size_t star = NextSolid(tokens, select);
    if (star >= tokens.size() || !IsPunct(sql, tokens[star], '*')) {
        return {};
    }
    const std::size_t from = NextSolid(tokens, star);
    if (from >= tokens.size() || !IsWord(sql, tokens[from], "FROM")) {
        return {};
    }
    // Set operations matter only outside parentheses: there each branch must return the same
    // number of columns, so changing one star alone could break the statement. A UNION inside a
    // subquery does not stop the rewrite.
    int depth = 0;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (IsPunct(sql, tokens[i], '(')) {
            ++depth;
        } else if (IsPunct(sql, tokens[i], ')')) {
            --depth;
        } else if (IsPunct(sql, tokens[i], ';')) {
            // A semicolon at any depth, even one that merely ends the statement, gives the empty
            // result.
            return {};
        } else if (depth == 0 && (IsWord(sql, tokens[i], "UNION") || IsWord(sql, tokens[i], "INTERSECT") ||
                                  IsWord(sql, tokens[i], "EXCEPT"))) {
            return {};
        }
    }
    std::string out(sql.substr(0, tokens[star].begin));
    out += '1';
    out.append(sql.substr(tokens[star].end));
    return out;
}

bool IsQuotedIdentifier(std::string_view name) {
    // Three characters are the least possible: two quotes and one character between them.
    if (name.size() < 3 || name.front() != '"' || name.back() != '"') {
        return false;
    }
    for (const char c : name.substr(1, name.size() - 2)) {
        // A quote inside is refused even when doubled, so the name cannot end before its last
        // character. The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as
        // negative and being taken for control characters.
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Returns the very string it was given, quotes included, so the reference is valid only as long as
// the caller's name. The setting's label serves only for the error message.
const std::string& SqlIdentifier(std::string_view setting, const std::string& name) {
    if (IsPlainIdentifier(name) || IsQuotedIdentifier(name)) {
        return name;
    }
    throw rtl::EArgumentError("Invalid " + std::string(setting) + " \"" + name +
                              "\": a table or column name is a plain identifier (letters, digits and "
                              "underscores, not starting with a digit) or a name in double quotes");
}

// The result is a view into the argument. A name that is not a well-formed quoted identifier comes
// back whole, quotes and all.
std::string_view UnquotedIdentifier(std::string_view name) {
    return IsQuotedIdentifier(name) ? name.substr(1, name.size() - 2) : name;
}

namespace {

// The statement's tokens that carry meaning: no blanks, no comments.
struct Solid {
    enum Kind { Name, Marker, Punct, Other } kind;
    std::string text;  // a name unquoted; a marker's parameter index; a punctuation character
};

std::vector<Solid> SolidTokens(std::string_view sql) {
    std::vector<Solid> out;
    for (const Token& t : Tokenize(sql)) {
        const std::string_view text = TokenText(sql, t);
        switch (t.kind) {
            case TokenKind::Space:
                break;
            case TokenKind::Word:
                out.push_back({Solid::Name, std::string(text)});
                break;
            case TokenKind::Marker:
                out.push_back({Solid::Marker, std::string(text.substr(1))});
                break;
            case TokenKind::Punct:
                out.push_back({Solid::Punct, std::string(text)});
                break;
            case TokenKind::Quoted:
                if (text.front() == '"') {
                    out.push_back({Solid::Name, std::string(UnquotedIdentifier(text))});
                } else if (text.front() == '`' && text.size() >= 2 && text.back() == '`') {
                    // A name in back-quotes (MariaDB, and ODBC sources that quote so), its doubled
                    // back-quotes single.
                    std::string name;
                    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
                        name += text[i];
                        i += text[i] == '`' ? 1 : 0;
                    }
                    out.push_back({Solid::Name, std::move(name)});
                } else if (text.front() == '\'') {
                    out.push_back({Solid::Other, std::string(text)});
                }
                break;  // comments carry nothing
        }
    }
    return out;
}

// Answers false for an index past the end, as IsKeyword does, so callers can look ahead without
// checking bounds.
bool IsP(const std::vector<Solid>& t, std::size_t i, const char* c) {
    return i < t.size() && t[i].kind == Solid::Punct && t[i].text == c;
}

bool IsKeyword(const std::vector<Solid>& t, std::size_t i, std::string_view word) {
    return i < t.size() && t[i].kind == Solid::Name && rtl::UpperCase(t[i].text) == word;
}

// The tokens of a comparison operator that ends just before `end` (exclusive), or 0.
std::size_t OperatorBefore(const std::vector<Solid>& t, std::size_t end) {
    if (end == 0) {
        return 0;
    }
    const std::size_t last = end - 1;
    if (IsP(t, last, "=")) {
        // Operators come as single characters, so for "a >= :0" the '=' is found first and the '>'
        // before it makes the length 2; for "a = :0" it is 1.
        return last > 0 && (IsP(t, last - 1, "<") || IsP(t, last - 1, ">") || IsP(t, last - 1, "!")) ? 2 : 1;
    }
    if (IsP(t, last, ">")) {
        return last > 0 && IsP(t, last - 1, "<") ? 2 : 1;
    }
    return IsP(t, last, "<") ? 1 : 0;
}

// The length of a comparison operator that starts at `begin`, or 0.
std::size_t OperatorAt(const std::vector<Solid>& t, std::size_t begin) {
    if (IsP(t, begin, "=")) {
        return 1;
    }
    if (IsP(t, begin, "!")) {
        return IsP(t, begin + 1, "=") ? 2 : 0;
    }
    if (IsP(t, begin, "<") || IsP(t, begin, ">")) {
        return IsP(t, begin + 1, "=") || (IsP(t, begin, "<") && IsP(t, begin + 1, ">")) ? 2 : 1;
    }
    return 0;
}

// The marker text must be decimal digits, or stoul throws. The first column found for a parameter
// stays, so an INSERT's column list takes precedence over comparisons, and an earlier comparison
// over a later one.
void Assign(ParameterTargets& targets, const std::string& marker, const std::string& column) {
    const auto index = static_cast<std::size_t>(std::stoul(marker));
    if (index < targets.Columns.size() && targets.Columns[index].empty()) {
        targets.Columns[index] = column;
    }
}

// INSERT INTO t (a, b) VALUES (:X, :Y): the values in the order of the columns.
void InsertTargets(const std::vector<Solid>& t, std::size_t table, ParameterTargets& targets) {
    std::size_t i = table + 1;
    if (IsP(t, i, ".")) {
        i += 2;
    }
    if (!IsP(t, i, "(")) {
        // Without a column list the statement does not tell which column a value goes to, so
        // nothing is assigned.
        return;
    }
    std::vector<std::string> columns;
    // Each step passes a name and its comma. After the last name i is moved on to where the
    // closing parenthesis should be.
    for (++i; i < t.size() && t[i].kind == Solid::Name; i += 2) {
        columns.push_back(t[i].text);
        if (!IsP(t, i + 1, ",")) {
            ++i;
            break;
        }
    }
    if (!IsP(t, i, ")") || !IsKeyword(t, i + 1, "VALUES") || !IsP(t, i + 2, "(")) {
        return;
    }
    std::size_t position = 0;
    std::size_t start = i + 3;
    int depth = 0;
    for (std::size_t k = start; k < t.size(); ++k) {
        // Commas inside a nested call such as COALESCE(:X, 0) do not separate values, so they are
        // ignored until its parenthesis closes.
        if (IsP(t, k, "(")) {
            ++depth;
            continue;
        }
        const bool close = IsP(t, k, ")");
        if (close && depth > 0) {
            --depth;
            continue;
        }
        if (depth == 0 && (close || IsP(t, k, ","))) {
            // Only a value that is a lone marker is assigned. For (a, b) VALUES (LOWER(:X), :Y),
            // :X gets nothing here, but the position still advances, so :Y goes to b.
            if (k == start + 1 && t[start].kind == Solid::Marker && position < columns.size()) {
                Assign(targets, t[start].text, columns[position]);
            }
            ++position;
            start = k + 1;
            if (close) {
                // Only the first row of values is read.
                return;
            }
        }
    }
}

}  // namespace

ParameterTargets FindParameterTargets(const ParsedSql& sql) {
    ParameterTargets targets;
    targets.Columns.resize(sql.Names.size());
    // Each marker is written as its parameter's index, such as :0, so repeated uses of a name lead
    // straight to the same entry of Columns.
    const std::vector<Solid> t = SolidTokens(sql.Render([](int i) { return ":" + std::to_string(i); }));
    // The token count stands for "no table found".
    std::size_t table = t.size();
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if ((IsKeyword(t, i, "FROM") || IsKeyword(t, i, "INTO") || IsKeyword(t, i, "UPDATE")) &&
            t[i + 1].kind == Solid::Name) {
            // For main.items the name after the dot is the table. FROM followed by a parenthesis
            // is no match, so the search goes on to the next keyword, which may lie inside the
            // subquery.
            table = IsP(t, i + 2, ".") && i + 3 < t.size() ? i + 3 : i + 1;
            targets.Table = t[table].text;
            break;
        }
    }
    if (IsKeyword(t, 0, "INSERT") && table < t.size()) {
        InsertTargets(t, table, targets);
    }
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind != Solid::Marker) {
            continue;
        }
        // In "t.b >= :0" the operator takes two tokens and the one before it is b. The test k > op
        // keeps the subtraction from going below zero when the statement starts with the operator.
        if (const std::size_t op = OperatorBefore(t, k);
            op > 0 && k > op && t[k - op - 1].kind == Solid::Name) {
            Assign(targets, t[k].text, t[k - op - 1].text);
        } else if (const std::size_t after = OperatorAt(t, k + 1);
                   after > 0 && k + 1 + after < t.size() && t[k + 1 + after].kind == Solid::Name) {
            std::size_t column = k + 1 + after;
            // On the right-hand side the qualifier comes first: in ":0 = t.b" the token after the
            // operator is t, so the column is two tokens further on.
            if (IsP(t, column + 1, ".") && column + 2 < t.size() && t[column + 2].kind == Solid::Name) {
                column += 2;
            }
            Assign(targets, t[k].text, t[column].text);
        }
    }
    return targets;
}

// Letters are ASCII only, and an empty name or one that starts with a digit is refused.
bool IsPlainIdentifier(std::string_view name) {
    if (name.empty() || IsDigit(name.front())) {
        return false;
    }
    for (const char c : name) {
        if (!IsNameChar(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace ado
