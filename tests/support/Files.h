// Whole-file reads and writes for tests that look at or damage files byte by byte.
#pragma once

#include <algorithm>
#include <cstddef>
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

// Where two byte strings first differ (the shorter one's length when one is the start of the
// other), or -1 when they are equal: for messages that point at a byte of a known-byte file.
inline std::ptrdiff_t FirstDifference(const std::string& a, const std::string& b) {
    if (a == b) {
        return -1;
    }
    const std::size_t n = std::min(a.size(), b.size());
    return std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first - a.begin();
}

}  // namespace vuzazuz::testing
