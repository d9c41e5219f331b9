/*
 * Writes each event as text at once, into room reserved in the output buffer: a method reserves
 * the most it can need, writes through a pointer and commits where the pointer ends. Two pieces of
 * state link the calls. The stack of open frames decides whether a value takes a line break before
 * it, after it or not at all, and level_ gives the indent. Each Begin call pushes a frame and
 * raises the level, and its End call must undo both. Property leaves its line open, and the value
 * that follows finishes it.
 */
#include "platform/rtl/objstream/TextWriter.h"

#include "platform/rtl/objstream/Scan.h"
#include "platform/rtl/objstream/Tags.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace rtl::objstream {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
// Strings longer than this go on lines of their own, in pieces of this many characters.
constexpr std::size_t kStringPiece = 64;
// The most one character of a string takes: "#65535", or a quoted run of one ("'a'").
constexpr std::size_t kMostPerCharacter = 6;
constexpr std::size_t kBinaryBytesPerLine = 32;
// "-9223372036854775808"
constexpr std::size_t kMostIntegerBytes = 20;

// Two digits for each byte value, built at compile time: byte 79 (4F) has '4' at index 158 and 'F'
// at 159.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (std::size_t b = 0; b < 256; ++b) {
        pairs[2 * b] = kHex[b >> 4];
        pairs[2 * b + 1] = kHex[b & 15];
    }
    return pairs;
}();

std::size_t IndentBytes(int level) {
    return static_cast<std::size_t>(level) * 2;
}

char* Put(char* p, std::string_view text) {
    return PutBytes(p, text);
}
char* PutIndent(char* p, int level) {
    std::memset(p, ' ', IndentBytes(level));
    return p + IndentBytes(level);
}
template <typename Integer>
char* PutInteger(char* p, Integer value) {
    // The result is not checked for an error, because 20 characters hold the longest 64-bit
    // number, signed or unsigned.
    return std::to_chars(p, p + kMostIntegerBytes, value).ptr;
}

// 8-bit strings keep every byte from the blank up inside the quotes (bytes of 128 and above
// included, so they read back as the same 8-bit string); UTF-16 strings quote ASCII only.
bool Quotable(unsigned char c) {
    // What is refused here is written as # and its code. The apostrophe is refused too, so quotes
    // are never doubled: it's becomes 'it'#39's'.
    return c >= ' ' && c != '\'';
}
bool Quotable(char16_t c) {
    return c >= u' ' && c != u'\'' && c <= 127;
}

}  // namespace

// Room for a value of up to `bytes` bytes with the line break and indent before it (in a list) and
// the line break after it; writes what goes before.
char* TTextWriter::BeginValue(std::size_t bytes) {
    // Counts two line breaks, one for the list element's start and one for EndValue, which writes
    // its own without reserving. Callers that commit in between must reserve that room again.
    char* p = out_.Reserve(2 * kLineBreak.size() + IndentBytes(level_) + bytes);
    if (!frames_.empty() && frames_.back() == Frame::List) {
        p = Put(p, kLineBreak);
        p = PutIndent(p, level_);
    }
    return p;
}

// Ends a value begun with BeginValue: its line ends unless it is an element of a list or collection.
void TTextWriter::EndValue(char* p) {
    // In a list the break comes before the next element instead, so the closing parenthesis can
    // follow the last one directly.
    if (frames_.empty() || frames_.back() == Frame::Object || frames_.back() == Frame::Item) {
        p = Put(p, kLineBreak);
    }
    out_.Commit(p);
}

void TTextWriter::BeforeValue() {
    // Commits only what goes before the value. Strings need this because QuotedString reserves its
    // own room piece by piece; AfterValue then reserves for the line break.
    out_.Commit(BeginValue(0));
}

void TTextWriter::AfterValue() {
    EndValue(out_.Reserve(kLineBreak.size()));
}

void TTextWriter::Word(std::string_view text) {
    EndValue(Put(BeginValue(text.size()), text));
}

void TTextWriter::BeginObject(const TObjectHeader& header) {
    // The 10 is for "inherited ", the longest opening word, the 2 for ": " and the 3 for " [" and
    // "]".
    char* p = out_.Reserve(IndentBytes(level_) + 10 + header.name.size() + 2 + header.className.size() + 3 +
                           kMostIntegerBytes + kLineBreak.size());
    p = PutIndent(p, level_);
    // Inherited wins if both flags are set.
    if ((header.flags & kFlagInherited) != 0) {
        p = Put(p, "inherited ");
    } else if ((header.flags & kFlagInline) != 0) {
        p = Put(p, "inline ");
    } else {
        p = Put(p, "object ");
    }
    if (!header.name.empty()) {
        p = Put(p, header.name);
        p = Put(p, ": ");
    }
    p = Put(p, header.className);
    if ((header.flags & kFlagChildPos) != 0) {
        p = Put(p, " [");
        p = PutInteger(p, header.position);
        *p++ = ']';
    }
    out_.Commit(Put(p, kLineBreak));
    frames_.push_back(Frame::Object);
    ++level_;
}

void TTextWriter::EndObject() {
    // The level drops before the indent is written, so end lines up with the line that opened the
    // object.
    frames_.pop_back();
    --level_;
    char* p = out_.Reserve(IndentBytes(level_) + 3 + kLineBreak.size());
    p = PutIndent(p, level_);
    p = Put(p, "end");
    out_.Commit(Put(p, kLineBreak));
}

void TTextWriter::Property(std::string_view name) {
    char* p = out_.Reserve(IndentBytes(level_) + name.size() + 3);
    p = PutIndent(p, level_);
    p = Put(p, name);
    out_.Commit(Put(p, " = "));
}

void TTextWriter::IntegerValue(std::int64_t value) {
    EndValue(PutInteger(BeginValue(kMostIntegerBytes), value));
}

void TTextWriter::FloatValue(const TExtended& value, TFloatKind kind) {
    // A member string, so its storage is reused from one number to the next. The extra byte
    // reserved below is for the kind's letter; an Extended value gets none.
    floatText_.clear();
    AppendShortestText(value, floatText_);
    char* p = Put(BeginValue(floatText_.size() + 1), floatText_);
    if (kind == TFloatKind::Single) {
        *p++ = 's';
    } else if (kind == TFloatKind::Date) {
        *p++ = 'd';
    }
    EndValue(p);
}

void TTextWriter::CurrencyValue(std::int64_t scaledBy10000) {
    // Room for the sign, the whole part, and six more: the point, four decimals and the closing c.
    char* p = BeginValue(1 + kMostIntegerBytes + 6);
    const bool negative = scaledBy10000 < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart and
    // negating it as signed would overflow.
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(scaledBy10000) + 1 : static_cast<std::uint64_t>(scaledBy10000);
    if (negative) {
        *p++ = '-';
    }
    p = PutInteger(p, magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    // Filling four digits from the right keeps leading zeros, and trailing ones are then dropped:
    // -12500 gives "-1.25c", 10005 gives "1.0005c" and 20000 just "2c". The trimming loop must
    // stop, since a fraction other than 0 has a digit other than 0.
    if (fraction != 0) {
        char digits[4];
        for (int i = 3; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        std::size_t count = 4;
        while (digits[count - 1] == '0') {
            --count;
        }
        *p++ = '.';
        p = Put(p, std::string_view(digits, count));
    }
    *p++ = 'c';
    EndValue(p);
}

// Room is taken a piece at a time: a piece of 64 characters, the " +" and the line break after it.
template <typename Units>
void TTextWriter::QuotedString(const Units& units) {
    const std::size_t length = units.size();
    if (length == 0) {
        out_.Append("''");
        return;
    }
    const int pieceLevel = level_ + 1;
    const std::size_t pieceRoom =
        kStringPiece * kMostPerCharacter + 2 * (2 + kLineBreak.size() + IndentBytes(pieceLevel));
    char* p = out_.Reserve(pieceRoom);
    // A string of 64 characters stays on the property's line. One of 65 starts on a new line, with
    // 64 characters, " +", and the last one on the line below.
    if (length > kStringPiece) {
        p = Put(p, kLineBreak);
        p = PutIndent(p, pieceLevel);
    }
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < length) {
        if (Quotable(units[i])) {
            // A quoted run ends at the first character that is not quoted or with its piece.
            const std::size_t runEnd = std::min(length, pieceStart + kStringPiece);
            *p++ = '\'';
            // The character at i has already passed Quotable, so the scan starts one further on,
            // and the whole run is copied in one go.
            if constexpr (sizeof(units[0]) == 1) {
                const auto* bytes = reinterpret_cast<const char*>(units.data());
                const std::size_t runStart = i;
                i = static_cast<std::size_t>(scan::FindUnquoted(bytes + i + 1, bytes + runEnd) - bytes);
                std::memcpy(p, bytes + runStart, i - runStart);
                p += i - runStart;
            } else {
                // The cast loses nothing, as Quotable lets UTF-16 units through only up to 127.
                do {
                    *p++ = static_cast<char>(units[i++]);
                } while (i < runEnd && Quotable(units[i]));
            }
            *p++ = '\'';
        } else {
            *p++ = '#';
            // Converted to unsigned so that a number is printed: the unit 20AC becomes #8364. A
            // surrogate pair gives two such codes.
            p = PutInteger(p, static_cast<unsigned>(units[i]));
            ++i;
        }
        // The i < length test keeps " +" from being written after the last piece. Committing here
        // lets each reservation cover a single piece, so the room asked for does not grow with the
        // string.
        if (i - pieceStart >= kStringPiece && i < length) {
            p = Put(p, " +");
            p = Put(p, kLineBreak);
            p = PutIndent(p, pieceLevel);
            pieceStart = i;
            out_.Commit(p);
            p = out_.Reserve(pieceRoom);
        }
    }
    out_.Commit(p);
}

void TTextWriter::StringValue(std::string_view bytes) {
    BeforeValue();
    // Seen as unsigned so that bytes of 128 and above compare as greater than the blank and stay
    // inside the quotes.
    QuotedString(std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                       bytes.size()));
    AfterValue();
}

void TTextWriter::WideStringValue(std::u16string_view units) {
    BeforeValue();
    QuotedString(units);
    AfterValue();
}

void TTextWriter::IdentValue(std::string_view ident) {
    Word(ident);
}
void TTextWriter::BooleanValue(bool value) {
    Word(value ? "True" : "False");
}
void TTextWriter::NilValue() {
    Word("nil");
}
void TTextWriter::NullValue() {
    Word("Null");
}

// A line at a time: its break and indent, then two hexadecimal digits per byte.
void TTextWriter::BinaryValue(std::string_view bytes) {
    char* p = BeginValue(1);
    *p++ = '{';
    out_.Commit(p);
    // Less than a line of data stays on the property's line.
    const bool multiLine = bytes.size() >= kBinaryBytesPerLine;
    const int lineLevel = level_ + 1;
    // With 31 bytes the digits stay between the braces on one line; with 32 they move to a line of
    // their own. No bytes at all gives "{}".
    for (std::size_t at = 0; at < bytes.size(); at += kBinaryBytesPerLine) {
        p = out_.Reserve(kLineBreak.size() + IndentBytes(lineLevel) + 2 * kBinaryBytesPerLine);
        if (multiLine) {
            p = Put(p, kLineBreak);
            p = PutIndent(p, lineLevel);
        }
        const std::size_t end = std::min(bytes.size(), at + kBinaryBytesPerLine);
        for (std::size_t i = at; i < end; ++i, p += 2) {
            std::memcpy(p, &kHexPairs[2 * static_cast<unsigned char>(bytes[i])], 2);
        }
        out_.Commit(p);
    }
    p = out_.Reserve(1 + kLineBreak.size());
    *p++ = '}';
    EndValue(p);
}

void TTextWriter::SetValue(std::span<const std::string_view> elements) {
    char* p = BeginValue(1);
    *p++ = '[';
    // Committed first, because Append works on the same buffer and p must not be used across it.
    out_.Commit(p);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            out_.Append(", ");
        }
        out_.Append(elements[i]);
    }
    p = out_.Reserve(1 + kLineBreak.size());
    *p++ = ']';
    EndValue(p);
}

void TTextWriter::BeginList() {
    // The opening parenthesis is placed by the rules of the enclosing frame, so List is pushed
    // only after it. EndList pops first for the same reason.
    char* p = BeginValue(1);
    *p++ = '(';
    out_.Commit(p);
    frames_.push_back(Frame::List);
    ++level_;
}

void TTextWriter::EndList() {
    frames_.pop_back();
    --level_;
    char* p = out_.Reserve(1 + kLineBreak.size());
    *p++ = ')';
    EndValue(p);
}

void TTextWriter::BeginCollection() {
    char* p = BeginValue(1);
    *p++ = '<';
    out_.Commit(p);
    frames_.push_back(Frame::Collection);
    ++level_;
}

void TTextWriter::BeginItem(std::optional<std::int64_t> index) {
    // The line break comes first because the opening '<' and an item's end both leave their line
    // open. The 6 is for "item" and " [", the last 1 for "]".
    char* p = out_.Reserve(2 * kLineBreak.size() + IndentBytes(level_) + 6 + kMostIntegerBytes + 1);
    p = Put(p, kLineBreak);
    p = PutIndent(p, level_);
    p = Put(p, "item");
    if (index) {
        p = Put(p, " [");
        p = PutInteger(p, *index);
        *p++ = ']';
    }
    out_.Commit(Put(p, kLineBreak));
    frames_.push_back(Frame::Item);
    ++level_;
}

void TTextWriter::EndItem() {
    frames_.pop_back();
    --level_;
    char* p = out_.Reserve(IndentBytes(level_) + 3);
    p = PutIndent(p, level_);
    // No line break here: either the next item begins with one or '>' follows directly, giving
    // "end>".
    out_.Commit(Put(p, "end"));
}

void TTextWriter::EndCollection() {
    frames_.pop_back();
    --level_;
    char* p = out_.Reserve(1 + kLineBreak.size());
    *p++ = '>';
    EndValue(p);
}

}  // namespace rtl::objstream
