// The text form's tokenizer: symbols, numbers, strings and single characters, with their places.
//
// The lexer reads a text it does not own (the caller keeps it alive) from its start, skipping a
// UTF-8 byte-order mark; a NUL byte ends the text. Blanks are space, tab, CR and LF. A symbol is an
// ASCII letter or '_' (or a UTF-8 character, for names in other scripts) followed by those and
// digits; integers are decimal (up to 2^64 - 1, kept as their 64-bit pattern) or '$' hexadecimal;
// a number with a point, an exponent or one of the suffixes s, c, d (either case) is a float,
// rounded exactly to the 80-bit extended format; a string is quoted pieces ('it''s') and #codes
// without blanks between them, narrow until a code of 128 or more makes the whole value UTF-16.
//
// Raises EParserError with the line, column and byte offset (counted from baseOffset) for a
// malformed token; Fail and FailAt raise it for the parser on top. Token text and string values
// are views valid until the next call that reads a token. Used from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/Extended.h"

namespace rtl::objstream {

enum class TTokenKind { Eof, Symbol, String, Integer, Float, Char };

class TTextLexer {
  public:
    explicit TTextLexer(std::string_view text, std::int64_t baseOffset = 0);

    // Reads the next token.
    void Next();
    // Steps over blanks after the current token without reading another.
    void SkipBlanks();
    // Blanks and a '+' after a string: consumed and true when there; else nothing is consumed.
    [[nodiscard]] bool SkipPlus();
    // Reads the token after a '+': when it is a string, its pieces join the current string value.
    void NextStringPiece();
    // The current symbol extended by ".part" pieces that follow it without blanks (a.b.c).
    void ExtendDottedSymbol();
    // True when a '.' follows the current token without blanks.
    [[nodiscard]] bool DotFollows() const;
    // After a '{' token: the bytes of the hexadecimal pairs up to the closing '}', which is consumed.
    [[nodiscard]] std::string_view ReadBinary();

    [[nodiscard]] TTokenKind Kind() const { return kind_; }
    [[nodiscard]] std::string_view Text() const { return text_.substr(start_, end_ - start_); }
    // Offsets of the token in the text given (not counting baseOffset).
    [[nodiscard]] std::size_t Start() const { return start_; }
    [[nodiscard]] std::size_t End() const { return end_; }
    // How far the lexer has read: the end of the current token.
    [[nodiscard]] std::size_t Consumed() const { return pos_; }
    [[nodiscard]] std::int64_t Integer() const { return integer_; }
    [[nodiscard]] const TExtended& Float() const { return float_; }
    [[nodiscard]] bool IsWide() const { return wide_; }
    [[nodiscard]] std::string_view Narrow() const { return narrow_; }
    [[nodiscard]] std::u16string_view Wide() const { return wideText_; }

    [[nodiscard]] bool IsChar(char c) const { return kind_ == TTokenKind::Char && text_[start_] == c; }
    // A symbol equal to keyword (lower case) without regard to ASCII letter case.
    [[nodiscard]] bool IsKeyword(std::string_view keyword) const {
        return kind_ == TTokenKind::Symbol && end_ - start_ == keyword.size() && SameText(Text(), keyword);
    }

    [[nodiscard]] TTextPosition PositionOf(std::size_t offset) const;
    // The current token for messages: "symbol 'X'", "integer 5", "'='", "byte $01", "end of input".
    [[nodiscard]] std::string Describe() const;
    [[noreturn]] void FailAt(std::size_t offset, const std::string& message) const;
    // "EXPECTED expected but TOKEN found" at the current token.
    [[noreturn]] void Fail(const std::string& expected) const;

  private:
    // a and keyword of the same length; keyword in lower case.
    [[nodiscard]] static bool SameText(std::string_view a, std::string_view keyword);
    [[nodiscard]] const char* Data(std::size_t at) const { return text_.data() + at; }
    [[nodiscard]] const char* DataEnd() const { return text_.data() + text_.size(); }
    [[nodiscard]] std::size_t Offset(const char* p) const {
        return static_cast<std::size_t>(p - text_.data());
    }
    [[nodiscard]] std::size_t SkipDigits(std::size_t at) const;
    [[nodiscard]] std::size_t IdentCharLength(std::size_t at, bool first) const;
    [[nodiscard]] std::size_t SkipIdent(std::size_t at) const;
    [[nodiscard]] unsigned char At(std::size_t at) const { return static_cast<unsigned char>(text_[at]); }
    [[noreturn]] void FailNumber(std::size_t start, const char* what) const;
    void RejectIdentAfterNumber(std::size_t start);
    void LexNumber();
    void LexHex();
    void LexString();
    void AppendCode(std::uint32_t code);
    void AppendLiteral(std::string_view bytes);

    std::string_view text_;
    std::int64_t base_;
    std::size_t pos_ = 0;

    TTokenKind kind_ = TTokenKind::Eof;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::int64_t integer_ = 0;
    TExtended float_;
    std::string digits_;

    bool continueString_ = false;
    bool wide_ = false;
    std::string narrow_;
    std::u16string wideText_;
    std::string binary_;
};

}  // namespace rtl::objstream
