// The template's two forms: telling them apart by their signatures and converting between them.
#include <cstring>

#include "component/Vuzazuz.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/ObjectStream.h"

namespace vuzazuz {

namespace {

// Reads the signature's length of bytes and returns to where reading started. Moving back by the
// length asked for would not do that on a stream with fewer bytes left than the signature.
bool StartsWithSignature(rtl::TStream& stream, const char* signature, std::int64_t length) {
    char head[8] = {};
    const std::int64_t start = stream.Position();
    const std::int64_t read = stream.Read(head, length);
    stream.SetPosition(start);
    return read == length && std::memcmp(head, signature, static_cast<std::size_t>(length)) == 0;
}

// Sets the process-wide decimal separator for the guard's lifetime.
class DecimalSeparatorGuard {
  public:
    explicit DecimalSeparatorGuard(char separator) : saved_(rtl::FormatSettings.DecimalSeparator) {
        rtl::FormatSettings.DecimalSeparator = separator;
    }
    ~DecimalSeparatorGuard() { rtl::FormatSettings.DecimalSeparator = saved_; }
    DecimalSeparatorGuard(const DecimalSeparatorGuard&) = delete;
    DecimalSeparatorGuard& operator=(const DecimalSeparatorGuard&) = delete;

  private:
    char saved_;
};

}  // namespace

bool TVuzazuz::IsValidASCIISignature(rtl::TStream& Stream) {
    return StartsWithSignature(Stream, cASCIISignature, sizeof cASCIISignature);
}

bool TVuzazuz::IsValidBinarySignature(rtl::TStream& Stream) {
    return StartsWithSignature(Stream, cBinarySignature, sizeof cBinarySignature);
}

std::string TVuzazuz::SetASCIIFormat(rtl::TStream& Stream) {
    rtl::TStringStream output;
    Stream.SetPosition(0);
    if (IsValidASCIISignature(Stream)) {
        output.CopyFrom(Stream, Stream.Size());
    } else {
        Stream.SetPosition(0);
        rtl::ObjectBinaryToText(Stream, output);
    }
    return output.TakeDataString();
}

bool TVuzazuz::SetBinaryFormat(std::unique_ptr<rtl::TMemoryStream>& Stream) {
    Stream->SetPosition(0);
    if (IsValidBinarySignature(*Stream)) {
        return true;
    }
    Stream->SetPosition(0);
    auto binary = std::make_unique<rtl::TMemoryStream>();
    rtl::ObjectTextToBinary(*Stream, *binary);
    binary->SetPosition(0);
    Stream = std::move(binary);
    return true;
}

std::unique_ptr<rtl::TMemoryStream> TVuzazuz::TextStreamToBinaryStream(rtl::TMemoryStream& Stream) {
    Stream.SetPosition(0);
    auto binary = std::make_unique<rtl::TMemoryStream>();
    {
        const DecimalSeparatorGuard separator('.');
        rtl::ObjectTextToBinary(Stream, *binary);
    }
    binary->SetPosition(binary->Size());
    return binary;
}

}  // namespace vuzazuz
