/*
 * Reads or writes a whole file in one call, taking "-" as a standard stream; a real file goes
 * through rtl::WriteFileReplacing, while standard output is written directly.
 */
#include "apps/cli/Streams.h"

#include <iostream>
#include <iterator>

#include "platform/rtl/Classes.h"

namespace vuzazuz::cli {

std::string ShownInput(const std::string& path) {
    return path == kStandardStream ? "standard input" : path;
}

std::string ReadInput(const std::string& path) {
    if (path == kStandardStream) {
        return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    }
    rtl::TMemoryStream file;
    file.LoadFromFile(path);
    // Copied into a string of its own, since file ends with this function.
    return std::string(file.View());
}

void WriteOutput(const std::string& path, std::string_view bytes, const rtl::TReplaceOptions& options) {
    if (path == kStandardStream) {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        return;
    }
    rtl::WriteFileReplacing(path, bytes, options);
}

}  // namespace vuzazuz::cli
