// The fuzz input as the geometry targets consume it: bytes one at a time, and numbers as eight raw bytes
// (a double, any bit pattern) or, near the end, as the last byte's value. Reading past the end gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    bool more() const { return size > 0; }
    uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    double number() {
        double v = 0;
        if (size >= sizeof v) {
            std::memcpy(&v, data, sizeof v);
            data += sizeof v;
            size -= sizeof v;
        } else {
            v = byte();
        }
        return v;
    }
};
