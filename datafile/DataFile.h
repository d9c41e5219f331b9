// TDataFile: named values in one file, each a scrambled record (unit DataFile); IDataHeader, the
// record header; TZavaItemInfo, one report item as an exchange file carries it.
//
// A TDataFile owns its open file from construction to destruction: an existing file is opened for
// reading and writing, a missing one is created empty. Every operation works on the file directly,
// scanning the records from the first; nothing is cached or buffered between calls. Values are
// addressed by a section name and a value name (ident), compared without regard to letter case.
// Errors: the constructor raises EFOpenError/EFCreateError when the file cannot be opened or
// created; a record whose header does not descramble to the signature, or whose payload runs past
// the end of the file, raises EInvalidOperation "Invalid file format." (before anything is
// changed); writes of names longer than 36 characters raise EArgumentError; failed file writes
// raise EWriteError. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFormat.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Export.h"

namespace vcl {
class TFont;
}

namespace vuzazuz {

// A record header as it reads descrambled.
struct VUZAZUZ_API IDataHeader {
    std::int32_t Signature = 0;
    std::string Section;  // up to the first zero byte, at most 36 characters
    std::string Ident;
    std::int32_t DataSize = 0;
};

// How a data file is opened: as the format defines it (an existing file read-write, a missing one
// created), or for reading only (the file must exist; every write raises EWriteError).
enum class TDataFileAccess { ReadWrite, ReadOnly };

class VUZAZUZ_API TDataFile {
  public:
    explicit TDataFile(std::string FileName, TDataFileAccess access = TDataFileAccess::ReadWrite);
    // On a stream that is already open for reading and writing (a file, or memory to build a data
    // file in before it is written out); the data file takes it over. FileName names it in messages.
    TDataFile(std::string FileName, std::unique_ptr<rtl::TStream> stream);
    virtual ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    // ---- lookup ----
    // True when the record exists: header holds it and the file stands at its first payload byte.
    [[nodiscard]] bool FindIdent(std::string_view Section, std::string_view Ident, IDataHeader& Header);
    [[nodiscard]] bool SectionExists(std::string_view Section);
    [[nodiscard]] bool ValueExists(std::string_view Section, std::string_view Ident);
    [[nodiscard]] int GetSectionCount();
    void GetSectionNames(rtl::TStrings& Strings);
    void GetValueNames(std::string_view Section, rtl::TStrings& Strings);
    // Every record's header in the order of the file, a name written twice (by another program)
    // as often as it is there.
    [[nodiscard]] std::vector<IDataHeader> GetHeaders();

    // ---- reading ----
    // Reads at most bufferSize payload bytes into buffer; answers how many, or -1 when there is no
    // such value.
    [[nodiscard]] int ReadData(std::string_view Section, std::string_view Ident, void* Buffer,
                               std::int64_t BufferSize);
    // Answers the payload size (the stream then holds the payload at position 0), or -1 (stream untouched).
    int ReadStream(std::string_view Section, std::string_view Ident, rtl::TStream& Stream);
    [[nodiscard]] std::string ReadString(std::string_view Section, std::string_view Ident,
                                         std::string_view Default);
    [[nodiscard]] std::int32_t ReadInteger(std::string_view Section, std::string_view Ident,
                                           std::int32_t Default);
    [[nodiscard]] double ReadDouble(std::string_view Section, std::string_view Ident, double Default);
    [[nodiscard]] long double ReadExtended(std::string_view Section, std::string_view Ident,
                                           long double Default);
    [[nodiscard]] rtl::TDateTime ReadDateTime(std::string_view Section, std::string_view Ident,
                                              rtl::TDateTime Default);
    [[nodiscard]] bool ReadBoolean(std::string_view Section, std::string_view Ident, bool Default);
    void ReadStrings(std::string_view Section, std::string_view Ident, rtl::TStrings& Strings);
    void ReadFont(std::string_view Section, std::string_view Ident, vcl::TFont& Font);

    // ---- writing: each replaces an existing value of the same names ----
    // The new record follows the last whole record; a fragment shorter than a header at the end of
    // the file goes.
    // Answers the number of payload bytes written, or -1 when writing the header failed. A negative
    // count, or a count without a buffer, raises EArgumentError before anything is written.
    int WriteData(std::string_view Section, std::string_view Ident, const void* Buffer, std::int64_t Count);
    int WriteStream(std::string_view Section, std::string_view Ident, rtl::TStream& Stream);
    void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value);
    void WriteDouble(std::string_view Section, std::string_view Ident, double Value);
    void WriteExtended(std::string_view Section, std::string_view Ident, long double Value);
    void WriteDateTime(std::string_view Section, std::string_view Ident, rtl::TDateTime Value);
    void WriteBoolean(std::string_view Section, std::string_view Ident, bool Value);
    void WriteStrings(std::string_view Section, std::string_view Ident, const rtl::TStrings& Strings);
    void WriteASCIIStrings(std::string_view Section, std::string_view Ident, const rtl::TStrings& Strings);
    void WriteFont(std::string_view Section, std::string_view Ident, const vcl::TFont& Font);

    // ---- deleting ----
    void Delete(std::string_view Section, std::string_view Ident);
    void DeleteSection(std::string_view Section);

    // ---- scrambling: every header and payload passes through these ----
    virtual void EncryptBuf(char* Buffer, std::int64_t Count);
    virtual void DecryptBuf(char* Buffer, std::int64_t Count);

    // Why a write to the file came up short since the object was made (the typed writes report
    // nothing themselves), or empty when every write went through.
    [[nodiscard]] const std::string& WriteFailure() const { return writeFailure_; }

    std::string FileName;
    std::unique_ptr<rtl::TStream> FileStream;
    std::string Password;

  private:
    // One walk over the records from the first: where the next header starts, and the bytes read
    // ahead of it within this one operation (nothing is kept between operations).
    struct Walk {
        std::int64_t fileSize = 0;
        std::int64_t at = 0;
        std::int64_t windowStart = 0;
        std::string window;
    };
    [[nodiscard]] Walk StartWalk();
    // Reads the header at walk.at and moves walk.at to its payload; false at the end of the records.
    [[nodiscard]] bool NextRecord(Walk& walk, IDataHeader& header);
    // Reads the whole payload of the value, descrambled; false when there is none.
    [[nodiscard]] bool ReadPayload(std::string_view section, std::string_view ident, std::string& payload);
    // Scans on from walk.at for the record; on a match the file stands at its payload.
    [[nodiscard]] bool Scan(Walk& walk, std::string_view section, std::string_view ident,
                            IDataHeader& header);
    // Removes the record whose header the last scan found (the file stands at its payload); answers
    // the file's new size.
    std::int64_t RemoveFoundRecord(const IDataHeader& header);
    int WritePayload(std::string_view section, std::string_view ident, std::string_view payload);
    void CheckWritable() const;
    void NoteWriteFailure();

    TDataFileAccess access_;
    std::string writeFailure_;
};

// One report item as exchanged. A new record holds 0 in every number and empty texts.
class VUZAZUZ_API TZavaItemInfo {
  public:
    rtl::TDateTime Deleted = 0;
    std::int32_t FolderId = 0;
    std::int32_t ItemId = 0;
    rtl::TDateTime Modified = 0;
    std::string ItemName;
    std::int32_t ItemSize = 0;
    std::int32_t ItemType = 0;
    std::string Template;
};

}  // namespace vuzazuz
