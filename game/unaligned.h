// Integers at any byte offset in memory, in the machine's byte order: the one
// way the heap reads its block headers and the art code reads loaded frame
// files, whose fields follow one another without alignment.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t unaligned_u16(const unsigned char* at) {
    uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline int16_t unaligned_i16(const unsigned char* at) {
    int16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline uint32_t unaligned_u32(const unsigned char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline int32_t unaligned_i32(const unsigned char* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void unaligned_put_u16(unsigned char* at, uint16_t value) {
    std::memcpy(at, &value, sizeof value);
}

inline void unaligned_put_i16(unsigned char* at, int16_t value) {
    std::memcpy(at, &value, sizeof value);
}

inline void unaligned_put_u32(unsigned char* at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

inline void unaligned_put_i32(unsigned char* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}
