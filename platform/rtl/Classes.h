// Byte streams and string lists.
//
// TStream is a byte stream with a position; TMemoryStream keeps its bytes in memory, TStringStream
// is a memory stream whose content also reads as an 8-bit string, TFileStream works directly on an
// open file. ReadBuffer/WriteBuffer raise EReadError/EWriteError when fewer bytes move than asked;
// TFileStream raises EFOpenError/EFCreateError when the file cannot be opened or created.
// TStrings holds lines of 8-bit text; Text joins them with CR LF after each line.
// Objects are used from one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Export.h"

namespace rtl {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class VUZAZUZ_API TStream {
  public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Moves up to count bytes; answers how many moved.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Answers the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(std::int64_t size) = 0;
    [[nodiscard]] virtual std::int64_t Size();

    [[nodiscard]] std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    void WriteString(std::string_view bytes) {
        WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    // Copies count bytes from source's position; count 0 copies the whole of source from its start.
    // Answers the number of bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class VUZAZUZ_API TMemoryStream : public TStream {
  public:
    TMemoryStream() = default;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    [[nodiscard]] std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

    void Clear();
    // Makes room for capacity bytes in all, so that writing up to there moves nothing.
    void Reserve(std::int64_t capacity);
    [[nodiscard]] char* Memory() { return data_.data(); }
    [[nodiscard]] const char* Memory() const { return data_.data(); }
    [[nodiscard]] std::string_view View() const { return data_; }
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& target) const;
    void SaveToFile(const std::string& fileName) const;

  protected:
    std::string data_;
    std::int64_t position_ = 0;
};

class VUZAZUZ_API TStringStream : public TMemoryStream {
  public:
    TStringStream() = default;
    explicit TStringStream(std::string_view content) { data_.assign(content); }
    [[nodiscard]] const std::string& DataString() const { return data_; }
    // Takes the content out without a copy; the stream is left empty at position 0.
    [[nodiscard]] std::string TakeDataString();
};

// Open modes, as the platform numbers them.
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
inline constexpr std::uint16_t fmCreate = 0xFF00;  // create or truncate, read-write

class VUZAZUZ_API TFileStream : public TStream {
  public:
    // mode: fmCreate (any value with all of its bits) creates or truncates; otherwise the low two bits
    // choose read, write or read-write access to an existing file. Share bits have no effect here.
    TFileStream(const std::string& fileName, std::uint16_t mode);
    // Takes over a file descriptor that is already open (and closes it in the end).
    struct Descriptor {
        int fd;
    };
    TFileStream(const std::string& fileName, Descriptor adopted) : fileName_(fileName), fd_(adopted.fd) {}
    ~TFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    [[nodiscard]] std::int64_t Size() override;
    [[nodiscard]] const std::string& FileName() const { return fileName_; }
    // Forces what was written to the disk; raises EWriteError when that fails.
    void Flush();

  private:
    std::string fileName_;
    int fd_ = -1;
    // The stream's own position: reads and writes go to it directly (pread/pwrite), so moving about
    // the file costs no system call.
    std::int64_t position_ = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class VUZAZUZ_API TStrings {
  public:
    TStrings() = default;
    TStrings(const TStrings&) = default;
    TStrings& operator=(const TStrings&) = default;
    virtual ~TStrings() = default;

    [[nodiscard]] int Count() const { return static_cast<int>(lines_.size()); }
    [[nodiscard]] const std::string& operator[](int index) const;
    [[nodiscard]] const std::string& Strings(int index) const { return (*this)[index]; }
    void Put(int index, std::string value);
    virtual int Add(std::string line);
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear() { lines_.clear(); }
    [[nodiscard]] virtual int IndexOf(std::string_view line) const;
    void Assign(const TStrings& other) { lines_ = other.lines_; }
    void AddStrings(const TStrings& other);

    // Every line followed by CR LF.
    [[nodiscard]] std::string Text() const;
    // Splits at CR LF, CR alone and LF alone; a break at the very end adds no empty line; a zero
    // character ends the text.
    void SetText(std::string_view text);

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    void BeginUpdate() {}
    void EndUpdate() {}

    [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }
    [[nodiscard]] auto begin() const { return lines_.begin(); }
    [[nodiscard]] auto end() const { return lines_.end(); }

  protected:
    std::vector<std::string> lines_;
};

class VUZAZUZ_API TStringList : public TStrings {
  public:
    TStringList() = default;
    // Compares without regard to letter case (locale-aware) unless CaseSensitive is set.
    bool CaseSensitive = false;
    bool Sorted = false;
    TDuplicates Duplicates = TDuplicates::dupIgnore;

    int Add(std::string line) override;
    [[nodiscard]] int IndexOf(std::string_view line) const override;

  private:
    [[nodiscard]] int CompareLines(std::string_view a, std::string_view b) const;
};

// Walks the lines of a text as TStrings::SetText cuts them: a CR LF, a lone LF or a lone CR ends a
// line, a zero byte ends the text, and a text that ends with a line break has no empty line after
// it. The lines are views into the text, which the caller keeps alive.
class VUZAZUZ_API TLineCursor {
  public:
    explicit TLineCursor(std::string_view text);
    // The next line, or false after the last one.
    [[nodiscard]] bool Next(std::string_view& line);
    // Where the line that Next gives next begins, as an offset into the text.
    [[nodiscard]] std::size_t Position() const { return at_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Splits text into lines as TStrings::SetText does.
[[nodiscard]] VUZAZUZ_API std::vector<std::string> SplitLines(std::string_view text);
// The same lines, each followed by CR LF, in one pass: what SetText then Text gives.
[[nodiscard]] VUZAZUZ_API std::string CrLfLines(std::string_view text);
// True when text is in that form already: no zero byte, every CR followed by an LF, every LF after a
// CR, and a CR LF at the very end (or no text at all).
[[nodiscard]] VUZAZUZ_API bool IsCrLfLines(std::string_view text);
// The same, handing the text back without a copy when it is in that form already.
[[nodiscard]] VUZAZUZ_API std::string CrLfLines(std::string text);

}  // namespace rtl
