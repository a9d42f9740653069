// Little-endian packing of the binary result files: values appended to a byte buffer, and
// read back from bytes, whatever the host's byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline void PutLe(std::vector<unsigned char>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void PutI16(std::vector<unsigned char>& out, int v) {
    PutLe(out, static_cast<uint16_t>(static_cast<int16_t>(v)), 2);
}
inline void PutI32(std::vector<unsigned char>& out, int32_t v) {
    PutLe(out, static_cast<uint32_t>(v), 4);
}
inline void PutI64(std::vector<unsigned char>& out, int64_t v) {
    PutLe(out, static_cast<uint64_t>(v), 8);
}
// A double stored as a 4-byte float (rounded to the nearest float).
inline void PutF32(std::vector<unsigned char>& out, double v) {
    float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutLe(out, u, 4);
}
inline void PutF64(std::vector<unsigned char>& out, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    PutLe(out, u, 8);
}
inline void PutZeros(std::vector<unsigned char>& out, int bytes) {
    out.insert(out.end(), static_cast<size_t>(bytes), 0);
}

inline uint64_t GetLe(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
inline int32_t GetI32(const unsigned char* p) {
    return static_cast<int32_t>(GetLe(p, 4));
}
inline int64_t GetI64(const unsigned char* p) {
    return static_cast<int64_t>(GetLe(p, 8));
}
inline double GetF64(const unsigned char* p) {
    uint64_t u = GetLe(p, 8);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline float GetF32(const unsigned char* p) {
    uint32_t u = static_cast<uint32_t>(GetLe(p, 4));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
