#include "platform/ado/SqlText.h"

#include "platform/rtl/SysUtils.h"

namespace ado {

namespace {

enum class TokenKind { Word, Space, Quoted, Marker, Punct };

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
        if (c == '\'' || c == '"') {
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

bool IsWord(std::string_view sql, const Token& t, std::string_view word) {
    return t.kind == TokenKind::Word && rtl::UpperCase(TokenText(sql, t)) == word;
}

bool IsPunct(std::string_view sql, const Token& t, char c) {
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

std::string ParsedSql::Render(const std::function<std::string(int)>& placeholder) const {
    std::string out = Pieces.front();
    for (std::size_t i = 0; i < Markers.size(); ++i) {
        out += placeholder(Markers[i]);
        out += Pieces[i + 1];
    }
    return out;
}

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
        piece.clear();
        parsed.Markers.push_back(index);
    }
    parsed.Pieces.push_back(std::move(piece));
    return parsed;
}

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
        if (tokens[star - 1].kind != TokenKind::Space) {
            out += ' ';
        }
        copied = tokens[from].begin;
        i = from;
    }
    out.append(sql.substr(copied));
    return out;
}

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
    int depth = 0;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (IsPunct(sql, tokens[i], '(')) {
            ++depth;
        } else if (IsPunct(sql, tokens[i], ')')) {
            --depth;
        } else if (IsPunct(sql, tokens[i], ';')) {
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
