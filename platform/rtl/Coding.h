// Little-endian encoding of fixed-width integers into and out of byte buffers.
//
// Every file format of the system stores its integers little-endian; this is the one place that
// turns them into bytes and back. Plain functions on caller-owned buffers; any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace rtl {

inline void EncodeFixed16(char* out, std::uint16_t v) {
    out[0] = static_cast<char>(v);
    out[1] = static_cast<char>(v >> 8);
}

inline void EncodeFixed32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(v >> (8 * i));
    }
}

inline void EncodeFixed64(char* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<char>(v >> (8 * i));
    }
}

[[nodiscard]] inline std::uint16_t DecodeFixed16(const char* in) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(in[0]) |
                                      (static_cast<unsigned char>(in[1]) << 8));
}

[[nodiscard]] inline std::uint32_t DecodeFixed32(const char* in) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(in[i]);
    }
    return v;
}

[[nodiscard]] inline std::uint64_t DecodeFixed64(const char* in) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(in[i]);
    }
    return v;
}

inline void PutFixed32(std::string& out, std::uint32_t v) {
    char b[4];
    EncodeFixed32(b, v);
    out.append(b, 4);
}

inline void PutFixed16(std::string& out, std::uint16_t v) {
    char b[2];
    EncodeFixed16(b, v);
    out.append(b, 2);
}

inline void PutFixed64(std::string& out, std::uint64_t v) {
    char b[8];
    EncodeFixed64(b, v);
    out.append(b, 8);
}

// The bits of a double, and back.
[[nodiscard]] inline std::uint64_t DoubleBits(double d) {
    std::uint64_t v = 0;
    std::memcpy(&v, &d, sizeof v);
    return v;
}

[[nodiscard]] inline double BitsToDouble(std::uint64_t v) {
    double d = 0;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

}  // namespace rtl
