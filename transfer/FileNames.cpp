#include "transfer/FileNames.h"

namespace vuzazuz {

bool ContainsAnyChar(std::string_view text, std::string_view characters) {
    for (const char c : characters) {
        if (text.find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool IsValidFileName(std::string_view path) {
    return !path.empty() && !ContainsAnyChar(path, kForbiddenFileNameChars);
}

bool IsPlainBaseName(std::string_view baseName) {
    return !baseName.empty() && baseName != "." && baseName != ".." &&
           baseName.find('/') == std::string_view::npos && baseName.find('\0') == std::string_view::npos;
}

}  // namespace vuzazuz
