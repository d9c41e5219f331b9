#include "platform/rtl/objstream/TextLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Errors.h"

namespace rtl::objstream {
namespace {

struct Token {
    TTokenKind kind;
    std::string text;
    std::size_t start;
    friend bool operator==(const Token&, const Token&) = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << static_cast<int>(t.kind) << " '" << t.text << "' @" << t.start;
}

std::vector<Token> Tokens(std::string_view text) {
    TTextLexer lex(text);
    std::vector<Token> out;
    for (lex.Next(); lex.Kind() != TTokenKind::Eof; lex.Next()) {
        out.push_back({lex.Kind(), std::string(lex.Text()), lex.Start()});
    }
    return out;
}

// The error a text raises at its first token that fails to lex.
EParserError LexError(std::string_view text, std::int64_t baseOffset = 0) {
    TTextLexer lex(text, baseOffset);
    try {
        for (lex.Next(); lex.Kind() != TTokenKind::Eof; lex.Next()) {
        }
    } catch (const EParserError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for: " << text;
    return EParserError("none");
}

TEST(TextLexer, SplitsTextIntoTokensWithTheirPlaces) {
    using K = TTokenKind;
    EXPECT_EQ(Tokens("object Form1: TForm [2]\r\n  Caption = 'it''s'#13#10\r\nend"),
              (std::vector<Token>{{K::Symbol, "object", 0},
                                  {K::Symbol, "Form1", 7},
                                  {K::Char, ":", 12},
                                  {K::Symbol, "TForm", 14},
                                  {K::Char, "[", 20},
                                  {K::Integer, "2", 21},
                                  {K::Char, "]", 22},
                                  {K::Symbol, "Caption", 27},
                                  {K::Char, "=", 35},
                                  {K::String, "'it''s'#13#10", 37},
                                  {K::Symbol, "end", 52}}));
    // Numbers, a symbol in another script, '$' hexadecimal, float suffixes, a lone minus.
    EXPECT_EQ(Tokens("-12 1.5 2E3 7d $FF _x9 \xC3\xA9t\xC3\xA9 - x"),
              (std::vector<Token>{{K::Integer, "-12", 0},
                                  {K::Float, "1.5", 4},
                                  {K::Float, "2E3", 8},
                                  {K::Float, "7d", 12},
                                  {K::Integer, "$FF", 15},
                                  {K::Symbol, "_x9", 19},
                                  {K::Symbol, "\xC3\xA9t\xC3\xA9", 23},
                                  {K::Char, "-", 29},
                                  {K::Symbol, "x", 31}}));
}

TEST(TextLexer, ByteOrderMarkIsSkippedAndNulEndsTheText) {
    TTextLexer lex(
        std::string_view("\xEF\xBB\xBF"
                         "end\0junk",
                         11));
    lex.Next();
    EXPECT_TRUE(lex.IsKeyword("end"));
    EXPECT_EQ(lex.Start(), 3u);
    lex.Next();
    EXPECT_EQ(lex.Kind(), TTokenKind::Eof);
    EXPECT_EQ(lex.Consumed(), 6u);
}

TEST(TextLexer, NumberValues) {
    struct Case {
        const char* text;
        std::int64_t value;
    } const cases[] = {
        {"0", 0},
        {"-9223372036854775808", INT64_MIN},
        {"18446744073709551615", -1},  // up to 2^64 - 1, as its 64-bit pattern
        {"$7FFFFFFFFFFFFFFF", INT64_MAX},
        {"$0000000000000000001", 1},  // leading zeros do not count against the 16 digits
    };
    for (const auto& c : cases) {
        TTextLexer lex(c.text);
        lex.Next();
        ASSERT_EQ(lex.Kind(), TTokenKind::Integer) << c.text;
        EXPECT_EQ(lex.Integer(), c.value) << c.text;
    }
    TTextLexer lex("0.1");
    lex.Next();
    TExtended tenth;
    ASSERT_EQ(DecimalToExtended(false, "1", -1, tenth), TDecimalResult::Ok);
    EXPECT_EQ(lex.Float(), tenth);
}

TEST(TextLexer, StringValuesWidenAtTheFirstCodeAbove127AndJoinAcrossPlus) {
    TTextLexer lex("'a''b'#9 + 'c'#1041'd' 'e'");
    lex.Next();
    ASSERT_EQ(lex.Kind(), TTokenKind::String);
    EXPECT_FALSE(lex.IsWide());
    EXPECT_EQ(lex.Narrow(), "a'b\t");
    ASSERT_TRUE(lex.SkipPlus());
    lex.NextStringPiece();
    ASSERT_EQ(lex.Kind(), TTokenKind::String);
    EXPECT_TRUE(lex.IsWide());
    EXPECT_EQ(lex.Wide(), u"a'b\tc\u0411d");
    EXPECT_FALSE(lex.SkipPlus());  // nothing consumed: the next token is the string 'e'
    lex.Next();
    EXPECT_EQ(lex.Kind(), TTokenKind::String);
    EXPECT_FALSE(lex.IsWide());
    EXPECT_EQ(lex.Narrow(), "e");
}

TEST(TextLexer, DottedSymbolsAndBinaryData) {
    TTextLexer lex("a.b.c {00 fF\r\n 10} x");
    lex.Next();
    EXPECT_TRUE(lex.DotFollows());
    lex.ExtendDottedSymbol();
    EXPECT_EQ(lex.Text(), "a.b.c");
    lex.Next();
    ASSERT_TRUE(lex.IsChar('{'));
    EXPECT_EQ(lex.ReadBinary(), std::string("\x00\xFF\x10", 3));
    lex.Next();
    EXPECT_TRUE(lex.IsKeyword("x"));
}

TEST(TextLexer, ErrorsCarryLineColumnAndByteOffset) {
    struct Case {
        std::string text;
        const char* message;
        TTextPosition at;
    } const cases[] = {
        {"a\r\nb\rc\n  'open", "Unterminated string", {4, 3, 9}},
        {"x 12abc", "Invalid number '12abc'", {1, 3, 2}},
        {"\r\n\r\n#70000", "Character code above 65535", {3, 1, 4}},
        {"1.5e+", "Invalid floating point number '1.5e+'", {1, 1, 0}},
        {"$", "Invalid integer number '$'", {1, 1, 0}},
    };
    for (const auto& c : cases) {
        const EParserError e = LexError(c.text);
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        ASSERT_TRUE(e.Position().has_value()) << c.text;
        EXPECT_EQ(e.Position()->line, c.at.line) << c.text;
        EXPECT_EQ(e.Position()->column, c.at.column) << c.text;
        EXPECT_EQ(e.Position()->offset, c.at.offset) << c.text;
        EXPECT_NE(std::string(e.what()).find(", offset " + std::to_string(c.at.offset)), std::string::npos)
            << e.what();
    }
    // The offset counts from where the text starts in its stream; line and column from the text.
    const EParserError shifted = LexError("\n 'x", 100);
    EXPECT_EQ(shifted.Position()->offset, 102);
    EXPECT_EQ(shifted.Position()->line, 2u);
    EXPECT_EQ(shifted.Position()->column, 2u);
}

TEST(TextLexer, FailNamesTheCurrentToken) {
    TTextLexer lex("  \x01");
    lex.Next();
    try {
        lex.Fail("'='");
        FAIL();
    } catch (const EParserError& e) {
        EXPECT_STREQ(e.what(), "'=' expected but byte $01 found at line 1, column 3, offset 2");
    }
}

}  // namespace
}  // namespace rtl::objstream
