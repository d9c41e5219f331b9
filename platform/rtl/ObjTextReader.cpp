/*
 * Parses the text form of one object tree in a single forward pass and reports it as calls on a
 * TObjectEvents handler. Next cuts one token at a time and the Parse methods descend recursively,
 * each entered on the first token of its construct and, except for the root object, leaving the
 * token after it as the current one. After Next, p_ stands directly behind the token, and strings,
 * binary data and dotted names rely on that to read on from the raw bytes. Events go out while
 * parsing, so an EParserError can leave the handler with an unfinished tree.
 */
#include "platform/rtl/Errors.h"
#include "platform/rtl/ObjectStreamEvents.h"

#include <cstring>
#include <limits>

namespace rtl::objstream {

namespace {

constexpr std::size_t kMaxNumberLength = 255;
// The largest value that fits one char16_t.
constexpr std::uint32_t kMaxCharCode = 65535;

enum class Tok { Eof, Symbol, String, Integer, Float, Char };

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// Answers -1 for a byte that is no hexadecimal digit, which callers use as the end test.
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

// Length of the well-formed UTF-8 sequence of a non-ASCII character at p, or 0.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out forms that UTF-8 forbids: after E0 and F0 overlong
        // encodings, after ED the surrogates, after F4 what lies above U+10FFFF. The leads C0 and
        // C1 are refused above, being overlong as well.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is compared first, so that a sequence cut off at the end is not read past it.
    if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Only the first argument is folded to lower case, so the keyword must be passed in lower case.
// ASCII letters alone are folded, independent of the locale.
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

// Holds the state of one parse: the position, the current token and the buffers of the value being
// read. Names and identifiers are handed on as views into the input, which must outlive the parse.
class TextReader {
  public:
    TextReader(std::string_view text, TObjectEvents& events)
        : begin_(reinterpret_cast<const unsigned char*>(text.data())),
          p_(begin_),
          end_(begin_ + text.size()),
          events_(events) {
        // A NUL byte ends text input.
        if (const void* nul = std::memchr(begin_, 0, text.size())) {
            end_ = static_cast<const unsigned char*>(nul);
        }
    }

    // For one call per reader. The answer is the number of bytes consumed from the start of the
    // text, with a byte order mark and the blanks after the root object included.
    std::size_t Run() {
        if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) {
            p_ += 3;
        }
        Next();
        ParseObject(0);
        // Whatever follows the root object's end (an end-of-file byte, a second end, a note) is not
        // read, not even as a token: stored templates carry such tails and convert all the same.
        SkipBlanks();
        return static_cast<std::size_t>(p_ - begin_);
    }

  private:
    // ---- errors ----

    [[noreturn]] void FailAt(const unsigned char* at, const std::string& message) const {
        int line = 1;
        const unsigned char* lineStart = begin_;
        for (const unsigned char* q = begin_; q < at; ++q) {
            if (*q == '\n' || (*q == '\r' && (q + 1 >= at || q[1] != '\n'))) {
                ++line;
                lineStart = q + 1;
            }
        }
        throw EParserError(message + " at line " + std::to_string(line) + ", column " +
                           std::to_string(at - lineStart + 1));
    }

    [[nodiscard]] std::string Describe() const {
        switch (tok_) {
            case Tok::Eof:
                return "end of input";
            case Tok::Symbol:
                return "symbol '" + std::string(TokenText()) + "'";
            case Tok::String:
                return "string";
            case Tok::Integer:
                return "integer " + std::string(TokenText());
            case Tok::Float:
                return "float " + std::string(TokenText());
            case Tok::Char:
                break;
        }
        const unsigned char c = *tokStart_;
        if (c >= ' ' && c < 127) {
            return std::string("'") + static_cast<char>(c) + "'";
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        return std::string("byte $") + kHex[c >> 4] + kHex[c & 15];
    }

    [[noreturn]] void Fail(const std::string& expected) const {
        FailAt(tokStart_, expected + " expected but " + Describe() + " found");
    }

    // ---- tokens ----

    [[nodiscard]] std::string_view TokenText() const {
        // A view into the input and not into a buffer, so it stays good after Next has moved on.
        return {reinterpret_cast<const char*>(tokStart_), static_cast<std::size_t>(tokEnd_ - tokStart_)};
    }
    [[nodiscard]] bool IsChar(char c) const {
        return tok_ == Tok::Char && *tokStart_ == static_cast<unsigned char>(c);
    }
    [[nodiscard]] bool IsKeyword(std::string_view keyword) const {
        return tok_ == Tok::Symbol && SameText(TokenText(), keyword);
    }
    [[nodiscard]] bool IsObjectKeyword() const {
        return IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline");
    }

    // Length of the identifier character at p: an ASCII letter, digit or '_' (digits only when
    // not first), or a whole UTF-8 character, for names written in other scripts.
    [[nodiscard]] std::size_t IdentCharLength(const unsigned char* p, bool first) const {
        if (p >= end_) {
            return 0;
        }
        if (IsAsciiLetter(*p) || (!first && IsDigit(*p))) {
            return 1;
        }
        return *p >= 0x80 ? Utf8Length(p, end_) : 0;
    }

    const unsigned char* SkipIdent(const unsigned char* p) const {
        while (const std::size_t n = IdentCharLength(p, false)) {
            p += n;
        }
        return p;
    }

    void SkipBlanks() {
        while (p_ < end_ && IsBlank(*p_)) {
            ++p_;
        }
    }

    void Next() {
        SkipBlanks();
        tokStart_ = p_;
        if (p_ >= end_) {
            tok_ = Tok::Eof;
            tokEnd_ = p_;
            return;
        }
        const unsigned char c = *p_;
        // A minus sign belongs to a number only with a digit right behind it; otherwise it is a
        // Char token. A dot is not part of a symbol, so "Font.Name" comes out as three tokens.
        if (const std::size_t n = IdentCharLength(p_, true)) {
            p_ = SkipIdent(p_ + n);
            tok_ = Tok::Symbol;
        } else if (IsDigit(c) || (c == '-' && p_ + 1 < end_ && IsDigit(p_[1]))) {
            LexNumber();
        } else if (c == '$') {
            LexHex();
        } else if (c == '\'' || c == '#') {
            LexString();
        } else {
            ++p_;
            tok_ = Tok::Char;
        }
        tokEnd_ = p_;
    }

    // Quotes the input from start up to p_, so callers first move p_ over what the message should
    // show.
    [[noreturn]] void FailNumber(const unsigned char* start, const char* what) const {
        FailAt(start,
               std::string(what) + " '" +
                   std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start)) +
                   "'");
    }

    // Keeps "12abc" from being read as the number 12 followed by a symbol; the whole run is
    // skipped first so that the message names it.
    void RejectIdentAfterNumber(const unsigned char* start) {
        if (IdentCharLength(p_, false) != 0) {
            p_ = SkipIdent(p_);
            FailNumber(start, "Invalid number");
        }
    }

    void LexNumber() {
        const unsigned char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) {
            ++p_;
        }
        // Digits from both sides of the point are gathered without it and exponent10 makes up for
        // the shift: -1.25e3 gives the digits 125 and the exponent -2 + 3 = 1, that is 125 * 10.
        digits_.clear();
        while (p_ < end_ && IsDigit(*p_)) {
            digits_.push_back(static_cast<char>(*p_++));
        }
        std::int64_t exponent10 = 0;
        bool isFloat = false;
        if (p_ < end_ && *p_ == '.') {
            isFloat = true;
            ++p_;
            while (p_ < end_ && IsDigit(*p_)) {
                digits_.push_back(static_cast<char>(*p_++));
                --exponent10;
            }
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            isFloat = true;
            ++p_;
            bool negativeExponent = false;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
                negativeExponent = *p_++ == '-';
            }
            if (p_ >= end_ || !IsDigit(*p_)) {
                FailNumber(start, "Invalid floating point number");
            }
            std::int64_t written = 0;
            while (p_ < end_ && IsDigit(*p_)) {
                // The cap keeps a long run of exponent digits from overflowing, as the length is
                // checked only after the scan.
                written = std::min<std::int64_t>(written * 10 + (*p_++ - '0'), 1000000000);
            }
            exponent10 += negativeExponent ? -written : written;
        }
        if (static_cast<std::size_t>(p_ - start) > kMaxNumberLength) {
            FailNumber(start, "Number too long");
        }
        // One suffix letter turns even a whole number into a float and is not passed on. strchr
        // would also match a NUL, but the input ends before the first one.
        if (p_ < end_ && std::strchr("sScCdD", *p_) != nullptr) {
            isFloat = true;
            ++p_;
        }
        RejectIdentAfterNumber(start);
        if (isFloat) {
            if (DecimalToExtended(negative, digits_, exponent10, float_) != TDecimalResult::Ok) {
                FailNumber(start, "Float value out of the extended range");
            }
            tok_ = Tok::Float;
            return;
        }
        // Decimal literals run up to 2^64 - 1; from 2^63 on they keep their 64-bit pattern.
        std::uint64_t magnitude = 0;
        for (const char d : digits_) {
            const auto digit = static_cast<std::uint64_t>(d - '0');
            // Tested before multiplying, so the product cannot wrap: after 1844674407370955161 a
            // digit 5 still fits and a 6 is refused.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                FailNumber(start, "Integer out of range");
            }
            magnitude = magnitude * 10 + digit;
        }
        if (negative && magnitude > (std::uint64_t{1} << 63)) {
            FailNumber(start, "Integer out of range");
        }
        // Negating in unsigned arithmetic also covers -2^63, whose magnitude has no positive
        // signed counterpart. 18446744073709551615 arrives as -1.
        integer_ = static_cast<std::int64_t>(negative ? ~magnitude + 1 : magnitude);
        tok_ = Tok::Integer;
    }

    void LexHex() {
        const unsigned char* start = p_++;
        std::uint64_t value = 0;
        int significant = 0;
        const unsigned char* digitsStart = p_;
        while (p_ < end_ && HexValue(*p_) >= 0) {
            const int digit = HexValue(*p_++);
            // Leading zeros do not count towards the 16 digits that fill 64 bits, so a padded
            // $00000000000000000001 is still 1. Bits shifted out by a longer number do no harm,
            // since it is refused below.
            if (significant > 0 || digit != 0) {
                ++significant;
            }
            value = (value << 4) | static_cast<std::uint64_t>(digit);
        }
        if (p_ == digitsStart) {
            FailNumber(start, "Invalid integer number");
        }
        if (significant > 16) {
            FailNumber(start, "Integer out of range");
        }
        RejectIdentAfterNumber(start);
        integer_ = static_cast<std::int64_t>(value);
        tok_ = Tok::Integer;
    }

    // ---- strings ----

    void AppendCode(std::uint32_t code) {
        if (!wide_ && code < 128) {
            narrow_.push_back(static_cast<char>(code));
            return;
        }
        if (!wide_) {
            // A code of 128 or more makes the whole value wide; the bytes so far widen one to one.
            wideText_.assign(narrow_.begin(), narrow_.end());
            // Plain char may be signed, and then the assign would turn byte E9 into FFE9; going
            // through unsigned char gives 00E9.
            for (std::size_t i = 0; i < narrow_.size(); ++i) {
                wideText_[i] = static_cast<unsigned char>(narrow_[i]);
            }
            wide_ = true;
        }
        wideText_.push_back(static_cast<char16_t>(code));
    }

    // Quoted bytes are not decoded: they stay as they are in a narrow value and become one
    // char16_t each in a wide one.
    void AppendLiteral(const unsigned char* from, const unsigned char* to) {
        if (!wide_) {
            narrow_.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
            return;
        }
        for (; from < to; ++from) {
            wideText_.push_back(*from);
        }
    }

    // Quoted pieces and #codes without blanks between them; appends to what an earlier token of
    // the same value (joined with '+') left in the buffers.
    void LexString() {
        if (!continueString_) {
            narrow_.clear();
            wideText_.clear();
            wide_ = false;
        }
        const unsigned char* start = p_;
        while (p_ < end_) {
            if (*p_ == '\'') {
                ++p_;
                for (;;) {
                    const unsigned char* run = p_;
                    while (p_ < end_ && *p_ != '\'' && *p_ != '\r' && *p_ != '\n') {
                        ++p_;
                    }
                    AppendLiteral(run, p_);
                    if (p_ >= end_ || *p_ != '\'') {
                        // Quoted text cannot run over a line end. The error points at the start of
                        // the token, where the missing quote is easier to find.
                        FailAt(start, "Unterminated string");
                    }
                    ++p_;
                    // A doubled quote stands for one quote and the piece goes on: 'it''s' yields
                    // it's.
                    if (p_ < end_ && *p_ == '\'') {
                        AppendCode('\'');
                        ++p_;
                        continue;
                    }
                    break;
                }
            } else if (*p_ == '#') {
                const unsigned char* codeStart = p_++;
                if (p_ >= end_ || !IsDigit(*p_)) {
                    FailAt(codeStart, "Character code (digits after #) expected");
                }
                std::uint32_t code = 0;
                while (p_ < end_ && IsDigit(*p_)) {
                    code = code * 10 + static_cast<std::uint32_t>(*p_++ - '0');
                    // Checked after each digit, so the 32-bit code cannot overflow however many
                    // digits follow.
                    if (code > kMaxCharCode) {
                        FailAt(codeStart, "Character code above 65535");
                    }
                }
                AppendCode(code);
            } else {
                break;
            }
        }
        tok_ = Tok::String;
    }

    // ---- grammar ----

    void Expect(bool ok, const char* what) const {
        if (!ok) {
            Fail(what);
        }
    }

    // Bounds the recursion, so that deeply nested input ends in an error and not in an exhausted
    // stack. Objects, lists and collections share the one depth count.
    void Deeper(int depth) const {
        if (depth >= kMaxNesting) {
            FailAt(tokStart_, "Nesting deeper than " + std::to_string(kMaxNesting) + " levels");
        }
    }

    void ParseObject(int depth) {
        Deeper(depth);
        Expect(IsObjectKeyword(), "object, inherited or inline");
        TObjectHeader header;
        if (IsKeyword("inherited")) {
            header.flags = kFlagInherited;
        } else if (IsKeyword("inline")) {
            header.flags = kFlagInline;
        }
        Next();
        Expect(tok_ == Tok::Symbol, "object name or class name");
        // Whether this is the object's name or its class shows only at the next token: "object A:
        // B" has both, while "object B" gives just the class.
        const std::string_view first = TokenText();
        Next();
        if (IsChar(':')) {
            Next();
            Expect(tok_ == Tok::Symbol, "class name");
            header.name = first;
            header.className = TokenText();
            Next();
            if (IsChar('[')) {
                Next();
                Expect(tok_ == Tok::Integer, "child position (integer)");
                // Integer tokens carry 64 bits, so the range must be checked before the cast to
                // 32.
                if (integer_ < std::numeric_limits<std::int32_t>::min() ||
                    integer_ > std::numeric_limits<std::int32_t>::max()) {
                    FailAt(tokStart_, "Child position out of the 32-bit range");
                }
                header.position = static_cast<std::int32_t>(integer_);
                // Added to the flags and not assigned, so an inherited or inline object keeps its
                // mark.
                header.flags |= kFlagChildPos;
                Next();
                Expect(IsChar(']'), "']'");
                Next();
            }
        } else {
            header.className = first;
        }
        // A longer class name's length byte would read back as an object prefix.
        if (header.className.size() >= 0xF0) {
            FailAt(reinterpret_cast<const unsigned char*>(header.className.data()),
                   "Class name longer than 239 bytes");
        }
        events_.BeginObject(header);
        // Properties come before child objects; once a child has been read, a further property
        // name is an error. The keywords end this loop, so no property name here can begin with
        // object, inherited, inline or end.
        while (tok_ == Tok::Symbol && !IsObjectKeyword() && !IsKeyword("end")) {
            ParseProperty(depth);
        }
        bool hasChildren = false;
        while (IsObjectKeyword()) {
            ParseObject(depth + 1);
            hasChildren = true;
        }
        Expect(IsKeyword("end"), hasChildren ? "object or end" : "property name, object or end");
        events_.EndObject();
        // The root stops right behind its "end", since fetching a further token could fail on
        // whatever tail follows.
        if (depth > 0) {
            Next();
        }
    }

    void ParseProperty(int depth) {
        const unsigned char* nameStart = tokStart_;
        const unsigned char* nameEnd = tokEnd_;
        bool contiguous = true;
        name_.assign(TokenText());
        Next();
        while (IsChar('.')) {
            // While the parts touch, the name can be passed as a slice of the input. With blanks
            // between them, as in "Font . Name", the copy joined in name_ is passed instead; the
            // next property overwrites it, so a handler that keeps the name must copy it.
            contiguous = contiguous && tokStart_ == nameEnd;
            Next();
            Expect(tok_ == Tok::Symbol, "name part after '.'");
            contiguous = contiguous && tokStart_ == nameEnd + 1;
            name_.push_back('.');
            name_.append(TokenText());
            nameEnd = tokEnd_;
            Next();
        }
        events_.Property(contiguous ? std::string_view(reinterpret_cast<const char*>(nameStart),
                                                       static_cast<std::size_t>(nameEnd - nameStart))
                                    : std::string_view(name_));
        Expect(IsChar('='), "'='");
        Next();
        ParseValue(depth, false);
    }

    void ParseValue(int depth, bool inList) {
        switch (tok_) {
            case Tok::Integer:
                events_.IntegerValue(integer_);
                Next();
                return;
            case Tok::Float:
                events_.FloatValue(float_, TFloatKind::Extended);
                Next();
                return;
            case Tok::String:
                ParseString();
                return;
            case Tok::Symbol:
                ParseIdentValue(inList);
                return;
            case Tok::Eof:
            case Tok::Char:
                break;
        }
        if (IsChar('[')) {
            ParseSet();
        } else if (IsChar('(')) {
            ParseList(depth);
        } else if (IsChar('{')) {
            ParseBinary();
        } else if (IsChar('<')) {
            ParseCollection(depth);
        } else {
            Fail("property value");
        }
    }

    void ParseString() {
        for (;;) {
            // Looks for '+' in the raw bytes, because Next would already read a following string
            // and clear the buffers. In a list, 'a' 'b' are two values and 'a' + 'b' is one.
            const unsigned char* after = p_;
            SkipBlanks();
            if (p_ >= end_ || *p_ != '+') {
                p_ = after;
                break;
            }
            ++p_;
            // Set only around this one token, so that LexString appends to the value here and
            // starts afresh everywhere else. 'ab' + #233 thus becomes one wide string of three
            // characters.
            continueString_ = true;
            Next();
            continueString_ = false;
            Expect(tok_ == Tok::String, "string after '+'");
        }
        // The value must be reported before Next, which may read another string into the same
        // buffers.
        if (wide_) {
            events_.WideStringValue(wideText_);
        } else {
            events_.StringValue(narrow_);
        }
        Next();
    }

    void ParseIdentValue(bool inList) {
        // p_ stands right behind the symbol, so this sees only a dot that touches it.
        const bool dotFollows = p_ < end_ && *p_ == '.';
        const bool special = IsKeyword("true") || IsKeyword("false") || IsKeyword("nil") || IsKeyword("null");
        if (special && dotFollows) {
            FailAt(p_, "Value " + std::string(TokenText()) + " cannot be followed by '.'");
        }
        if (IsKeyword("true") || IsKeyword("false")) {
            events_.BooleanValue(IsKeyword("true"));
        } else if (IsKeyword("nil")) {
            events_.NilValue();
        } else if (IsKeyword("null")) {
            // Null is stored as the 00 tag, which inside a list would end it.
            if (inList) {
                FailAt(tokStart_, "Null cannot be an element of a list");
            }
            events_.NullValue();
        } else {
            // A dotted identifier (a.b.c) is one value; its parts follow without blanks.
            while (p_ < end_ && *p_ == '.') {
                if (IdentCharLength(p_ + 1, true) == 0) {
                    FailAt(p_ + 1, "Symbol expected after '.' in an identifier");
                }
                p_ = SkipIdent(p_ + 1);
            }
            // Stretches the current token over the whole dotted name, so that TokenText returns it
            // as one piece.
            tokEnd_ = p_;
            events_.IdentValue(TokenText());
        }
        Next();
    }

    void ParseSet() {
        // The names are collected and reported in one call. "[]" gives an empty set, and a comma
        // must be followed by another name.
        set_.clear();
        Next();
        if (!IsChar(']')) {
            for (;;) {
                Expect(tok_ == Tok::Symbol, "set element (symbol)");
                set_.push_back(TokenText());
                Next();
                if (IsChar(']')) {
                    break;
                }
                Expect(IsChar(','), "',' or ']'");
                Next();
            }
        }
        events_.SetValue(set_);
        Next();
    }

    void ParseList(int depth) {
        Deeper(depth + 1);
        events_.BeginList();
        Next();
        while (!IsChar(')')) {
            // Names the missing bracket at the end of input, where ParseValue would ask for a
            // value. Elements have no separator between them.
            if (tok_ == Tok::Eof) {
                Fail("')'");
            }
            ParseValue(depth + 1, true);
        }
        events_.EndList();
        Next();
    }

    // Reads the raw bytes, since the tokeniser would reject hex data such as 0A1F as a malformed
    // number. Blanks and line breaks may stand between bytes but not between the two digits of
    // one.
    void ParseBinary() {
        binary_.clear();
        for (;;) {
            SkipBlanks();
            if (p_ >= end_) {
                FailAt(p_, "'}' expected but end of input found");
            }
            const int high = HexValue(*p_);
            if (high < 0) {
                if (*p_ != '}') {
                    FailAt(p_, "Hexadecimal digit or '}' expected");
                }
                ++p_;
                break;
            }
            const int low = p_ + 1 < end_ ? HexValue(p_[1]) : -1;
            if (low < 0) {
                FailAt(p_, "Unterminated byte value (two hexadecimal digits per byte expected)");
            }
            binary_.push_back(static_cast<char>(high * 16 + low));
            p_ += 2;
        }
        events_.BinaryValue(binary_);
        Next();
    }

    void ParseCollection(int depth) {
        Deeper(depth + 1);
        events_.BeginCollection();
        Next();
        while (IsKeyword("item")) {
            Next();
            // Stays empty when the item has no bracketed number, so the handler can tell that
            // apart from an index of 0.
            std::optional<std::int64_t> index;
            if (IsChar('[')) {
                Next();
                Expect(tok_ == Tok::Integer, "item index (integer)");
                index = integer_;
                Next();
                Expect(IsChar(']'), "']'");
                Next();
            }
            events_.BeginItem(index);
            // Items hold properties and no child objects, so only "end" stops this loop.
            while (tok_ == Tok::Symbol && !IsKeyword("end")) {
                ParseProperty(depth + 1);
            }
            Expect(IsKeyword("end"), "end of collection item");
            events_.EndItem();
            Next();
        }
        Expect(IsChar('>'), "item or '>'");
        events_.EndCollection();
        Next();
    }

    // Never moves, as error positions and the consumed length are measured from it.
    const unsigned char* const begin_;
    const unsigned char* p_;
    const unsigned char* end_;
    TObjectEvents& events_;

    Tok tok_ = Tok::Eof;
    const unsigned char* tokStart_ = nullptr;
    const unsigned char* tokEnd_ = nullptr;
    // integer_ and float_ are set only by tokens of their own kind and keep an older value
    // otherwise, so tok_ has to be checked before they are used.
    std::int64_t integer_ = 0;
    TExtended float_;
    std::string digits_;

    bool continueString_ = false;
    bool wide_ = false;
    // The current string value is in narrow_ until wide_ is set and in wideText_ from then on.
    std::string narrow_;
    std::u16string wideText_;

    std::string name_;
    std::string binary_;
    std::vector<std::string_view> set_;
};

}  // namespace

// The reader and its buffers are gone when this returns, so a handler must not hold on to views of
// them.
std::size_t ReadObjectText(std::string_view text, TObjectEvents& events) {
    return TextReader(text, events).Run();
}

}  // namespace rtl::objstream
