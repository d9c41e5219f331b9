// Data file: whatever bytes the file holds and whatever a caller asks of it, every operation either
// works or raises the platform's error, and what the operations promise holds.
//
// Input: a key (one byte choosing the default key, the empty key, one character or a short key, then
// the key's characters), the length of the program (16 bits, little-endian), the program, and after
// it the file's initial content. The program is a sequence of operations, each an opcode byte, the
// section and value names it addresses and the value it takes. A name byte below 0x80 picks a name
// from a fixed table (the exchange record's names, the wildcard, names at and past the field width,
// letter-case and non-ASCII variants), 0x80 to 0xBF a name the initial file holds, and from 0xC0 on
// the name's characters follow inline (up to 63 of them).
//
// Checked whatever the input: a lookup that finds a record returns a header of that record; a read
// fills no more than the caller's buffer and leaves a stream untouched when the value is missing; a
// write that goes through reads back unchanged, stands last in the file and leaves one record of its
// names (unless the file held that pair twice already); a write or delete that raises has not changed
// the file; a value deleted is gone. Anything else the library raises than rtl::Exception crashes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/DataFormat.h"
#include "datafile/DefaultKey.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Coding.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/Extended.h"
#include "platform/vcl/Graphics.h"

namespace {

using vuzazuz::IDataHeader;
using vuzazuz::TDataFile;

void Expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "data file invariant broken: %s\n", what);
        std::abort();
    }
}

// The input bytes, taken from the front; past the end every byte reads as zero.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(reinterpret_cast<const char*>(data)), size_(size) {}

    std::uint8_t Byte() { return at_ < size_ ? static_cast<std::uint8_t>(data_[at_++]) : 0; }
    std::string Bytes(std::size_t n) {
        n = std::min(n, size_ - at_);
        std::string out(data_ + at_, n);
        at_ += n;
        return out;
    }
    // Exactly n bytes, zero-filled past the end of the input.
    std::string Fixed(std::size_t n) {
        std::string out = Bytes(n);
        out.resize(n, '\0');
        return out;
    }
    [[nodiscard]] bool AtEnd() const { return at_ == size_; }
    std::string_view Rest() {
        const std::string_view rest(data_ + at_, size_ - at_);
        at_ = size_;
        return rest;
    }

  private:
    const char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::array<std::string_view, 22> kNames = {
    "SmallReportData",
    "BigReportData",
    "smallREPORTdata",
    "Deleted",
    "FolderId",
    "ItemId",
    "Modified",
    "Name",
    "Size",
    "Template",
    "ItemType",
    "$test",
    "$TEST",
    "",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",   // fills the field: no zero byte stored
    "abcdefghijklmnopqrstuvwxyz0123456789",   // the same, other letter case
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+",  // one past the field
    "Gr\xc3\xb6\xc3\x9f"
    "e",
    "GR\xc3\x96\xc3\x9f"
    "E",
    "\xff\xfe\x80",
    "a",
    "A",
};

constexpr int kMaxOperations = 64;

enum class Op : std::uint8_t {
    FindIdent,
    SectionExists,
    ValueExists,
    GetSectionCount,
    GetSectionNames,
    GetValueNames,
    ReadData,
    ReadStream,
    ReadString,
    ReadInteger,
    ReadDouble,
    ReadExtended,
    ReadDateTime,
    ReadBoolean,
    ReadStrings,
    ReadFont,
    WriteData,
    WriteStream,
    WriteString,
    WriteInteger,
    WriteDouble,
    WriteExtended,
    WriteDateTime,
    WriteBoolean,
    WriteStrings,
    WriteASCIIStrings,
    WriteFont,
    Delete,
    DeleteSection,
    Count
};

std::string Key(Input& in) {
    switch (in.Byte() % 4) {
        case 0:
            return std::string(vuzazuz::kDefaultKey);
        case 1:
            return {};
        case 2:
            return in.Fixed(1);
        default:
            return in.Fixed(2 + in.Byte() % 40);
    }
}

struct Font {
    std::uint8_t charset;
    vcl::TColor color;
    vcl::TFontPitch pitch;
    std::uint16_t size;
    std::uint8_t style;
    std::string name;
};

class Harness {
  public:
    Harness(std::string key, std::string_view content) {
        auto stream = std::make_unique<rtl::TMemoryStream>();
        stream->WriteString(content);
        stream->SetPosition(0);
        memory_ = stream.get();
        file_ = std::make_unique<TDataFile>("fuzz.dat", std::move(stream));
        file_->Password = std::move(key);
        CollectNames();
    }

    void Run(Input& in) {
        const Op op = static_cast<Op>(in.Byte() % static_cast<std::uint8_t>(Op::Count));
        const std::string section = Name(in);
        const std::string ident = Name(in);
        Trace(op, section, ident);
        if (op >= Op::WriteData) {
            Write(op, section, ident, in);
            return;
        }
        try {
            Read(op, section, ident, in);
        } catch (const rtl::Exception&) {
            // A file that does not read: a lookup or read has nothing to undo.
        }
    }

  private:
    // With VUZAZUZ_FUZZ_TRACE set, each operation is listed on stderr: to read what a crashing input
    // does, run the target on it alone.
    void Trace(Op op, std::string_view section, std::string_view ident) const {
        static const bool on = std::getenv("VUZAZUZ_FUZZ_TRACE") != nullptr;
        if (!on) {
            return;
        }
        const auto quoted = [](std::string_view name) {
            std::string out;
            for (const char c : name) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
                out += c >= 0x20 && c < 0x7f && c != '\\' ? std::string(1, c) : std::string(hex);
            }
            return out;
        };
        std::fprintf(stderr, "op %d section \"%s\" ident \"%s\" on %zu bytes\n", static_cast<int>(op),
                     quoted(section).c_str(), quoted(ident).c_str(), memory_->View().size());
    }

    // The names the initial file holds, so that operations meet its records.
    void CollectNames() {
        try {
            rtl::TStringList sections;
            file_->GetSectionNames(sections);
            for (const std::string& s : sections) {
                known_.push_back(s);
                rtl::TStringList idents;
                file_->GetValueNames(s, idents);
                known_.insert(known_.end(), idents.begin(), idents.end());
            }
        } catch (const rtl::Exception&) {
        }
    }

    std::string Name(Input& in) {
        const std::uint8_t b = in.Byte();
        if (b < 0x80 || (b < 0xC0 && known_.empty())) {
            return std::string(kNames[b % kNames.size()]);
        }
        if (b < 0xC0) {
            return known_[b % known_.size()];
        }
        return in.Bytes(b & 0x3F);
    }

    static Font FontValue(Input& in) {
        Font f;
        f.charset = in.Byte();
        f.color = static_cast<vcl::TColor>(rtl::DecodeFixed32(in.Fixed(4).data()));
        f.pitch = static_cast<vcl::TFontPitch>(in.Byte() % 3);
        f.size = rtl::DecodeFixed16(in.Fixed(2).data());
        f.style = in.Byte();
        f.name = in.Bytes(in.Byte() % 48);
        return f;
    }

    static rtl::TStringList LinesValue(Input& in) {
        rtl::TStringList lines;
        for (int n = in.Byte() % 8; n > 0; --n) {
            lines.Add(in.Bytes(in.Byte() % 64));
        }
        return lines;
    }

    // How many records carry these names (with the wildcard ident, how many the section holds).
    int Occurrences(std::string_view section, std::string_view ident) {
        rtl::TStringList idents;
        file_->GetValueNames(section, idents);
        if (ident == vuzazuz::dataformat::kAnyIdent) {
            return idents.Count();
        }
        return static_cast<int>(std::count_if(
            idents.begin(), idents.end(), [&](const std::string& i) { return rtl::AnsiSameText(i, ident); }));
    }

    // Where the records end, walking the headers as the file's scan does; -1 when a header does not
    // read. Only a file that ends there keeps a write where the scans find it.
    std::int64_t RecordsEnd() {
        namespace df = vuzazuz::dataformat;
        const std::string_view bytes = memory_->View();
        const auto size = static_cast<std::int64_t>(bytes.size());
        constexpr auto kHeader = static_cast<std::int64_t>(df::kHeaderSize);
        std::int64_t at = 0;
        while (size - at >= kHeader) {
            std::array<char, df::kHeaderSize> raw{};
            std::memcpy(raw.data(), bytes.data() + at, raw.size());
            file_->DecryptBuf(raw.data(), kHeader);
            const auto signature =
                static_cast<std::int32_t>(rtl::DecodeFixed32(raw.data() + df::kSignatureOffset));
            const auto dataSize =
                static_cast<std::int32_t>(rtl::DecodeFixed32(raw.data() + df::kDataSizeOffset));
            if (signature != df::kSignature || dataSize < 0 || dataSize > size - at - kHeader) {
                return -1;
            }
            at += kHeader + dataSize;
        }
        return at;
    }

    std::string Payload(std::string_view section, std::string_view ident) {
        IDataHeader h;
        Expect(file_->FindIdent(section, ident, h), "a value just written is not found");
        std::string payload(static_cast<std::size_t>(h.DataSize), '\0');
        const int got = file_->ReadData(section, ident, payload.data(), h.DataSize);
        Expect(got == h.DataSize, "ReadData does not deliver the whole payload of a value just written");
        return payload;
    }

    void Read(Op op, const std::string& section, const std::string& ident, Input& in) {
        switch (op) {
            case Op::FindIdent: {
                IDataHeader h;
                if (file_->FindIdent(section, ident, h)) {
                    Expect(h.Signature == 274, "a record found with another signature");
                    Expect(rtl::AnsiSameText(h.Section, section), "a record found in another section");
                    Expect(ident == "$test" || rtl::AnsiSameText(h.Ident, ident),
                           "a record found under another value name");
                    Expect(h.DataSize >= 0 && file_->FileStream->Position() + h.DataSize <= memory_->Size(),
                           "a record found whose payload is not in the file");
                }
                return;
            }
            case Op::SectionExists:
                (void)file_->SectionExists(section);
                return;
            case Op::ValueExists:
                (void)file_->ValueExists(section, ident);
                return;
            case Op::GetSectionCount: {
                const int count = file_->GetSectionCount();
                rtl::TStringList sections;
                file_->GetSectionNames(sections);
                Expect(count >= sections.Count() && (count == 0) == (sections.Count() == 0),
                       "the record count and the section names disagree");
                return;
            }
            case Op::GetSectionNames: {
                rtl::TStringList sections;
                file_->GetSectionNames(sections);
                for (int i = 0; i < sections.Count(); ++i) {
                    Expect(sections[i].size() <= 36 && sections[i].find('\0') == std::string::npos,
                           "a section name that no field can hold");
                    Expect(sections.IndexOf(sections[i]) == i, "a section name listed twice");
                }
                return;
            }
            case Op::GetValueNames: {
                rtl::TStringList idents;
                file_->GetValueNames(section, idents);
                for (const std::string& i : idents) {
                    Expect(i.size() <= 36 && i.find('\0') == std::string::npos,
                           "a value name that no field can hold");
                }
                return;
            }
            case Op::ReadData: {
                // Exactly the size given, so that a read past it is caught.
                const std::size_t size = in.Byte();
                const auto buffer = std::make_unique<char[]>(size);
                const int got =
                    file_->ReadData(section, ident, buffer.get(), static_cast<std::int64_t>(size));
                Expect(got >= -1 && got <= static_cast<int>(size),
                       "ReadData answers more than the buffer holds");
                Expect((got == -1) == !file_->ValueExists(section, ident),
                       "ReadData answers -1 other than for a missing value");
                return;
            }
            case Op::ReadStream: {
                rtl::TStringStream stream("untouched");
                stream.SetPosition(3);
                const int size = file_->ReadStream(section, ident, stream);
                if (size < 0) {
                    Expect(size == -1 && stream.DataString() == "untouched" && stream.Position() == 3,
                           "ReadStream of a missing value changed the stream");
                    return;
                }
                Expect(stream.Size() == size && stream.Position() == 0, "ReadStream leaves another stream");
                return;
            }
            case Op::ReadString: {
                const std::string value = file_->ReadString(section, ident, "\x01missing");
                Expect(value.find('\0') == std::string::npos, "ReadString delivers a zero byte");
                return;
            }
            case Op::ReadInteger:
                (void)file_->ReadInteger(section, ident, 0);
                return;
            case Op::ReadDouble:
                (void)file_->ReadDouble(section, ident, 0);
                return;
            case Op::ReadExtended:
                (void)file_->ReadExtended(section, ident, 0);
                return;
            case Op::ReadDateTime:
                (void)file_->ReadDateTime(section, ident, 0);
                return;
            case Op::ReadBoolean:
                (void)file_->ReadBoolean(section, ident, false);
                return;
            case Op::ReadStrings: {
                rtl::TStringList lines;
                lines.Add("stale");
                file_->ReadStrings(section, ident, lines);
                for (const std::string& line : lines) {
                    Expect(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                           "ReadStrings delivers a line with a line break or a zero byte");
                }
                return;
            }
            case Op::ReadFont: {
                vcl::TFont font;
                int changes = 0;
                font.OnChange = [&](vcl::TFont&) { ++changes; };
                file_->ReadFont(section, ident, font);
                Expect(changes <= 1, "ReadFont notifies more than once");
                Expect(static_cast<bool>(font.OnChange), "ReadFont loses the font's change notification");
                return;
            }
            default:
                std::abort();
        }
    }

    // Whether a write or delete of these names promises what its check looks for: on a file that
    // reads as a whole and holds the pair at most once (letter case alone makes no other pair). A
    // write on a damaged file replaces the first record of its names only. Two more cases are left
    // out, since the data file does not keep its promises there: a write onto a file that ends in
    // a fragment shorter than a header appends after the fragment, where no scan finds it; a name
    // with a zero character is stored cut at it, under another name.
    bool Promised(Op op, std::string_view section, std::string_view ident) {
        if (section.find('\0') != std::string_view::npos || ident.find('\0') != std::string_view::npos) {
            return false;
        }
        try {
            return RecordsEnd() == memory_->Size() &&
                   (op == Op::DeleteSection || Occurrences(section, ident) <= 1);
        } catch (const rtl::Exception&) {
            return false;
        }
    }

    // Runs a write or delete; true when it went through and its promises are to be checked.
    template <typename Change>
    bool Applied(Op op, bool promised, Change change) {
        const std::string old(memory_->View());
        try {
            change();
        } catch (const rtl::Exception&) {
            // Every failure of a write or a delete comes before the file changes; DeleteSection
            // may have removed the records of the section that lie before the fault.
            Expect(op == Op::DeleteSection || memory_->View() == old,
                   "a write or delete that raised has changed the file");
            return false;
        }
        return promised;
    }

    // Checks what a change promises; the file read before it, so it must read after it too.
    template <typename Check>
    static void Verify(Check check) {
        try {
            check();
        } catch (const rtl::Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            Expect(false, "a file that read before a write or delete went through no longer reads");
        }
    }

    // What every write that went through promises: one record of its names, the last of the file.
    void CheckWritten(std::string_view section, std::string_view ident) {
        Expect(Occurrences(section, ident) == 1, "a write leaves other than one record of its names");
        rtl::TStringList idents;
        file_->GetValueNames(section, idents);
        Expect(idents.Count() > 0 && idents[idents.Count() - 1] == ident,
               "the value last written is not the last of its section, in the letter case written");
    }

    void Write(Op op, const std::string& section, const std::string& ident, Input& in) {
        const bool promised = Promised(op, section, ident);
        TDataFile& f = *file_;
        switch (op) {
            case Op::WriteData: {
                const std::string bytes = in.Bytes(rtl::DecodeFixed16(in.Fixed(2).data()));
                const auto count = static_cast<std::int64_t>(bytes.size());
                int written = 0;
                if (Applied(op, promised,
                            [&] { written = f.WriteData(section, ident, bytes.data(), count); })) {
                    Verify([&] {
                        Expect(written == count, "WriteData answers another count");
                        CheckWritten(section, ident);
                        Expect(Payload(section, ident) == bytes, "WriteData does not read back");
                    });
                }
                return;
            }
            case Op::WriteStream: {
                rtl::TStringStream stream(in.Bytes(in.Byte()));
                stream.SetPosition(stream.Size() / 2);
                int written = 0;
                if (Applied(op, promised, [&] { written = f.WriteStream(section, ident, stream); })) {
                    Verify([&] {
                        Expect(written == stream.Size() && stream.Position() == stream.Size(),
                               "WriteStream answers another count or leaves the stream elsewhere");
                        CheckWritten(section, ident);
                        rtl::TStringStream back;
                        Expect(f.ReadStream(section, ident, back) == written &&
                                   back.DataString() == stream.DataString(),
                               "WriteStream does not read back");
                    });
                }
                return;
            }
            case Op::WriteString: {
                const std::string value = in.Bytes(in.Byte());
                if (Applied(op, promised, [&] { f.WriteString(section, ident, value); })) {
                    Verify([&] {
                        CheckWritten(section, ident);
                        Expect(
                            f.ReadString(section, ident, "\x01missing") == value.substr(0, value.find('\0')),
                            "WriteString does not read back");
                    });
                }
                return;
            }
            case Op::WriteInteger: {
                const auto value = static_cast<std::int32_t>(rtl::DecodeFixed32(in.Fixed(4).data()));
                if (Applied(op, promised, [&] { f.WriteInteger(section, ident, value); })) {
                    Verify([&] {
                        CheckWritten(section, ident);
                        Expect(f.ReadInteger(section, ident, ~value) == value,
                               "WriteInteger does not read back");
                    });
                }
                return;
            }
            case Op::WriteDouble:
            case Op::WriteDateTime: {
                const std::uint64_t bits = rtl::DecodeFixed64(in.Fixed(8).data());
                const bool dateTime = op == Op::WriteDateTime;
                const auto write = [&] {
                    if (dateTime) {
                        f.WriteDateTime(section, ident, rtl::BitsToDouble(bits));
                    } else {
                        f.WriteDouble(section, ident, rtl::BitsToDouble(bits));
                    }
                };
                if (Applied(op, promised, write)) {
                    Verify([&] {
                        CheckWritten(section, ident);
                        const double back =
                            dateTime ? f.ReadDateTime(section, ident, 0) : f.ReadDouble(section, ident, 0);
                        Expect(rtl::DoubleBits(back) == bits,
                               "WriteDouble or WriteDateTime does not read back");
                    });
                }
                return;
            }
            case Op::WriteExtended: {
                const std::string raw = in.Fixed(rtl::objstream::kExtendedBytes);
                const long double value =
                    rtl::objstream::ExtendedToLongDouble(rtl::objstream::LoadExtended(raw.data()));
                if (Applied(op, promised, [&] { f.WriteExtended(section, ident, value); })) {
                    Verify([&] {
                        CheckWritten(section, ident);
                        Expect(Payload(section, ident) == raw,
                               "WriteExtended does not store the value's ten bytes");
                    });
                }
                return;
            }
            case Op::WriteBoolean: {
                const bool value = (in.Byte() & 1) != 0;
                if (Applied(op, promised, [&] { f.WriteBoolean(section, ident, value); })) {
                    Verify([&] {
                        CheckWritten(section, ident);
                        Expect(f.ReadBoolean(section, ident, !value) == value,
                               "WriteBoolean does not read back");
                    });
                }
                return;
            }
            case Op::WriteStrings:
            case Op::WriteASCIIStrings: {
                const rtl::TStringList lines = LinesValue(in);
                const bool ascii = op == Op::WriteASCIIStrings;
                const auto write = [&] {
                    if (ascii) {
                        f.WriteASCIIStrings(section, ident, lines);
                    } else {
                        f.WriteStrings(section, ident, lines);
                    }
                };
                if (Applied(op, promised, write)) {
                    Verify([&] {
                        CheckWritten(section, ident);
                        rtl::TStringList back;
                        f.ReadStrings(section, ident, back);
                        Expect(back.Lines() == rtl::SplitLines(lines.Text()),
                               "WriteStrings does not read back");
                    });
                }
                return;
            }
            case Op::WriteFont: {
                const Font value = FontValue(in);
                vcl::TFont font;
                font.SetCharset(value.charset);
                font.SetColor(value.color);
                font.SetPitch(value.pitch);
                font.SetSize(value.size);
                font.SetStyle(value.style);
                font.SetName(value.name);
                if (Applied(op, promised, [&] { f.WriteFont(section, ident, font); })) {
                    Verify([&] {
                        CheckWritten(section, ident);
                        vcl::TFont back;
                        f.ReadFont(section, ident, back);
                        Expect(back.Charset() == value.charset && back.Color() == value.color &&
                                   back.Pitch() == value.pitch && back.Size() == value.size &&
                                   back.Style() == (value.style & 0x0F) &&
                                   back.Name() == value.name.substr(0, value.name.find('\0')),
                               "WriteFont does not read back");
                    });
                }
                return;
            }
            case Op::Delete:
                if (Applied(op, promised, [&] { f.Delete(section, ident); })) {
                    Verify([&] { Expect(!f.ValueExists(section, ident), "a deleted value is still there"); });
                }
                return;
            case Op::DeleteSection:
                // Every record of the section goes, however often the pair stood in it.
                if (Applied(op, promised, [&] { f.DeleteSection(section); })) {
                    Verify([&] { Expect(!f.SectionExists(section), "a deleted section is still there"); });
                }
                return;
            default:
                std::abort();
        }
    }

    rtl::TMemoryStream* memory_ = nullptr;  // owned by file_
    std::unique_ptr<TDataFile> file_;
    std::vector<std::string> known_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    std::string key = Key(in);
    const std::string program = in.Bytes(rtl::DecodeFixed16(in.Fixed(2).data()));
    Harness harness(std::move(key), in.Rest());
    Input ops(reinterpret_cast<const std::uint8_t*>(program.data()), program.size());
    for (int n = 0; n < kMaxOperations && !ops.AtEnd(); ++n) {
        harness.Run(ops);
    }
    return 0;
}
