// Text form reader: any input either converts or raises the platform's error, and what converts
// is stable: its binary read back as text and converted again gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/ObjectStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rtl::TStringStream input{std::string_view(reinterpret_cast<const char*>(data), size)};
    rtl::TStringStream binary;
    try {
        rtl::ObjectTextToBinary(input, binary);
    } catch (const rtl::Exception&) {
        return 0;
    }
    binary.SetPosition(0);
    rtl::TStringStream text;
    rtl::ObjectBinaryToText(binary, text);
    text.SetPosition(0);
    rtl::TStringStream again;
    rtl::ObjectTextToBinary(text, again);
    if (again.DataString() != binary.DataString()) {
        std::abort();
    }
    return 0;
}
