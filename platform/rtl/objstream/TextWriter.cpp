#include "platform/rtl/objstream/TextWriter.h"

#include "platform/rtl/objstream/Tags.h"

#include <charconv>

namespace rtl::objstream {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
// Strings longer than this go on lines of their own, in pieces of this many characters.
constexpr std::size_t kStringPiece = 64;
constexpr std::size_t kBinaryBytesPerLine = 32;

void AppendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// 8-bit strings keep every byte from the blank up inside the quotes (bytes of 128 and above
// included, so they read back as the same 8-bit string); UTF-16 strings quote ASCII only.
bool Quotable(unsigned char c) {
    return c >= ' ' && c != '\'';
}
bool Quotable(char16_t c) {
    return c >= u' ' && c != u'\'' && c <= 127;
}

}  // namespace

void TTextWriter::Indent(int level) {
    out_.Raw().append(static_cast<std::size_t>(level) * 2, ' ');
}

void TTextWriter::NewLine(int level) {
    out_.Raw().append(kLineBreak);
    Indent(level);
}

void TTextWriter::BeforeValue() {
    if (!frames_.empty() && frames_.back() == Frame::List) {
        NewLine(level_);
    }
}

void TTextWriter::AfterValue() {
    if (frames_.empty() || frames_.back() == Frame::Object || frames_.back() == Frame::Item) {
        out_.Raw().append(kLineBreak);
    }
    out_.FlushIfFull();
}

void TTextWriter::Word(std::string_view text) {
    BeforeValue();
    out_.Raw().append(text);
    AfterValue();
}

void TTextWriter::BeginObject(const TObjectHeader& header) {
    std::string& out = out_.Raw();
    Indent(level_);
    if ((header.flags & kFlagInherited) != 0) {
        out.append("inherited ");
    } else if ((header.flags & kFlagInline) != 0) {
        out.append("inline ");
    } else {
        out.append("object ");
    }
    if (!header.name.empty()) {
        out.append(header.name);
        out.append(": ");
    }
    out.append(header.className);
    if ((header.flags & kFlagChildPos) != 0) {
        out.append(" [");
        AppendInteger(out, header.position);
        out.push_back(']');
    }
    out.append(kLineBreak);
    frames_.push_back(Frame::Object);
    ++level_;
}

void TTextWriter::EndObject() {
    frames_.pop_back();
    --level_;
    Indent(level_);
    out_.Raw().append("end");
    out_.Raw().append(kLineBreak);
    out_.FlushIfFull();
}

void TTextWriter::Property(std::string_view name) {
    std::string& out = out_.Raw();
    Indent(level_);
    out.append(name);
    out.append(" = ");
}

void TTextWriter::IntegerValue(std::int64_t value) {
    BeforeValue();
    AppendInteger(out_.Raw(), value);
    AfterValue();
}

void TTextWriter::FloatValue(const TExtended& value, TFloatKind kind) {
    BeforeValue();
    AppendShortestText(value, out_.Raw());
    if (kind == TFloatKind::Single) {
        out_.Raw().push_back('s');
    } else if (kind == TFloatKind::Date) {
        out_.Raw().push_back('d');
    }
    AfterValue();
}

void TTextWriter::CurrencyValue(std::int64_t scaledBy10000) {
    BeforeValue();
    std::string& out = out_.Raw();
    const bool negative = scaledBy10000 < 0;
    const std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(scaledBy10000) + 1 : static_cast<std::uint64_t>(scaledBy10000);
    if (negative) {
        out.push_back('-');
    }
    AppendInteger(out, static_cast<std::int64_t>(magnitude / 10000));
    std::uint64_t fraction = magnitude % 10000;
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
        out.push_back('.');
        out.append(digits, count);
    }
    out.push_back('c');
    AfterValue();
}

template <typename Units>
void TTextWriter::QuotedString(const Units& units) {
    std::string& out = out_.Raw();
    const std::size_t length = units.size();
    if (length == 0) {
        out.append("''");
        return;
    }
    const int pieceLevel = level_ + 1;
    if (length > kStringPiece) {
        NewLine(pieceLevel);
    }
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < length) {
        if (Quotable(units[i])) {
            const std::size_t runStart = i;
            do {
                ++i;
            } while (i < length && Quotable(units[i]) && i - pieceStart < kStringPiece);
            out.push_back('\'');
            if constexpr (sizeof(units[0]) == 1) {
                out.append(reinterpret_cast<const char*>(units.data()) + runStart, i - runStart);
            } else {
                for (std::size_t j = runStart; j < i; ++j) {
                    out.push_back(static_cast<char>(units[j]));
                }
            }
            out.push_back('\'');
        } else {
            out.push_back('#');
            AppendInteger(out, static_cast<std::int64_t>(units[i]));
            ++i;
        }
        if (i - pieceStart >= kStringPiece && i < length) {
            out.append(" +");
            NewLine(pieceLevel);
            pieceStart = i;
            out_.FlushIfFull();
        }
    }
}

void TTextWriter::StringValue(std::string_view bytes) {
    BeforeValue();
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

void TTextWriter::BinaryValue(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    BeforeValue();
    std::string& out = out_.Raw();
    out.push_back('{');
    // Less than a line of data stays on the property's line.
    const bool multiLine = bytes.size() >= kBinaryBytesPerLine;
    for (std::size_t at = 0; at < bytes.size(); at += kBinaryBytesPerLine) {
        if (multiLine) {
            NewLine(level_ + 1);
        }
        const std::size_t end = std::min(bytes.size(), at + kBinaryBytesPerLine);
        for (std::size_t i = at; i < end; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
        out_.FlushIfFull();
    }
    out.push_back('}');
    AfterValue();
}

void TTextWriter::SetValue(std::span<const std::string_view> elements) {
    BeforeValue();
    std::string& out = out_.Raw();
    out.push_back('[');
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            out.append(", ");
        }
        out.append(elements[i]);
    }
    out.push_back(']');
    AfterValue();
}

void TTextWriter::BeginList() {
    BeforeValue();
    out_.Raw().push_back('(');
    frames_.push_back(Frame::List);
    ++level_;
}

void TTextWriter::EndList() {
    frames_.pop_back();
    --level_;
    out_.Raw().push_back(')');
    AfterValue();
}

void TTextWriter::BeginCollection() {
    BeforeValue();
    out_.Raw().push_back('<');
    frames_.push_back(Frame::Collection);
    ++level_;
}

void TTextWriter::BeginItem(std::optional<std::int64_t> index) {
    std::string& out = out_.Raw();
    NewLine(level_);
    out.append("item");
    if (index) {
        out.append(" [");
        AppendInteger(out, *index);
        out.push_back(']');
    }
    out.append(kLineBreak);
    frames_.push_back(Frame::Item);
    ++level_;
}

void TTextWriter::EndItem() {
    frames_.pop_back();
    --level_;
    Indent(level_);
    out_.Raw().append("end");
}

void TTextWriter::EndCollection() {
    frames_.pop_back();
    --level_;
    out_.Raw().push_back('>');
    AfterValue();
}

}  // namespace rtl::objstream
