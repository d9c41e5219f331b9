/*
 * Keeps named values in one file as back-to-back records, each a scrambled header (signature,
 * section, ident, payload size) followed by a scrambled payload. There is no index: a look-up
 * walks the headers from the start and leaves FileStream at the payload it found, where the read
 * or removal that follows takes over. The typed readers and writers convert values to bytes and
 * rest on ReadData, ReadPayload and WritePayload. Operations share the stream's position, so they
 * must not interleave, and the password must be the one the records were written with.
 */
#include "datafile/DataFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "datafile/DefaultKey.h"
#include "platform/rtl/Coding.h"
#include "platform/rtl/Errors.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/Extended.h"
#include "platform/vcl/Graphics.h"

namespace vuzazuz {

namespace df = dataformat;

namespace {

[[noreturn]] void InvalidFormat() {
    throw rtl::EInvalidOperation("Invalid file format.");
}

// A name that fills the field has no zero byte after it, so the search stays within kNameSize
// bytes and finding none means the whole field is the name.
std::string NameFromField(const char* field) {
    const void* zero = std::memchr(field, 0, df::kNameSize);
    const std::size_t n = zero == nullptr ? df::kNameSize : static_cast<const char*>(zero) - field;
    return std::string(field, n);
}

// A cut name could never be found again, so the writes refuse what a field cannot hold.
void CheckName(std::string_view kind, std::string_view name) {
    if (name.size() > df::kNameSize) {
        throw rtl::EArgumentError("The " + std::string(kind) + " name \"" + std::string(name) + "\" has " +
                                  std::to_string(name.size()) + " characters; a data file keeps at most " +
                                  std::to_string(df::kNameSize));
    }
}

// Scan takes kAnyIdent as a match for any value of a section, so a value stored under that name
// could not be looked up by itself.
void CheckIdentForWrite(std::string_view ident) {
    CheckName("value", ident);
    if (ident == df::kAnyIdent) {
        throw rtl::EArgumentError("The value name \"$test\" is reserved for lookups");
    }
}

std::string LinesPayload(const rtl::TStrings& strings) {
    return strings.Text();
}

// Copies a name into its field: its characters, a zero byte unless it fills the field, zeros after.
void PutName(char* field, std::string_view name) {
    std::memset(field, 0, df::kNameSize);
    std::memcpy(field, name.data(), std::min(name.size(), df::kNameSize));
}

}  // namespace

TDataFile::TDataFile(std::string fileName, TDataFileAccess access)
    : FileName(std::move(fileName)), access_(access) {
    // Opening for reading needs an existing file. For writing, an existing file must not reach the
    // fmCreate branch, because that mode empties it.
    if (access_ == TDataFileAccess::ReadOnly) {
        FileStream = std::make_unique<rtl::TFileStream>(FileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
    } else if (rtl::FileExists(FileName)) {
        FileStream =
            std::make_unique<rtl::TFileStream>(FileName, rtl::fmOpenReadWrite | rtl::fmShareDenyNone);
    } else {
        FileStream = std::make_unique<rtl::TFileStream>(FileName, rtl::fmCreate);
    }
    Password = std::string(kDefaultKey);
}

// Takes ownership of an already open stream; the name opens nothing here. The object counts as
// writable, whatever mode the stream was opened in.
TDataFile::TDataFile(std::string fileName, std::unique_ptr<rtl::TStream> stream)
    : FileName(std::move(fileName)), FileStream(std::move(stream)), access_(TDataFileAccess::ReadWrite) {
    Password = std::string(kDefaultKey);
}

TDataFile::~TDataFile() = default;

void TDataFile::NoteWriteFailure() {
    // The first failure is kept and later ones are ignored. errno is copied before the message is
    // built, as building it may change errno; for the same reason this must run right after the
    // failed write.
    if (writeFailure_.empty()) {
        const int error = errno;
        writeFailure_ = "Cannot write \"" + FileName +
                        "\": " + (error != 0 ? rtl::SysErrorMessage(error) : "short write");
    }
}

void TDataFile::CheckWritable() const {
    if (access_ == TDataFileAccess::ReadOnly) {
        throw rtl::EWriteError("\"" + FileName + "\" is open for reading only");
    }
}

// ---- scrambling ----

void TDataFile::DecryptBuf(char* buffer, std::int64_t count) {
    // XORs the key over the buffer in place, so the same call scrambles and restores; an empty key
    // changes nothing. The key starts anew with each buffer: a prefix of a payload can be decoded
    // without the rest, but a piece from its middle cannot be passed alone.
    const std::size_t keyLength = Password.size();
    if (keyLength == 0 || count <= 0) {
        return;
    }
    // A one-character key covers position 0 as well, unlike the longer keys below.
    if (keyLength == 1) {
        const char k = Password[0];
        for (std::int64_t i = 0; i < count; ++i) {
            buffer[i] = static_cast<char>(buffer[i] ^ k);
        }
        return;
    }
    // Position 0 stays; position i >= 1 takes key character ((i - 1) mod L) + 1. The key is laid
    // over the buffer from position 1 on, a whole run of repeats at a time, eight bytes a step.
    thread_local std::string run;
    thread_local std::string runKey;
    constexpr std::size_t kRunRepeats = 256;
    // The run is rebuilt when the password differs from the one it was made for, as when another
    // data file on this thread used its own. Its length is a multiple of the key's, so each pass
    // of the loop below starts at the first key character: with a key of 3 the run has 768 bytes,
    // and buffer position 769 starts the second pass.
    if (runKey != Password) {
        runKey = Password;
        run.clear();
        for (std::size_t r = 0; r < kRunRepeats; ++r) {
            run += Password;
        }
    }
    char* p = buffer + 1;
    std::int64_t left = count - 1;
    while (left > 0) {
        const auto n =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(run.size())));
        std::size_t j = 0;
        for (; j + 8 <= n; j += 8) {
            std::uint64_t a;
            std::uint64_t k;
            // Copied through memcpy because p has no particular alignment; XOR works byte by byte,
            // so the machine's byte order does not matter.
            std::memcpy(&a, p + j, 8);
            std::memcpy(&k, run.data() + j, 8);
            a ^= k;
            std::memcpy(p + j, &a, 8);
        }
        for (; j < n; ++j) {
            p[j] = static_cast<char>(p[j] ^ run[j]);
        }
        p += n;
        left -= static_cast<std::int64_t>(n);
    }
}

void TDataFile::EncryptBuf(char* buffer, std::int64_t count) {
    DecryptBuf(buffer, count);
}

// ---- scanning ----

TDataFile::Walk TDataFile::StartWalk() {
    Walk walk;
    // The size is taken once for the whole walk, so a search after the file's length has changed
    // needs a new walk.
    walk.fileSize = FileStream->Size();
    return walk;
}

// Reads the header at walk.at and moves walk.at to its payload; the caller adds DataSize to reach
// the next record, or the next call would take payload bytes for a header. False means the records
// ended, with walk.at unchanged; a damaged header raises. FileStream is left wherever the
// read-ahead ended.
bool TDataFile::NextRecord(Walk& walk, IDataHeader& header) {
    constexpr auto kHeader = static_cast<std::int64_t>(df::kHeaderSize);
    constexpr std::int64_t kReadAhead = 4096;
    const std::int64_t at = walk.at;
    if (walk.fileSize - at < kHeader) {
        return false;  // a fragment shorter than a header ends the records
    }
    // Small records lie back to back: one read brings in the headers of several.
    if (at < walk.windowStart ||
        at + kHeader > walk.windowStart + static_cast<std::int64_t>(walk.window.size())) {
        // The window is read again from this record on when the header does not lie whole inside
        // it. After a long payload the next header is outside the window, so that payload is
        // skipped without being read through.
        walk.window.resize(static_cast<std::size_t>(std::min(kReadAhead, walk.fileSize - at)));
        FileStream->SetPosition(at);
        const std::int64_t got =
            FileStream->Read(walk.window.data(), static_cast<std::int64_t>(walk.window.size()));
        walk.window.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
        walk.windowStart = at;
        if (got < kHeader) {
            return false;
        }
    }
    char raw[df::kHeaderSize];
    std::memcpy(raw, walk.window.data() + (at - walk.windowStart), sizeof raw);
    DecryptBuf(raw, sizeof raw);
    header.Signature = static_cast<std::int32_t>(rtl::DecodeFixed32(raw + df::kSignatureOffset));
    // A file scrambled with another password normally fails here too, as its signature decodes to
    // something else.
    if (header.Signature != df::kSignature) {
        InvalidFormat();
    }
    // With 50 bytes after the header, a size of 50 passes and 51 raises. Callers size their
    // buffers and skip by DataSize on the strength of this check.
    header.DataSize = static_cast<std::int32_t>(rtl::DecodeFixed32(raw + df::kDataSizeOffset));
    // A payload that cannot be there makes the file unreadable from here on; nothing before it moves.
    if (header.DataSize < 0 || header.DataSize > walk.fileSize - at - kHeader) {
        InvalidFormat();
    }
    header.Section = NameFromField(raw + df::kSectionOffset);
    header.Ident = NameFromField(raw + df::kIdentOffset);
    walk.at = at + kHeader;
    return true;
}

// On a hit the stream and walk.at both stand at the payload; the readers and RemoveFoundRecord
// depend on that position. On a miss header is not touched and walk.at is the end of the last
// whole record. The first match in file order wins, and names compare without regard to case.
bool TDataFile::Scan(Walk& walk, std::string_view section, std::string_view ident, IDataHeader& header) {
    const bool anyIdent = ident == df::kAnyIdent;
    IDataHeader h;
    while (NextRecord(walk, h)) {
        if (rtl::AnsiSameText(h.Section, section) && (anyIdent || rtl::AnsiSameText(h.Ident, ident))) {
            FileStream->SetPosition(walk.at);
            header = std::move(h);
            return true;
        }
        walk.at += h.DataSize;
    }
    return false;
}

bool TDataFile::FindIdent(std::string_view section, std::string_view ident, IDataHeader& header) {
    Walk walk = StartWalk();
    return Scan(walk, section, ident, header);
}

bool TDataFile::SectionExists(std::string_view section) {
    IDataHeader h;
    return FindIdent(section, df::kAnyIdent, h);
}

bool TDataFile::ValueExists(std::string_view section, std::string_view ident) {
    IDataHeader h;
    return FindIdent(section, ident, h);
}

// Counts records, not distinct names: a section with three values adds 3.
int TDataFile::GetSectionCount() {
    int count = 0;
    Walk walk = StartWalk();
    IDataHeader h;
    while (NextRecord(walk, h)) {
        ++count;
        walk.at += h.DataSize;
    }
    return count;
}

void TDataFile::GetSectionNames(rtl::TStrings& strings) {
    strings.Clear();
    Walk walk = StartWalk();
    IDataHeader h;
    while (NextRecord(walk, h)) {
        // A section's records may lie apart, since a rewritten value moves to the end of the file,
        // so the whole list is searched and not just the last name.
        if (strings.IndexOf(h.Section) < 0) {
            strings.Add(h.Section);
        }
        walk.at += h.DataSize;
    }
}

void TDataFile::GetValueNames(std::string_view section, rtl::TStrings& strings) {
    strings.Clear();
    Walk walk = StartWalk();
    IDataHeader h;
    while (NextRecord(walk, h)) {
        if (rtl::AnsiSameText(h.Section, section)) {
            strings.Add(h.Ident);
        }
        walk.at += h.DataSize;
    }
}

std::vector<IDataHeader> TDataFile::GetHeaders() {
    std::vector<IDataHeader> headers;
    Walk walk = StartWalk();
    IDataHeader h;
    while (NextRecord(walk, h)) {
        headers.push_back(h);
        walk.at += h.DataSize;
    }
    return headers;
}

// ---- reading ----

bool TDataFile::ReadPayload(std::string_view section, std::string_view ident, std::string& payload) {
    IDataHeader h;
    // False means no such record; a record with an empty payload gives true and an empty string.
    if (!FindIdent(section, ident, h)) {
        return false;
    }
    payload.resize(static_cast<std::size_t>(h.DataSize));
    const std::int64_t got = FileStream->Read(payload.data(), h.DataSize);
    payload.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    DecryptBuf(payload.data(), static_cast<std::int64_t>(payload.size()));
    return true;
}

// Copies at most bufferSize bytes and returns how many; -1 means no record. The typed readers
// compare the result with the size they need, so a payload that is too short gives their fallback,
// while a longer one is read by its first bytes.
int TDataFile::ReadData(std::string_view section, std::string_view ident, void* buffer,
                        std::int64_t bufferSize) {
    IDataHeader h;
    if (!FindIdent(section, ident, h)) {
        return -1;
    }
    const std::int64_t want = std::min<std::int64_t>(h.DataSize, std::max<std::int64_t>(bufferSize, 0));
    auto* out = static_cast<char*>(buffer);
    const std::int64_t got = FileStream->Read(out, want);
    DecryptBuf(out, got);
    return static_cast<int>(got);
}

int TDataFile::ReadStream(std::string_view section, std::string_view ident, rtl::TStream& stream) {
    std::string payload;
    IDataHeader h;
    if (!FindIdent(section, ident, h)) {
        return -1;
    }
    payload.resize(static_cast<std::size_t>(h.DataSize));
    FileStream->ReadBuffer(payload.data(), h.DataSize);
    DecryptBuf(payload.data(), h.DataSize);
    // The target is emptied after the payload is read and decoded, so a missing record or a read
    // that raises leaves it as it was.
    stream.SetSize(0);
    stream.SetPosition(0);
    stream.WriteBuffer(payload.data(), h.DataSize);
    stream.SetPosition(0);
    return h.DataSize;
}

std::string TDataFile::ReadString(std::string_view section, std::string_view ident,
                                  std::string_view fallback) {
    std::string payload;
    if (!ReadPayload(section, ident, payload)) {
        return std::string(fallback);
    }
    // WriteString ends the text with a zero byte, which is cut off here. The fallback stands for a
    // missing record; a stored empty string comes back empty.
    const std::size_t zero = payload.find('\0');
    if (zero != std::string::npos) {
        payload.resize(zero);
    }
    return payload;
}

std::int32_t TDataFile::ReadInteger(std::string_view section, std::string_view ident, std::int32_t fallback) {
    char b[4];
    return ReadData(section, ident, b, sizeof b) == static_cast<int>(sizeof b)
               ? static_cast<std::int32_t>(rtl::DecodeFixed32(b))
               : fallback;
}

double TDataFile::ReadDouble(std::string_view section, std::string_view ident, double fallback) {
    char b[8];
    return ReadData(section, ident, b, sizeof b) == static_cast<int>(sizeof b)
               ? rtl::BitsToDouble(rtl::DecodeFixed64(b))
               : fallback;
}

long double TDataFile::ReadExtended(std::string_view section, std::string_view ident, long double fallback) {
    char b[rtl::objstream::kExtendedBytes];
    if (ReadData(section, ident, b, sizeof b) != static_cast<int>(sizeof b)) {
        return fallback;
    }
    return rtl::objstream::ExtendedToLongDouble(rtl::objstream::LoadExtended(b));
}

rtl::TDateTime TDataFile::ReadDateTime(std::string_view section, std::string_view ident,
                                       rtl::TDateTime fallback) {
    return ReadDouble(section, ident, fallback);
}

bool TDataFile::ReadBoolean(std::string_view section, std::string_view ident, bool fallback) {
    char b = 0;
    return ReadData(section, ident, &b, 1) == 1 ? b != 0 : fallback;
}

void TDataFile::ReadStrings(std::string_view section, std::string_view ident, rtl::TStrings& strings) {
    // Cleared first, so a missing record leaves an empty list and not the old lines.
    strings.Clear();
    std::string payload;
    if (ReadPayload(section, ident, payload)) {
        strings.SetText(payload);
    }
}

void TDataFile::ReadFont(std::string_view section, std::string_view ident, vcl::TFont& font) {
    std::string p;
    if (!ReadPayload(section, ident, p) || p.size() < df::kFontMinSize) {
        return;
    }
    // The font hears of the new settings once, after all of them are in place; its handler's error
    // reaches the caller, unless setting the font failed first.
    std::function<void(vcl::TFont&)> saved = std::move(font.OnChange);
    // A moved-from std::function may still hold something, so it is emptied explicitly to keep the
    // setters silent.
    font.OnChange = nullptr;
    rtl::TryFinally(
        [&] {
            font.SetCharset(static_cast<vcl::TFontCharset>(p[df::kFontCharsetOffset]));
            font.SetColor(static_cast<vcl::TColor>(rtl::DecodeFixed32(p.data() + df::kFontColorOffset)));
            // The remainder keeps the pitch within 0 to 2, so a byte of 4 gives 1. The unsigned
            // cast matters, since a negative char would give a negative remainder.
            font.SetPitch(
                static_cast<vcl::TFontPitch>(static_cast<unsigned char>(p[df::kFontPitchOffset]) % 3));
            font.SetSize(rtl::DecodeFixed16(p.data() + df::kFontSizeOffset));
            font.SetStyle(static_cast<vcl::TFontStyles>(p[df::kFontStyleOffset] & 0x0F));
            const std::string name = p.substr(df::kFontNameOffset);
            font.SetName(name.substr(0, name.find('\0')));
        },
        [&] {
            font.OnChange = std::move(saved);
            if (font.OnChange) {
                font.OnChange(font);
            }
        });
}

// ---- writing ----

int TDataFile::WriteData(std::string_view section, std::string_view ident, const void* buffer,
                         std::int64_t count) {
    if (count < 0) {
        throw rtl::EArgumentError("WriteData of \"" + std::string(section) + "\", \"" + std::string(ident) +
                                  "\": the byte count " + std::to_string(count) + " is negative");
    }
    if (buffer == nullptr && count > 0) {
        throw rtl::EArgumentError("WriteData of \"" + std::string(section) + "\", \"" + std::string(ident) +
                                  "\": no buffer for " + std::to_string(count) + " bytes");
    }
    return WritePayload(section, ident,
                        std::string_view(static_cast<const char*>(buffer), static_cast<std::size_t>(count)));
}

// Replaces a value by removing its old record and appending the new one. Returns the payload bytes
// written: the full length on success, fewer after a partial write, and -1 if not even the header
// went out. The checks and scans come before the first change, so a refused name or a damaged
// record leaves the file as it was.
int TDataFile::WritePayload(std::string_view section, std::string_view ident, std::string_view payload) {
    CheckWritable();
    CheckName("section", section);
    CheckIdentForWrite(ident);
    // The scan that finds an old record of these names also tells where the records end; a
    // fragment shorter than a header after the last of them is no record, and goes with this write,
    // so that the new record follows the last whole one.
    Walk walk = StartWalk();
    IDataHeader old;
    const bool found = Scan(walk, section, ident, old);
    const std::int64_t payloadAt = walk.at;
    std::int64_t recordsEnd = walk.at;
    if (found) {
        Walk rest = walk;
        rest.at += old.DataSize;
        IDataHeader h;
        while (NextRecord(rest, h)) {
            rest.at += h.DataSize;
        }
        recordsEnd = rest.at;
    }
    if (recordsEnd < walk.fileSize) {
        FileStream->SetSize(recordsEnd);
    }
    std::int64_t end = recordsEnd;
    if (found) {
        // The scan to the end moved the stream, and RemoveFoundRecord takes the record's place
        // from the position. With H header bytes and two records of 10 and 20 payload bytes,
        // replacing the first removes H+10 bytes, and the new record starts at H+20.
        FileStream->SetPosition(payloadAt);
        end = RemoveFoundRecord(old);
    }
    FileStream->SetPosition(end);

    // Header and payload go out in one write; each is scrambled as a buffer of its own, and the
    // caller's bytes stay as they are.
    std::string record(df::kHeaderSize + payload.size(), '\0');
    char* raw = record.data();
    rtl::EncodeFixed32(raw + df::kSignatureOffset, static_cast<std::uint32_t>(df::kSignature));
    PutName(raw + df::kSectionOffset, section);
    PutName(raw + df::kIdentOffset, ident);
    rtl::EncodeFixed32(raw + df::kDataSizeOffset, static_cast<std::uint32_t>(payload.size()));
    EncryptBuf(raw, static_cast<std::int64_t>(df::kHeaderSize));
    if (!payload.empty()) {  // an empty payload may have no buffer at all
        std::memcpy(raw + df::kHeaderSize, payload.data(), payload.size());
    }
    EncryptBuf(raw + df::kHeaderSize, static_cast<std::int64_t>(payload.size()));
    const std::int64_t written = FileStream->Write(record.data(), static_cast<std::int64_t>(record.size()));
    if (written != static_cast<std::int64_t>(record.size())) {
        NoteWriteFailure();
    }
    if (written < static_cast<std::int64_t>(df::kHeaderSize)) {
        return -1;
    }
    return static_cast<int>(written - static_cast<std::int64_t>(df::kHeaderSize));
}

// Stores the whole stream from its start, wherever it stood, and leaves it at its end. The bytes
// are read before the file is touched.
int TDataFile::WriteStream(std::string_view section, std::string_view ident, rtl::TStream& stream) {
    stream.SetPosition(0);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return WritePayload(section, ident, bytes);
}

void TDataFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
    // Text after an embedded zero is dropped, since ReadString would stop there. "ab" is stored as
    // 3 bytes and an empty value as one zero byte.
    std::string payload(value.substr(0, value.find('\0')));
    payload += '\0';
    WritePayload(section, ident, payload);
}

void TDataFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
    char b[4];
    // The cast keeps the bit pattern: -1 is stored as 0xFFFFFFFF, and ReadInteger turns it back.
    rtl::EncodeFixed32(b, static_cast<std::uint32_t>(value));
    WritePayload(section, ident, std::string_view(b, sizeof b));
}

void TDataFile::WriteDouble(std::string_view section, std::string_view ident, double value) {
    char b[8];
    rtl::EncodeFixed64(b, rtl::DoubleBits(value));
    WritePayload(section, ident, std::string_view(b, sizeof b));
}

void TDataFile::WriteExtended(std::string_view section, std::string_view ident, long double value) {
    char b[rtl::objstream::kExtendedBytes];
    rtl::objstream::StoreExtended(rtl::objstream::ExtendedFromLongDouble(value), b);
    WritePayload(section, ident, std::string_view(b, sizeof b));
}

void TDataFile::WriteDateTime(std::string_view section, std::string_view ident, rtl::TDateTime value) {
    WriteDouble(section, ident, value);
}

void TDataFile::WriteBoolean(std::string_view section, std::string_view ident, bool value) {
    const char b = value ? 1 : 0;
    WritePayload(section, ident, std::string_view(&b, 1));
}

void TDataFile::WriteStrings(std::string_view section, std::string_view ident, const rtl::TStrings& strings) {
    // No zero byte is added here, unlike WriteString; ReadStrings takes the payload whole.
    WritePayload(section, ident, LinesPayload(strings));
}

void TDataFile::WriteASCIIStrings(std::string_view section, std::string_view ident,
                                  const rtl::TStrings& strings) {
    WritePayload(section, ident, LinesPayload(strings));
}

void TDataFile::WriteFont(std::string_view section, std::string_view ident, const vcl::TFont& font) {
    // The payload starts with the fixed fields at their offsets, and the name with its zero byte
    // follows. ReadFont reads by the same offsets, so the two must change together.
    std::string p(df::kFontNameOffset, '\0');
    p[df::kFontCharsetOffset] = static_cast<char>(font.Charset());
    rtl::EncodeFixed32(p.data() + df::kFontColorOffset, static_cast<std::uint32_t>(font.Color()));
    p[df::kFontPitchOffset] = static_cast<char>(font.Pitch());
    rtl::EncodeFixed16(p.data() + df::kFontSizeOffset, static_cast<std::uint16_t>(font.Size()));
    p[df::kFontStyleOffset] = static_cast<char>(font.Style());
    p += font.Name().substr(0, font.Name().find('\0'));
    p += '\0';
    WritePayload(section, ident, p);
}

// ---- deleting ----

std::int64_t TDataFile::RemoveFoundRecord(const IDataHeader& header) {
    // Needs the stream at the payload of the record that header describes, as Scan leaves it. The
    // bytes behind the record are read into memory and written back over it, then the file is cut.
    // With a header of H bytes, a record at 100 with a DataSize of 20 ends at 120+H; what follows
    // moves to 100 and the file loses 20+H bytes. WritePayload appends at the size returned.
    CheckWritable();
    const std::int64_t size = FileStream->Size();
    const std::int64_t start = FileStream->Position() - static_cast<std::int64_t>(df::kHeaderSize);
    const std::int64_t end = start + static_cast<std::int64_t>(df::kHeaderSize) + header.DataSize;
    std::string rest(static_cast<std::size_t>(size - end), '\0');
    FileStream->SetPosition(end);
    FileStream->ReadBuffer(rest.data(), static_cast<std::int64_t>(rest.size()));
    FileStream->SetPosition(start);
    FileStream->WriteBuffer(rest.data(), static_cast<std::int64_t>(rest.size()));
    const std::int64_t newSize = size - (header.DataSize + static_cast<std::int64_t>(df::kHeaderSize));
    FileStream->SetSize(newSize);
    return newSize;
}

// Removes the first match; a name that is not there changes nothing and raises nothing, even when
// the file is open for reading only.
void TDataFile::Delete(std::string_view section, std::string_view ident) {
    IDataHeader h;
    if (FindIdent(section, ident, h)) {
        RemoveFoundRecord(h);
    }
}

void TDataFile::DeleteSection(std::string_view section) {
    IDataHeader h;
    // The search starts again each time because a removal shifts the records behind it; each round
    // shortens the file, so the loop ends.
    while (FindIdent(section, df::kAnyIdent, h)) {
        RemoveFoundRecord(h);
    }
}

}  // namespace vuzazuz
