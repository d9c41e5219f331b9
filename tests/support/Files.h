// Whole-file reads and writes for tests that look at or damage files byte by byte.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vuzazuz::testing {

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace vuzazuz::testing
