#include "platform/rtl/objstream/TextLexer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/rtl/Utf8.h"

namespace rtl::objstream {

namespace {

constexpr std::size_t kMaxNumberLength = 255;
constexpr std::uint32_t kMaxCharCode = 65535;

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
int HexValue(unsigned char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool SameText(std::string_view a, std::string_view keyword) {
    if (a.size() != keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto c = static_cast<unsigned char>(a[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c + 32);
        }
        if (c != static_cast<unsigned char>(keyword[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

TTextLexer::TTextLexer(std::string_view text, std::int64_t baseOffset) : text_(text), base_(baseOffset) {
    // A NUL byte ends text input.
    if (const std::size_t nul = text_.find('\0'); nul != std::string_view::npos) {
        text_ = text_.substr(0, nul);
    }
    if (text_.starts_with("\xEF\xBB\xBF")) {
        pos_ = 3;
    }
}

// ---- errors ----

TTextPosition TTextLexer::PositionOf(std::size_t offset) const {
    TTextPosition position;
    std::size_t lineStart = 0;
    for (std::size_t q = 0; q < offset; ++q) {
        if (text_[q] == '\n' || (text_[q] == '\r' && (q + 1 >= offset || text_[q + 1] != '\n'))) {
            ++position.line;
            lineStart = q + 1;
        }
    }
    position.column = offset - lineStart + 1;
    position.offset = base_ + static_cast<std::int64_t>(offset);
    return position;
}

void TTextLexer::FailAt(std::size_t offset, const std::string& message) const {
    throw EParserError(message, PositionOf(offset));
}

std::string TTextLexer::Describe() const {
    switch (kind_) {
        case TTokenKind::Eof:
            return "end of input";
        case TTokenKind::Symbol:
            return "symbol '" + std::string(Text()) + "'";
        case TTokenKind::String:
            return "string";
        case TTokenKind::Integer:
            return "integer " + std::string(Text());
        case TTokenKind::Float:
            return "float " + std::string(Text());
        case TTokenKind::Char:
            break;
    }
    const unsigned char c = At(start_);
    if (c >= ' ' && c < 127) {
        return std::string("'") + static_cast<char>(c) + "'";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("byte $") + kHex[c >> 4] + kHex[c & 15];
}

void TTextLexer::Fail(const std::string& expected) const {
    FailAt(start_, expected + " expected but " + Describe() + " found");
}

// ---- tokens ----

std::string_view TTextLexer::Text() const {
    return text_.substr(start_, end_ - start_);
}

bool TTextLexer::IsChar(char c) const {
    return kind_ == TTokenKind::Char && text_[start_] == c;
}

bool TTextLexer::IsKeyword(std::string_view keyword) const {
    return kind_ == TTokenKind::Symbol && SameText(Text(), keyword);
}

// Length of the identifier character at `at`: an ASCII letter, digit or '_' (digits only when not
// first), or a whole UTF-8 character, for names written in other scripts.
std::size_t TTextLexer::IdentCharLength(std::size_t at, bool first) const {
    if (at >= text_.size()) {
        return 0;
    }
    const unsigned char c = At(at);
    if (IsAsciiLetter(c) || (!first && IsDigit(c))) {
        return 1;
    }
    if (c < 0x80) {
        return 0;
    }
    std::size_t next = at;
    return DecodeUtf8(text_, next) >= 0 ? next - at : 0;
}

std::size_t TTextLexer::SkipIdent(std::size_t at) const {
    while (const std::size_t n = IdentCharLength(at, false)) {
        at += n;
    }
    return at;
}

void TTextLexer::SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(At(pos_))) {
        ++pos_;
    }
}

void TTextLexer::Next() {
    SkipBlanks();
    start_ = pos_;
    if (pos_ >= text_.size()) {
        kind_ = TTokenKind::Eof;
        end_ = pos_;
        return;
    }
    const unsigned char c = At(pos_);
    if (const std::size_t n = IdentCharLength(pos_, true)) {
        pos_ = SkipIdent(pos_ + n);
        kind_ = TTokenKind::Symbol;
    } else if (IsDigit(c) || (c == '-' && pos_ + 1 < text_.size() && IsDigit(At(pos_ + 1)))) {
        LexNumber();
    } else if (c == '$') {
        LexHex();
    } else if (c == '\'' || c == '#') {
        LexString();
    } else {
        ++pos_;
        kind_ = TTokenKind::Char;
    }
    end_ = pos_;
}

bool TTextLexer::SkipPlus() {
    const std::size_t after = pos_;
    SkipBlanks();
    if (pos_ < text_.size() && At(pos_) == '+') {
        ++pos_;
        return true;
    }
    pos_ = after;
    return false;
}

void TTextLexer::NextStringPiece() {
    continueString_ = true;
    Next();
    continueString_ = false;
}

bool TTextLexer::DotFollows() const {
    return pos_ < text_.size() && At(pos_) == '.';
}

void TTextLexer::ExtendDottedSymbol() {
    while (DotFollows()) {
        if (IdentCharLength(pos_ + 1, true) == 0) {
            FailAt(pos_ + 1, "Symbol expected after '.' in an identifier");
        }
        pos_ = SkipIdent(pos_ + 1);
    }
    end_ = pos_;
}

std::string_view TTextLexer::ReadBinary() {
    binary_.clear();
    for (;;) {
        SkipBlanks();
        if (pos_ >= text_.size()) {
            FailAt(pos_, "'}' expected but end of input found");
        }
        const int high = HexValue(At(pos_));
        if (high < 0) {
            if (At(pos_) != '}') {
                FailAt(pos_, "Hexadecimal digit or '}' expected");
            }
            ++pos_;
            break;
        }
        const int low = pos_ + 1 < text_.size() ? HexValue(At(pos_ + 1)) : -1;
        if (low < 0) {
            FailAt(pos_, "Unterminated byte value (two hexadecimal digits per byte expected)");
        }
        binary_.push_back(static_cast<char>(high * 16 + low));
        pos_ += 2;
    }
    end_ = pos_;
    return binary_;
}

// ---- numbers ----

void TTextLexer::FailNumber(std::size_t start, const char* what) const {
    FailAt(start, std::string(what) + " '" + std::string(text_.substr(start, pos_ - start)) + "'");
}

void TTextLexer::RejectIdentAfterNumber(std::size_t start) {
    if (IdentCharLength(pos_, false) != 0) {
        pos_ = SkipIdent(pos_);
        FailNumber(start, "Invalid number");
    }
}

void TTextLexer::LexNumber() {
    const std::size_t start = pos_;
    const std::size_t size = text_.size();
    const bool negative = At(pos_) == '-';
    if (negative) {
        ++pos_;
    }
    digits_.clear();
    while (pos_ < size && IsDigit(At(pos_))) {
        digits_.push_back(text_[pos_++]);
    }
    std::int64_t exponent10 = 0;
    bool isFloat = false;
    if (pos_ < size && At(pos_) == '.') {
        isFloat = true;
        ++pos_;
        while (pos_ < size && IsDigit(At(pos_))) {
            digits_.push_back(text_[pos_++]);
            --exponent10;
        }
    }
    if (pos_ < size && (At(pos_) == 'e' || At(pos_) == 'E')) {
        isFloat = true;
        ++pos_;
        bool negativeExponent = false;
        if (pos_ < size && (At(pos_) == '+' || At(pos_) == '-')) {
            negativeExponent = text_[pos_++] == '-';
        }
        if (pos_ >= size || !IsDigit(At(pos_))) {
            FailNumber(start, "Invalid floating point number");
        }
        std::int64_t written = 0;
        while (pos_ < size && IsDigit(At(pos_))) {
            written = std::min<std::int64_t>(written * 10 + (text_[pos_++] - '0'), 1000000000);
        }
        exponent10 += negativeExponent ? -written : written;
    }
    if (pos_ - start > kMaxNumberLength) {
        FailNumber(start, "Number too long");
    }
    if (pos_ < size && std::strchr("sScCdD", text_[pos_]) != nullptr) {
        isFloat = true;
        ++pos_;
    }
    RejectIdentAfterNumber(start);
    if (isFloat) {
        if (DecimalToExtended(negative, digits_, exponent10, float_) != TDecimalResult::Ok) {
            FailNumber(start, "Float value out of the extended range");
        }
        kind_ = TTokenKind::Float;
        return;
    }
    // Decimal literals run up to 2^64 - 1; from 2^63 on they keep their 64-bit pattern.
    std::uint64_t magnitude = 0;
    for (const char d : digits_) {
        const auto digit = static_cast<std::uint64_t>(d - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            FailNumber(start, "Integer out of range");
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative && magnitude > (std::uint64_t{1} << 63)) {
        FailNumber(start, "Integer out of range");
    }
    integer_ = static_cast<std::int64_t>(negative ? ~magnitude + 1 : magnitude);
    kind_ = TTokenKind::Integer;
}

void TTextLexer::LexHex() {
    const std::size_t start = pos_++;
    std::uint64_t value = 0;
    int significant = 0;
    const std::size_t digitsStart = pos_;
    while (pos_ < text_.size() && HexValue(At(pos_)) >= 0) {
        const int digit = HexValue(At(pos_++));
        if (significant > 0 || digit != 0) {
            ++significant;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    if (pos_ == digitsStart) {
        FailNumber(start, "Invalid integer number");
    }
    if (significant > 16) {
        FailNumber(start, "Integer out of range");
    }
    RejectIdentAfterNumber(start);
    integer_ = static_cast<std::int64_t>(value);
    kind_ = TTokenKind::Integer;
}

// ---- strings ----

void TTextLexer::AppendCode(std::uint32_t code) {
    if (!wide_ && code < 128) {
        narrow_.push_back(static_cast<char>(code));
        return;
    }
    if (!wide_) {
        // A code of 128 or more makes the whole value wide; the bytes so far widen one to one.
        wideText_.resize(narrow_.size());
        for (std::size_t i = 0; i < narrow_.size(); ++i) {
            wideText_[i] = static_cast<unsigned char>(narrow_[i]);
        }
        wide_ = true;
    }
    wideText_.push_back(static_cast<char16_t>(code));
}

void TTextLexer::AppendLiteral(std::string_view bytes) {
    if (!wide_) {
        narrow_.append(bytes);
        return;
    }
    for (const char c : bytes) {
        wideText_.push_back(static_cast<unsigned char>(c));
    }
}

// Quoted pieces and #codes without blanks between them; appends to what an earlier token of the
// same value (joined with '+') left in the buffers.
void TTextLexer::LexString() {
    if (!continueString_) {
        narrow_.clear();
        wideText_.clear();
        wide_ = false;
    }
    const std::size_t start = pos_;
    const std::size_t size = text_.size();
    while (pos_ < size) {
        if (At(pos_) == '\'') {
            ++pos_;
            for (;;) {
                const std::size_t run = pos_;
                while (pos_ < size && At(pos_) != '\'' && At(pos_) != '\r' && At(pos_) != '\n') {
                    ++pos_;
                }
                AppendLiteral(text_.substr(run, pos_ - run));
                if (pos_ >= size || At(pos_) != '\'') {
                    FailAt(start, "Unterminated string");
                }
                ++pos_;
                if (pos_ < size && At(pos_) == '\'') {
                    AppendCode('\'');
                    ++pos_;
                    continue;
                }
                break;
            }
        } else if (At(pos_) == '#') {
            const std::size_t codeStart = pos_++;
            if (pos_ >= size || !IsDigit(At(pos_))) {
                FailAt(codeStart, "Character code (digits after #) expected");
            }
            std::uint32_t code = 0;
            while (pos_ < size && IsDigit(At(pos_))) {
                code = code * 10 + static_cast<std::uint32_t>(text_[pos_++] - '0');
                if (code > kMaxCharCode) {
                    FailAt(codeStart, "Character code above 65535");
                }
            }
            AppendCode(code);
        } else {
            break;
        }
    }
    kind_ = TTokenKind::String;
}

}  // namespace rtl::objstream
