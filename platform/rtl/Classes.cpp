/*
 * Moves bytes between memory, files and lists of lines. The base stream builds its checked reads
 * and writes, its copying and its default Size on the virtual Read, Write and Seek, so a new kind
 * of stream supplies little more than those. The memory and the file stream each keep a position
 * of their own, which may lie past the end. String lists load and save through a stream, cut text
 * with TLineCursor and join it with CR LF. CrLfLines does the cutting and joining in one pass, and
 * its string overload first asks IsCrLfLines whether there is anything to do.
 */
#include "platform/rtl/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

// ---- TStream ----

std::int64_t TStream::Size() {
    // Size is found by seeking to the end, so the position is noted first and put back afterwards.
    const std::int64_t here = Position();
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A count of zero succeeds without calling Read. After a short read the exception comes too
    // late to undo anything: the bytes that did arrive are in buffer and the position has moved
    // past them.
    if (count != 0 && Read(buffer, count) != count) {
        throw EReadError("Stream read error");
    }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // A memory source is written straight from its own bytes, without the chunk buffer. Its length
    // is checked before the first byte goes out, whereas the chunked path below may have written
    // several chunks before it meets the end of the source.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
        const std::int64_t at = memory->Position();
        if (at + count > memory->Size()) {
            throw EReadError("Stream read error");
        }
        WriteBuffer(memory->Memory() + at, count);
        // Nothing was read through the source, so its position has to be moved on by hand.
        memory->SetPosition(at + count);
        return count;
    }
    constexpr std::int64_t kChunk = 64 * 1024;
    // The buffer is never larger than the copy needs. A count of 150000 moves as 65536, 65536 and
    // 18928 bytes.
    std::vector<char> buf(static_cast<std::size_t>(std::min(count, kChunk)));
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min(left, kChunk);
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= n;
    }
    return count;
}

// ---- TMemoryStream ----

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(data_.size());
    // The position may lie at or past the end after a Seek or a Clear of longer content; that
    // reads as the end of the stream, not as an error.
    if (count <= 0 || position_ >= size) {
        return 0;
    }
    const std::int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0 || position_ < 0) {
        return 0;
    }
    const auto end = static_cast<std::size_t>(position_ + count);
    if (end > data_.size()) {
        if (end > data_.capacity()) {
            // Half again as much, not twice: while the bytes move, old and new buffer are both held.
            data_.reserve(std::max(end, data_.capacity() + data_.capacity() / 2));
        }
        if (static_cast<std::size_t>(position_) == data_.size()) {
            // Appending: the bytes are copied once, not zeroed first.
            data_.append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
            position_ += count;
            return count;
        }
        // Reached when the write starts inside the content and runs over its end, or starts beyond
        // it. In the second case resize fills the gap with zeros: with 4 bytes held, writing 2 at
        // position 10 gives 12 bytes, of which 4 to 9 are zero.
        data_.resize(end);
    }
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soBeginning:
            position_ = offset;
            break;
        case TSeekOrigin::soCurrent:
            position_ += offset;
            break;
        case TSeekOrigin::soEnd:
            position_ = static_cast<std::int64_t>(data_.size()) + offset;
            break;
    }
    // A seek to before the start stops at 0, while one past the end stands. TFileStream::Seek
    // instead refuses a negative target with -1 and stays where it was.
    position_ = std::max<std::int64_t>(position_, 0);
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    position_ = std::min(position_, static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::Reserve(std::int64_t capacity) {
    if (capacity > 0) {
        data_.reserve(static_cast<std::size_t>(capacity));
    }
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

// Takes the whole source whatever its position, and leaves it at its end. The old content is given
// up before the read, so it is not there to fall back on if ReadBuffer raises.
void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int64_t size = source.Size();
    data_.resize(static_cast<std::size_t>(size));
    position_ = 0;
    source.ReadBuffer(data_.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// Writes the content from its first byte; this stream's own position neither matters nor changes.
void TMemoryStream::SaveToStream(TStream& target) const {
    target.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

std::string TStringStream::TakeDataString() {
    std::string out = std::move(data_);
    // A moved-from string is valid but its content is unspecified, so it is cleared explicitly.
    // The position goes back to 0 as well, or the next write would put a run of zeros in front of
    // its bytes.
    data_.clear();
    position_ = 0;
    return out;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
    // Must be tested before the low bits: fmCreate is 0xFF00, whose low two bits are 0 and would
    // pass for fmOpenRead.
    if ((mode & fmCreate) == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(errno));
        }
        return;
    }
    int flags = O_RDONLY;
    switch (mode & 3) {
        case fmOpenWrite:
            flags = O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags = O_RDWR;
            break;
        default:
            break;
    }
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
    // Kept at once, as later system calls may overwrite errno.
    int error = errno;
    if (fd_ >= 0) {
        // Opening a directory for reading succeeds on POSIX systems, so it is turned down here
        // with the error code that fits. The descriptor must be closed by hand, because the
        // destructor does not run when a constructor throws.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            error = EISDIR;
        }
    }
    if (fd_ < 0) {
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(error));
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    // One pread may give less than was asked, so the loop goes on until count is reached, the file
    // ends or a real error comes; a call interrupted by a signal is repeated. An error is not told
    // apart from the end of the file: both show as a short count, which ReadBuffer turns into
    // EReadError.
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done),
                                  static_cast<off_t>(position_ + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    position_ += done;
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, in + done, static_cast<std::size_t>(count - done),
                                   static_cast<off_t>(position_ + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A failure part-way still counts the bytes already written, and the position moves past
        // them.
        if (n <= 0) {
            break;
        }
        done += n;
    }
    position_ += done;
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) {
        base = position_;
    } else if (origin == TSeekOrigin::soEnd) {
        base = Size();
    }
    // The base is negative when Size could not read the file's state. The position is left alone
    // on failure, and a target past the end is accepted.
    if (base < 0 || base + offset < 0) {
        return -1;
    }
    position_ = base + offset;
    return position_;
}

void TFileStream::SetSize(std::int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        throw EWriteError("Cannot set the size of \"" + fileName_ + "\": " + SysErrorMessage(errno));
    }
    // Shrinking pulls the position back to the new end; growing leaves it where it is.
    position_ = std::min(position_, size);
}

std::int64_t TFileStream::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

void TFileStream::Flush() {
    if (::fsync(fd_) != 0) {
        throw EWriteError("Cannot write \"" + fileName_ + "\" to disk: " + SysErrorMessage(errno));
    }
}

// ---- TStrings ----

TLineCursor::TLineCursor(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

bool TLineCursor::Next(std::string_view& line) {
    const std::size_t n = text_.size();
    // A break at the very end leaves nothing to give: "a\r\n" yields "a" and stops, while
    // "a\r\n\r\n" yields "a" and one empty line.
    if (at_ >= n) {
        return false;
    }
    std::size_t end = at_;
    while (end < n && text_[end] != '\r' && text_[end] != '\n') {
        ++end;
    }
    line = text_.substr(at_, end - at_);
    at_ = end;
    if (at_ < n) {
        // Only CR followed by LF counts as one break. In "a\n\rb" the LF and the CR each end a
        // line, which gives "a", an empty line and "b".
        at_ += (text_[at_] == '\r' && at_ + 1 < n && text_[at_ + 1] == '\n') ? 2 : 1;
    }
    return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    TLineCursor cursor(text);
    for (std::string_view line; cursor.Next(line);) {
        lines.emplace_back(line);
    }
    return lines;
}

#if !defined(__SSE2__)
namespace {

// High bit set in each byte of w that equals c (exact, no false positives).
inline std::uint64_t BytesEqual(std::uint64_t w, unsigned char c) {
    // The XOR makes a matching byte zero. Adding 0x7F to its low seven bits then sets the high bit
    // unless they are all zero, and the sum is at most 0xFE, so nothing carries into the next
    // byte. For c = 0x0D, a byte 0x0D ends as 0x80, while 0x8D differs in its high bit alone and
    // ends as 0.
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = w ^ (0x0101010101010101ull * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline std::uint64_t Load(const unsigned char* p) {
    std::uint64_t w;
    // memcpy because p need not be aligned: the caller loads from odd offsets.
    std::memcpy(&w, p, 8);
    return w;
}

}  // namespace
#endif

bool IsCrLfLines(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 0) {
        return true;
    }
    // Settles the two ends cheaply. It also guarantees two bytes, which the test of p[1] on the
    // last line relies on.
    if (n < 2 || p[n - 2] != '\r' || p[n - 1] != '\n' || p[0] == '\n') {
        return false;
    }
    // Starts at 1 since each step also looks one byte back; byte 0 is tested at the end.
    std::size_t i = 1;
#if defined(__SSE2__)
    // Sixteen bytes a step: each CR must have an LF one byte on, each LF a CR one byte back, and no
    // byte may be zero.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    // The load at i + 1 reaches byte i + 16, so that byte must exist. With n = 18 one step runs at
    // i = 1 and touches byte 17, the last one, which the loop further down then tests.
    for (; i + 17 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
        // _mm_andnot_si128 inverts its first operand, so the first part reads "a CR here and no LF
        // next", the second "an LF here and no CR before".
        const __m128i bad =
            _mm_or_si128(_mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr)),
                                      _mm_andnot_si128(_mm_cmpeq_epi8(prev, cr), _mm_cmpeq_epi8(here, lf))),
                         _mm_cmpeq_epi8(here, zero));
        if (_mm_movemask_epi8(bad) != 0) {
            return false;
        }
    }
#else
    // Eight bytes a step, the same tests on each byte of a word.
    for (; i + 9 <= n; i += 8) {
        const std::uint64_t here = Load(p + i);
        const std::uint64_t next = Load(p + i + 1);
        const std::uint64_t prev = Load(p + i - 1);
        const std::uint64_t bad = (BytesEqual(here, '\r') & ~BytesEqual(next, '\n')) |
                                  (BytesEqual(here, '\n') & ~BytesEqual(prev, '\r')) | BytesEqual(here, 0);
        if (bad != 0) {
            return false;
        }
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '\0' || (c == '\r' && (i + 1 >= n || p[i + 1] != '\n')) || (c == '\n' && p[i - 1] != '\r')) {
            return false;
        }
    }
    // The missing case, byte 0. A leading LF was already turned down above.
    return p[0] != '\0' && (p[0] != '\r' || p[1] == '\n');
}

std::string CrLfLines(std::string text) {
    if (IsCrLfLines(text)) {
        return text;  // the common case: a template as the platform writes it
    }
    // The explicit view selects the other overload; passing the string itself would call this
    // function again without end.
    return CrLfLines(std::string_view(text));
}

std::string CrLfLines(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    std::string out;
    // Turning a lone LF or CR into CR LF adds one byte, so the extra sixteenth covers lines that
    // average 16 bytes or more with their break; the 2 is for a last line without one. For 1600
    // bytes that is 1702. Shorter lines only cost a reallocation.
    out.reserve(text.size() + text.size() / 16 + 2);
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* start = p;
    while (p < end) {
        const char c = *p;
        if (c != '\r' && c != '\n') {
            ++p;
            continue;
        }
        out.append(start, p);
        out += "\r\n";
        p += (c == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        start = p;
    }
    // A last line without a break gets one, so "a\nb" becomes "a\r\nb\r\n"; text that ends in a
    // break has nothing left here.
    if (start < end) {
        out.append(start, end);
        out += "\r\n";
    }
    return out;
}

const std::string& TStrings::operator[](int index) const {
    if (index < 0 || index >= Count()) {
        throw EArgumentError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return lines_[static_cast<std::size_t>(index)];
}

// The discarded lookup is the bounds check: it raises EArgumentError before anything changes.
// Delete uses it the same way.
void TStrings::Put(int index, std::string value) {
    (void)(*this)[index];
    lines_[static_cast<std::size_t>(index)] = std::move(value);
}

int TStrings::Add(std::string line) {
    lines_.push_back(std::move(line));
    return Count() - 1;
}

void TStrings::Insert(int index, std::string line) {
    // Unlike the lookup, this accepts an index equal to Count, which appends.
    if (index < 0 || index > Count()) {
        throw EArgumentError("List index out of bounds (" + std::to_string(index) + ")");
    }
    lines_.insert(lines_.begin() + index, std::move(line));
}

void TStrings::Delete(int index) {
    (void)(*this)[index];
    lines_.erase(lines_.begin() + index);
}

int TStrings::IndexOf(std::string_view line) const {
    for (int i = 0; i < Count(); ++i) {
        if (AnsiSameText(lines_[static_cast<std::size_t>(i)], line)) {
            return i;
        }
    }
    return -1;
}

void TStrings::AddStrings(const TStrings& other) {
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
}

std::string TStrings::Text() const {
    std::size_t total = 0;
    for (const auto& l : lines_) {
        // The 2 is the CR LF, so the reserved size is exact.
        total += l.size() + 2;
    }
    std::string out;
    out.reserve(total);
    for (const auto& l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void TStrings::SetText(std::string_view text) {
    // The new lines are copied out before the old ones are dropped, so text may be a view into one
    // of this list's own lines.
    lines_ = SplitLines(text);
}

void TStrings::LoadFromStream(TStream& stream) {
    // Reads from the stream's current position, not from its start as
    // TMemoryStream::LoadFromStream does. A position past the end counts as nothing left and gives
    // an empty list.
    const std::int64_t left = stream.Size() - stream.Position();
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(left, 0)), '\0');
    stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetText(bytes);
}

void TStrings::SaveToStream(TStream& stream) const {
    stream.WriteString(Text());
}

void TStrings::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// ---- TStringList ----

int TStringList::CompareLines(std::string_view a, std::string_view b) const {
    return CaseSensitive ? CompareStr(a, b) : AnsiCompareText(a, b);
}

int TStringList::IndexOf(std::string_view line) const {
    for (int i = 0; i < Count(); ++i) {
        // Uses the comparison that Add uses, so both agree on what is equal. The scan is linear
        // and does not need a sorted list.
        if (CompareLines(lines_[static_cast<std::size_t>(i)], line) == 0) {
            return i;
        }
    }
    return -1;
}

int TStringList::Add(std::string line) {
    if (!Sorted) {
        return TStrings::Add(std::move(line));
    }
    // The binary search needs lines_ to be in CompareLines order already. Setting Sorted or
    // CaseSensitive does not reorder lines that are there, so both belong before the first Add.
    const auto at = std::lower_bound(lines_.begin(), lines_.end(), line,
                                     [this](const auto& a, const auto& b) { return CompareLines(a, b) < 0; });
    // The search gives the first line not less than the new one, so an equal line can only be
    // here. With "a" and "c" held and case ignored, adding "C" finds index 1: dupIgnore answers 1
    // and drops the line, dupAccept inserts it before "c". Duplicates has no effect on an unsorted
    // list.
    if (at != lines_.end() && CompareLines(*at, line) == 0) {
        if (Duplicates == TDuplicates::dupIgnore) {
            return static_cast<int>(at - lines_.begin());
        }
        if (Duplicates == TDuplicates::dupError) {
            throw EArgumentError("String list does not allow duplicates");
        }
    }
    // Inserting may move the vector's storage and invalidate at, so the index is taken from the
    // iterator that insert returns.
    const auto pos = lines_.insert(at, std::move(line));
    return static_cast<int>(pos - lines_.begin());
}

}  // namespace rtl
