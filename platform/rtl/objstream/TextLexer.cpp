/*
 * Turns the text into tokens by moving one read position over a borrowed view, and builds the
 * errors that name a place in it. Next skips blanks, picks a lexing routine from the first byte
 * and leaves the token's kind and span, with its value in the matching field or buffer. Joined
 * strings, dotted names and hexadecimal blocks depend on what the parser expects, so the parser
 * asks for them after Next, and they continue from where its token ended. Later tokens reuse the
 * value buffers, so a caller takes a value before reading on.
 */
#include "platform/rtl/objstream/TextLexer.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/rtl/Utf8.h"
#include "platform/rtl/objstream/Scan.h"

namespace rtl::objstream {

namespace {

// Counts the sign, point, exponent and leading zeros of a decimal literal, but not a suffix
// letter; hexadecimal literals are not held to it.
constexpr std::size_t kMaxNumberLength = 255;
constexpr std::uint32_t kMaxCharCode = 65535;

bool IsDigit(unsigned char c) {
    return scan::Is(static_cast<char>(c), scan::kDigit);
}
bool IsAsciiLetter(unsigned char c) {
    return scan::Is(static_cast<char>(c), scan::kLetter);
}

}  // namespace

// Indexes keyword by a's length without a check, so IsKeyword compares the lengths first. Only a
// is folded: a capital in keyword would never match.
bool TTextLexer::SameText(std::string_view a, std::string_view keyword) {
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

TTextLexer::TTextLexer(std::string_view text, std::int64_t baseOffset) : text_(text), base_(baseOffset) {
    // A NUL byte ends text input.
    if (const std::size_t nul = text_.find('\0'); nul != std::string_view::npos) {
        // Shortening the view here lets every later bounds check treat the NUL as the end.
        text_ = text_.substr(0, nul);
    }
    if (text_.starts_with("\xEF\xBB\xBF")) {
        // The mark is stepped over rather than cut off, so offsets still count its three bytes.
        pos_ = 3;
    }
}

// ---- errors ----

TTextPosition TTextLexer::PositionOf(std::size_t offset) const {
    // Rescans from the start of the text, so nothing has to track lines while tokens are read; the
    // cost falls on whoever asks for a position.
    TTextPosition position;
    std::size_t lineStart = 0;
    for (std::size_t q = 0; q < offset; ++q) {
        // CR LF counts once, at its LF; a lone CR counts by itself. In "a CR LF b", offset 3 skips
        // the CR, counts the LF and gives column 1 of the next line. Columns count bytes, not
        // characters.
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
    // A Char token has at least one byte, so start_ is inside the text here. Bytes outside
    // printable ASCII are shown in hexadecimal to keep the message readable.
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
    // A negative result means no valid character starts here; otherwise the distance next has
    // moved is the length.
    return DecodeUtf8(text_, next) >= 0 ? next - at : 0;
}

// ASCII runs are searched for; a byte of 128 or more goes on only as a whole UTF-8 character.
std::size_t TTextLexer::SkipIdent(std::size_t at) const {
    for (;;) {
        at = Offset(scan::SkipAsciiIdent(Data(at), DataEnd()));
        if (at >= text_.size() || At(at) < 0x80) {
            return at;
        }
        // After one whole character the loop returns to the fast ASCII search, so a name may mix
        // scripts freely.
        const std::size_t n = IdentCharLength(at, false);
        if (n == 0) {
            return at;
        }
        at += n;
    }
}

void TTextLexer::SkipBlanks() {
    pos_ = Offset(scan::SkipBlanks(Data(pos_), DataEnd()));
}

// Symbols are tried before numbers, and a '-' starts a number only with a digit right after it;
// otherwise it is a Char token. A byte of 128 or more that begins no valid UTF-8 character also
// ends up as Char, leaving the parser to reject it.
void TTextLexer::Next() {
    SkipBlanks();
    start_ = pos_;
    if (pos_ >= text_.size()) {
        kind_ = TTokenKind::Eof;
        end_ = pos_;
        return;
    }
    const unsigned char c = At(pos_);
    if (IsAsciiLetter(c)) {
        pos_ = SkipIdent(pos_ + 1);
        kind_ = TTokenKind::Symbol;
    } else if (const std::size_t n = c >= 0x80 ? IdentCharLength(pos_, true) : 0) {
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
    // Going back over the blanks keeps Consumed at the end of the string when no '+' follows.
    pos_ = after;
    return false;
}

void TTextLexer::NextStringPiece() {
    // The flag covers this one token. If it is not a string, the buffers stay as they were and
    // Kind tells the caller.
    continueString_ = true;
    Next();
    continueString_ = false;
}

bool TTextLexer::DotFollows() const {
    return pos_ < text_.size() && At(pos_) == '.';
}

void TTextLexer::ExtendDottedSymbol() {
    while (DotFollows()) {
        // A part cannot begin with a digit, so "a.1" fails at the 1.
        if (IdentCharLength(pos_ + 1, true) == 0) {
            FailAt(pos_ + 1, "Symbol expected after '.' in an identifier");
        }
        pos_ = SkipIdent(pos_ + 1);
    }
    // start_ has not moved, so Text now spans the whole dotted name.
    end_ = pos_;
}

// Runs of hexadecimal digits between blanks; each run is pairs, the last one cut short is an error.
std::string_view TTextLexer::ReadBinary() {
    binary_.clear();
    for (;;) {
        SkipBlanks();
        if (pos_ >= text_.size()) {
            FailAt(pos_, "'}' expected but end of input found");
        }
        const std::size_t run = pos_;
        pos_ = Offset(scan::SkipHexDigits(Data(pos_), DataEnd()));
        if (pos_ == run) {
            if (At(pos_) != '}') {
                FailAt(pos_, "Hexadecimal digit or '}' expected");
            }
            ++pos_;
            break;
        }
        // Blanks may separate pairs but not split one: "4F 5A" gives two bytes, while "4 F" fails
        // on its first run.
        const std::size_t pairs = (pos_ - run) / 2;
        const std::size_t old = binary_.size();
        binary_.resize(old + pairs);
        const char* in = Data(run);
        char* out = binary_.data() + old;
        for (std::size_t i = 0; i < pairs; ++i, in += 2) {
            // The run holds hexadecimal digits only, so the table's -1 cannot appear here: "4F"
            // gives 4 * 16 + 15 = 79.
            out[i] = static_cast<char>(scan::kHexValue[static_cast<unsigned char>(in[0])] * 16 +
                                       scan::kHexValue[static_cast<unsigned char>(in[1])]);
        }
        if ((pos_ - run) % 2 != 0) {
            FailAt(pos_ - 1, "Unterminated byte value (two hexadecimal digits per byte expected)");
        }
    }
    end_ = pos_;
    return binary_;
}

// ---- numbers ----

void TTextLexer::FailNumber(std::size_t start, const char* what) const {
    // Quotes the text from start to pos_, so callers first move pos_ past whatever the message
    // should show.
    FailAt(start, std::string(what) + " '" + std::string(text_.substr(start, pos_ - start)) + "'");
}

// Without this, "12abc" would split into a number and a symbol. The rest of the word is taken in
// first so that the message shows all of it.
void TTextLexer::RejectIdentAfterNumber(std::size_t start) {
    if (IdentCharLength(pos_, false) != 0) {
        pos_ = SkipIdent(pos_);
        FailNumber(start, "Invalid number");
    }
}

std::size_t TTextLexer::SkipDigits(std::size_t at) const {
    return Offset(scan::SkipDigits(Data(at), DataEnd()));
}

// The digit runs are found first and read whole: the integer part, the fraction and the exponent.
void TTextLexer::LexNumber() {
    const std::size_t start = pos_;
    const std::size_t size = text_.size();
    const bool negative = At(pos_) == '-';
    if (negative) {
        ++pos_;
    }
    const std::size_t integerStart = pos_;
    pos_ = SkipDigits(pos_);
    const std::size_t integerEnd = pos_;
    // Without a point the fraction stays an empty range here, and joining the digits below needs
    // no special case.
    std::size_t fractionStart = pos_;
    std::int64_t exponent10 = 0;
    bool isFloat = false;
    if (pos_ < size && At(pos_) == '.') {
        isFloat = true;
        fractionStart = ++pos_;
        pos_ = SkipDigits(pos_);
        // Dropping the point makes the digits one integer, and the exponent makes up for it:
        // 12.34e5 becomes 1234 with exponent -2 + 5 = 3.
        exponent10 = -static_cast<std::int64_t>(pos_ - fractionStart);
    }
    const std::size_t fractionEnd = pos_;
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
        const std::size_t exponentStart = pos_;
        pos_ = SkipDigits(pos_);
        // Written exponents beyond 10^9 are as good as 10^9: far out of any range either way.
        constexpr std::uint64_t kExponentCap = 1000000000;
        std::uint64_t written = 0;
        // from_chars reports overflow for an exponent too long for 64 bits; that takes the cap as
        // well, so the sum below cannot overflow.
        if (std::from_chars(Data(exponentStart), Data(pos_), written).ec != std::errc{} ||
            written > kExponentCap) {
            written = kExponentCap;
        }
        exponent10 +=
            negativeExponent ? -static_cast<std::int64_t>(written) : static_cast<std::int64_t>(written);
    }
    if (pos_ - start > kMaxNumberLength) {
        FailNumber(start, "Number too long");
    }
    if (pos_ < size) {
        switch (At(pos_)) {
            case 's':
            case 'S':
            case 'c':
            case 'C':
            case 'd':
            case 'D':
                // The suffix changes only the kind: "5s" is a float with the value 5. Any letter
                // after it is rejected next, so "5sx" is an error.
                isFloat = true;
                ++pos_;
                break;
            default:
                break;
        }
    }
    RejectIdentAfterNumber(start);
    if (isFloat) {
        digits_.assign(Data(integerStart), integerEnd - integerStart);
        digits_.append(Data(fractionStart), fractionEnd - fractionStart);
        if (DecimalToExtended(negative, digits_, exponent10, float_) != TDecimalResult::Ok) {
            FailNumber(start, "Float value out of the extended range");
        }
        kind_ = TTokenKind::Float;
        return;
    }
    // Decimal literals run up to 2^64 - 1; from 2^63 on they keep their 64-bit pattern.
    std::uint64_t magnitude = 0;
    // The sign is not part of the parsed digits, so a negative literal has its own limit:
    // magnitude 2^63 passes as the lowest 64-bit integer, one more fails.
    if (std::from_chars(Data(integerStart), Data(integerEnd), magnitude).ec != std::errc{} ||
        (negative && magnitude > (std::uint64_t{1} << 63))) {
        FailNumber(start, "Integer out of range");
    }
    // Negating as unsigned avoids signed overflow at 2^63; for 5 it gives 2^64 - 5, which converts
    // to -5.
    integer_ = static_cast<std::int64_t>(negative ? ~magnitude + 1 : magnitude);
    kind_ = TTokenKind::Integer;
}

void TTextLexer::LexHex() {
    const std::size_t start = pos_++;
    const std::size_t digitsStart = pos_;
    pos_ = Offset(scan::SkipHexDigits(Data(pos_), DataEnd()));
    if (pos_ == digitsStart) {
        FailNumber(start, "Invalid integer number");
    }
    // Up to 16 digits after leading zeros: what fits in 64 bits.
    std::uint64_t value = 0;
    if (std::from_chars(Data(digitsStart), Data(pos_), value, 16).ec != std::errc{}) {
        FailNumber(start, "Integer out of range");
    }
    RejectIdentAfterNumber(start);
    // The bits are kept as they are, so $FFFFFFFFFFFFFFFF reads as -1.
    integer_ = static_cast<std::int64_t>(value);
    kind_ = TTokenKind::Integer;
}

// ---- strings ----

void TTextLexer::AppendCode(std::uint32_t code) {
    // Once a value is wide, even ASCII codes go to the wide buffer, which keeps the characters in
    // order.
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
        // narrow_ keeps its old bytes from here on, so readers must check IsWide before choosing a
        // buffer. For 'ab'#233 the wide text is 61, 62, E9 in hexadecimal.
        wide_ = true;
    }
    // LexString limits codes to 65535, so one always fits a single UTF-16 unit; a character beyond
    // that takes two codes, one per surrogate.
    wideText_.push_back(static_cast<char16_t>(code));
}

// Quoted bytes of 128 or more do not make a value wide by themselves; in a value already wide,
// each byte becomes one unit.
void TTextLexer::AppendLiteral(std::string_view bytes) {
    if (!wide_) {
        narrow_.append(bytes);
        return;
    }
    const std::size_t old = wideText_.size();
    wideText_.resize(old + bytes.size());
    char16_t* out = wideText_.data() + old;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = static_cast<unsigned char>(bytes[i]);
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
                pos_ = Offset(scan::FindStringStop(Data(pos_), DataEnd()));
                AppendLiteral(text_.substr(run, pos_ - run));
                // A line break stops the search just as the end of the text does, so a quoted
                // piece cannot span lines. The error points at the token's start.
                if (pos_ >= size || At(pos_) != '\'') {
                    FailAt(start, "Unterminated string");
                }
                ++pos_;
                // A doubled quote stands for one and the piece goes on: 'it''s' appends "it", a
                // quote, then "s".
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
            const std::size_t digitsStart = pos_;
            pos_ = SkipDigits(pos_);
            std::uint32_t code = 0;
            // Both a value too large for 32 bits and one just over the limit, such as #65536, end
            // here.
            if (std::from_chars(Data(digitsStart), Data(pos_), code).ec != std::errc{} ||
                code > kMaxCharCode) {
                FailAt(codeStart, "Character code above 65535");
            }
            AppendCode(code);
        } else {
            // Any other byte, a blank or '+' included, ends the token; joining across a '+' is
            // left to SkipPlus and NextStringPiece.
            break;
        }
    }
    kind_ = TTokenKind::String;
}

}  // namespace rtl::objstream
