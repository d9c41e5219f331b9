/*
 * Feeds literal texts to the lexer and checks the kind, spelling, place and value of its tokens,
 * and the message and position of its errors. A test calls Next() first and then asks about the
 * token it made current; the other calls, such as ExtendDottedSymbol, ReadBinary and SkipPlus, go
 * on from that token, so their order matters. Two helpers run a whole text: one collects tokens up
 * to Eof, the other returns the error that stops the run. Offsets are zero-based bytes, while
 * lines and columns count from 1.
 */
#include "platform/rtl/objstream/TextLexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Errors.h"

namespace rtl::objstream {
namespace {

// Holds its own copy of the spelling, so that it stays valid after the lexer moves on. The
// defaulted comparison covers the place too: a right token at a wrong offset fails.
struct Token {
    TTokenKind kind;
    std::string text;
    std::size_t start;
    friend bool operator==(const Token&, const Token&) = default;
};

// GoogleTest finds this by argument-dependent lookup and prints tokens with it when a comparison
// fails. The kind appears as its number.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << static_cast<int>(t.kind) << " '" << t.text << "' @" << t.start;
}

// Eof ends the loop and is not stored, so expected lists leave it out. An error raised by Next()
// passes through to the caller.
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
        // Only Next() is called, so an error caught here comes from lexing itself and not from
        // asking for a value.
        for (lex.Next(); lex.Kind() != TTokenKind::Eof; lex.Next()) {
        }
    } catch (const EParserError& e) {
        return e;
    }
    // A text that lexes to its end marks the test as failed but does not stop it; the error
    // returned below only satisfies the return type.
    ADD_FAILURE() << "no error for: " << text;
    return EParserError("none");
}

TEST(TextLexer, SplitsTextIntoTokensWithTheirPlaces) {
    using K = TTokenKind;
    // Text is the spelling in the source: the string keeps its quotes, the doubled quote and the #
    // codes. It takes 13 bytes from 37 to 49, then the line end takes 50 and 51, which puts "end"
    // at 52.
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
    // The length is given because a view made from a bare pointer would stop at the NUL: 3 bytes
    // of mark, 3 of "end", the NUL and 4 more make 11. The literal is split so that the "e" is not
    // read as another hexadecimal digit of \xBF.
    TTextLexer lex(
        std::string_view("\xEF\xBB\xBF"
                         "end\0junk",
                         11));
    lex.Next();
    EXPECT_TRUE(lex.IsKeyword("end"));
    // The mark is skipped but still counted in offsets.
    EXPECT_EQ(lex.Start(), 3u);
    lex.Next();
    EXPECT_EQ(lex.Kind(), TTokenKind::Eof);
    // 3 bytes of mark and 3 of "end": the NUL that ended the text is not counted as consumed.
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
    // Digits "1" with exponent -1 are 0.1 in extended precision. A C++ literal 0.1 would already
    // be rounded to double, so it could not serve for an exact comparison.
    ASSERT_EQ(DecimalToExtended(false, "1", -1, tenth), TDecimalResult::Ok);
    EXPECT_EQ(lex.Float(), tenth);
}

// Numbers at the edges of their ranges: the values kept and the errors raised.
TEST(TextLexer, NumbersAtTheirLimits) {
    // When error is set, value is not looked at. The range is lopsided: without a minus a number
    // may reach 2^64 - 1, with one only -2^63. Leading zeros do not count towards the range but do
    // count towards the length: 255 characters ending in 7 give 7, while 256 are refused.
    struct Case {
        std::string text;
        std::int64_t value;
        const char* error;  // nullptr: lexes to value
    } const cases[] = {
        {"18446744073709551616", 0, "Integer out of range '18446744073709551616'"},
        {"99999999999999999999999", 0, "Integer out of range"},
        {"-9223372036854775809", 0, "Integer out of range '-9223372036854775809'"},
        {"-18446744073709551615", 0, "Integer out of range"},
        {"9223372036854775808", INT64_MIN, nullptr},
        {"000000000000000000000000000000042", 42, nullptr},
        {"$FFFFFFFFFFFFFFFF", -1, nullptr},
        {"$ffffffffffffffff", -1, nullptr},
        {"$00000000000000000000FFFFFFFFFFFFFFFF", -1, nullptr},
        {"$10000000000000000", 0, "Integer out of range '$10000000000000000'"},
        {"$1G", 0, "Invalid number '$1G'"},
        {std::string(254, '0') + "7", 7, nullptr},
        {std::string(256, '1'), 0, "Number too long"},
        {"12345678901234567890x", 0, "Invalid number '12345678901234567890x'"},
    };
    for (const auto& c : cases) {
        TTextLexer lex(c.text);
        if (c.error == nullptr) {
            lex.Next();
            ASSERT_EQ(lex.Kind(), TTokenKind::Integer) << c.text;
            EXPECT_EQ(lex.Integer(), c.value) << c.text;
            // The token must reach the end of the text, so a number cut short cannot pass by its
            // value alone.
            EXPECT_EQ(lex.End(), c.text.size()) << c.text;
        } else {
            const EParserError e = LexError(c.text);
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << ": " << e.what();
            // The error points at the start of the number, not at the character that spoiled it:
            // "$1G" reports 0, not 2.
            EXPECT_EQ(e.Position()->offset, 0) << c.text;
        }
    }
    // Exponents: far beyond any range they overflow or vanish, whatever their count of digits.
    struct FloatCase {
        // The three fields give one value twice, as source and as digits times a power of ten:
        // "123456789012345678901234567890.5" is its 31 digits with exponent -1. An exponent far
        // too small gives zero without an error, and a zero mantissa stays zero under a huge
        // exponent.
        const char* text;
        const char* digits;  // the value as DecimalToExtended reads it; nullptr: out of range
        std::int64_t exponent10;
    } const floats[] = {
        {"1e4932", "1", 4932},
        {"1e99999999999999999999999999", nullptr, 0},
        {"1e+000000000000000000000000005", "1", 5},
        {"1e-99999999999999999999999999", "0", 0},
        {"0e99999999999999999999999999", "0", 0},
        {"-0.000000000000000000000000000000000000000000000000000000000000000001", "1", -66},
        {"123456789012345678901234567890.5", "1234567890123456789012345678905", -1},
    };
    for (const auto& f : floats) {
        TTextLexer lex(f.text);
        if (f.digits == nullptr) {
            const EParserError e = LexError(f.text);
            EXPECT_NE(std::string(e.what()).find("Float value out of the extended range"), std::string::npos)
                << e.what();
            continue;
        }
        lex.Next();
        ASSERT_EQ(lex.Kind(), TTokenKind::Float) << f.text;
        TExtended expected;
        // The sign is passed apart from the digits, so it is taken from the first character of the
        // text.
        ASSERT_EQ(DecimalToExtended(f.text[0] == '-', f.digits, f.exponent10, expected), TDecimalResult::Ok);
        EXPECT_EQ(lex.Float(), expected) << f.text;
    }
    // Character codes: up to 65535, leading zeros allowed.
    TTextLexer codes("#65535#0000000065");
    codes.Next();
    EXPECT_EQ(codes.Wide(), u"\uFFFFA");
    // 65536 is the first code refused; the second text has a code too long even for 64 bits.
    for (const char* text : {"'a'#65536", "#99999999999999999999999"}) {
        const EParserError e = LexError(text);
        EXPECT_NE(std::string(e.what()).find("Character code above 65535"), std::string::npos) << e.what();
    }
}

// Runs searched many bytes at a time end at the same byte wherever they stand: short, across the
// width of one search, and up to the end of the text, where no more bytes follow.
TEST(TextLexer, RunsOfEveryLengthAtEveryDistanceFromTheEnd) {
    std::string content;  // every byte a quoted piece may hold, bytes of 128 and above included
    for (int b = 1; b < 256; ++b) {
        if (b != '\'' && b != '\r' && b != '\n') {
            content.push_back(static_cast<char>(b));
        }
    }
    for (std::size_t length = 0; length <= 48; ++length) {
        for (const std::string& tail : {std::string(), std::string(" x"), std::string(40, ' ') + "x"}) {
            // The start moves through 0, 30 and so on to 180, so that different lengths meet
            // different bytes. The furthest piece ends at 180 + 48 = 228, within the 252 bytes of
            // content, so substr never returns fewer than length bytes.
            const std::string piece = content.substr(length % 7 * 30, length);
            // Gives exactly length blanks: up to 16 from the mixed pattern, then spaces in
            // multiples of 17. For 40 that is 6 mixed ones and 34 spaces.
            const std::string blanks = std::string("\r\n \t  \r\n\r\n      ").substr(0, length % 17) +
                                       std::string(length / 17 * 17, ' ');
            // The first half of the run becomes underscores: length 5 gives "N__aaa9" and length 0
            // gives "N9".
            const std::string name =
                "N" + std::string(length, 'a').replace(0, length / 2, length / 2, '_') + "9";
            std::string hex;
            std::string bytes;
            for (std::size_t i = 0; i < length; ++i) {
                bytes.push_back(static_cast<char>(i * 37 + length));
                // High half first, then the low one. The cast keeps bytes of 128 and above from
                // becoming negative indexes, and the two tables mix letter case differently. With
                // length 3 the bytes are 3, 40 and 77, written "03284d".
                hex += "0123456789abcDEF"[static_cast<unsigned char>(bytes.back()) >> 4];
                hex += "0123456789ABCdef"[static_cast<unsigned char>(bytes.back()) & 15];
            }
            // At most 18 zeros follow, so the largest value is 10^18, which std::stoll can hold.
            const std::string digits = "1" + std::string(length % 19, '0');
            const std::string text =
                blanks + name + " = '" + piece + "' {" + hex + "} " + digits + " " + name + ".b" + tail;
            TTextLexer lex(text);
            lex.Next();
            EXPECT_EQ(lex.Start(), blanks.size()) << length;
            EXPECT_EQ(lex.Text(), name) << length;
            lex.Next();
            EXPECT_TRUE(lex.IsChar('='));
            lex.Next();
            ASSERT_EQ(lex.Kind(), TTokenKind::String) << length;
            // Bytes of 128 and above written inside the quotes leave the value narrow.
            EXPECT_FALSE(lex.IsWide());
            EXPECT_EQ(lex.Narrow(), piece) << length;
            lex.Next();
            ASSERT_TRUE(lex.IsChar('{'));
            // Called while '{' is the current token; it reads past the closing brace, so the
            // Next() after it gives the number.
            EXPECT_EQ(lex.ReadBinary(), bytes) << length;
            lex.Next();
            ASSERT_EQ(lex.Kind(), TTokenKind::Integer);
            EXPECT_EQ(lex.Text(), digits);
            EXPECT_EQ(lex.Integer(), std::stoll(digits));
            lex.Next();
            // Next() stops at the dot; this call adds ".b" to the current symbol, which with an
            // empty tail ends right at the end of the text.
            lex.ExtendDottedSymbol();
            EXPECT_EQ(lex.Text(), name + ".b") << length;
            lex.Next();
            if (!tail.empty()) {
                EXPECT_TRUE(lex.IsKeyword("x")) << length;
                lex.Next();
            }
            EXPECT_EQ(lex.Kind(), TTokenKind::Eof) << length;
        }
        // A piece cut by a line end, and binary data with an odd digit, fail where they did.
        const std::string open = "'" + content.substr(0, length) + "\r\n'";
        // The place reported is the opening quote, not the line end that cut the string.
        EXPECT_EQ(LexError(open).Position()->offset, 0) << length;
        const std::string odd = "{" + std::string(length * 2 + 1, 'a') + "}";
        TTextLexer lex(odd);
        lex.Next();
        try {
            (void)lex.ReadBinary();
            ADD_FAILURE() << "no error for " << odd;
        } catch (const EParserError& e) {
            EXPECT_NE(std::string(e.what()).find("Unterminated byte value"), std::string::npos);
            // The brace is at 0 and the digits start at 1, so the one without a partner is at
            // length * 2 + 1. In "{aaa}" that is 3.
            EXPECT_EQ(e.Position()->offset, static_cast<std::int64_t>(length * 2 + 1)) << length;
        }
    }
    // Names in other scripts go on across the runs of ASCII around them.
    for (std::size_t at = 0; at <= 40; ++at) {
        std::string name = std::string(40, 'z');
        name.insert(at, "\xC3\xA9");
        const std::string text = name + "=";
        TTextLexer lex(text);
        lex.Next();
        EXPECT_EQ(lex.Text(), name) << at;
        // A byte that is no UTF-8 character ends the name.
        std::string cut = std::string(40, 'z');
        cut.insert(at, "\xC3");
        TTextLexer bad(cut);
        bad.Next();
        // A stray byte in first place becomes a token of one byte by itself, so the lexer still
        // moves forward; further on, the name stops just before it.
        EXPECT_EQ(bad.Text(), cut.substr(0, at == 0 ? 1 : at)) << at;
    }
}

TEST(TextLexer, StringValuesWidenAtTheFirstCodeAbove127AndJoinAcrossPlus) {
    TTextLexer lex("'a''b'#9 + 'c'#1041'd' 'e'");
    lex.Next();
    ASSERT_EQ(lex.Kind(), TTokenKind::String);
    EXPECT_FALSE(lex.IsWide());
    EXPECT_EQ(lex.Narrow(), "a'b\t");
    // SkipPlus() steps over the '+' and NextStringPiece() then adds to the value already held
    // instead of starting anew. The narrow part is widened when #1041, which is U+0411, arrives.
    ASSERT_TRUE(lex.SkipPlus());
    lex.NextStringPiece();
    ASSERT_EQ(lex.Kind(), TTokenKind::String);
    EXPECT_TRUE(lex.IsWide());
    EXPECT_EQ(lex.Wide(), u"a'b\tc\u0411d");
    EXPECT_FALSE(lex.SkipPlus());  // nothing consumed: the next token is the string 'e'
    // A new string token starts narrow again, whatever the one before it was.
    lex.Next();
    EXPECT_EQ(lex.Kind(), TTokenKind::String);
    EXPECT_FALSE(lex.IsWide());
    EXPECT_EQ(lex.Narrow(), "e");
}

TEST(TextLexer, DottedSymbolsAndBinaryData) {
    TTextLexer lex("a.b.c {00 fF\r\n 10} x");
    lex.Next();
    // Looks ahead without moving: the current symbol is still "a", and the extension then takes
    // both dotted parts at once.
    EXPECT_TRUE(lex.DotFollows());
    lex.ExtendDottedSymbol();
    EXPECT_EQ(lex.Text(), "a.b.c");
    lex.Next();
    ASSERT_TRUE(lex.IsChar('{'));
    // The length is needed because the first byte is NUL. Blanks and line ends between pairs of
    // digits add nothing to the data.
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
        // Stops here if there is no position, since the lines below dereference it.
        ASSERT_TRUE(e.Position().has_value()) << c.text;
        EXPECT_EQ(e.Position()->line, c.at.line) << c.text;
        EXPECT_EQ(e.Position()->column, c.at.column) << c.text;
        EXPECT_EQ(e.Position()->offset, c.at.offset) << c.text;
        EXPECT_NE(std::string(e.what()).find(", offset " + std::to_string(c.at.offset)), std::string::npos)
            << e.what();
    }
    // The offset counts from where the text starts in its stream; line and column from the text.
    const EParserError shifted = LexError("\n 'x", 100);
    // The quote is at byte 2 of the text, and the base of 100 is added to it.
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
        // An unprintable byte is named by its hexadecimal code, and the position is that of the
        // current token after the two blanks.
        EXPECT_STREQ(e.what(), "'=' expected but byte $01 found at line 1, column 3, offset 2");
    }
}

}  // namespace
}  // namespace rtl::objstream
