/*
 * Recognises a template's form by peeking at its first bytes, then converts between the text and
 * the binary form with the object stream routines. The checks look at the current position, so the
 * conversions move to the start of the stream first. Results are built in a new stream and handed
 * over once complete, so a failed conversion leaves the caller's stream object in place.
 */
#include "database/TemplateForms.h"

#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/objstream/ObjectStream.h"

namespace vuzazuz {

namespace {

// Reads the signature's length of bytes and returns to where reading started. Moving back by the
// length asked for would not do that on a stream with fewer bytes left than the signature.
bool StartsWithSignature(rtl::TStream& stream, const char* signature, std::int64_t length) {
    // Room for the longest signature, the 6 bytes of the text form; a signature of more than 8
    // bytes would need a larger buffer.
    char head[8] = {};
    const std::int64_t start = stream.Position();
    const std::int64_t read = stream.Read(head, length);
    stream.SetPosition(start);
    return read == length && std::memcmp(head, signature, static_cast<std::size_t>(length)) == 0;
}

// Sets the process-wide decimal separator for the guard's lifetime.
class DecimalSeparatorGuard {
  public:
    // The old separator is saved in the initialiser, before the body overwrites it.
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

bool StartsWithTextSignature(rtl::TStream& stream) {
    return StartsWithSignature(stream, kTextSignature, sizeof kTextSignature);
}

bool StartsWithBinarySignature(rtl::TStream& stream) {
    return StartsWithSignature(stream, kBinarySignature, sizeof kBinarySignature);
}

std::string TemplateText(rtl::TStream& stream) {
    rtl::TStringStream output;
    stream.SetPosition(0);
    if (StartsWithTextSignature(stream)) {
        output.CopyFrom(stream, stream.Size());
    } else {
        stream.SetPosition(0);
        rtl::ObjectBinaryToText(stream, output);
    }
    return output.TakeDataString();
}

void MakeBinary(std::unique_ptr<rtl::TMemoryStream>& stream) {
    stream->SetPosition(0);
    if (StartsWithBinarySignature(*stream)) {
        return;
    }
    stream->SetPosition(0);
    auto binary = std::make_unique<rtl::TMemoryStream>();
    rtl::ObjectTextToBinary(*stream, *binary);
    binary->SetPosition(0);
    // Replaced last: if the conversion raises, the caller still owns the source stream.
    stream = std::move(binary);
}

std::unique_ptr<rtl::TMemoryStream> TextToBinary(rtl::TMemoryStream& stream) {
    stream.SetPosition(0);
    auto binary = std::make_unique<rtl::TMemoryStream>();
    {
        const DecimalSeparatorGuard separator('.');
        rtl::ObjectTextToBinary(stream, *binary);
    }
    binary->SetPosition(binary->Size());
    return binary;
}

}  // namespace vuzazuz
