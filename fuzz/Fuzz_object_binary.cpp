// Binary form reader: any input either converts to text or raises the platform's error.
#include <cstdint>
#include <string_view>

#include "platform/rtl/Errors.h"
#include "platform/rtl/objstream/ObjectStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rtl::TStringStream input{std::string_view(reinterpret_cast<const char*>(data), size)};
    rtl::TStringStream text;
    try {
        rtl::ObjectBinaryToText(input, text);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
