// A bit vector whose bytes are allocated on first use: the capacity is a positive multiple of 8 bits
// and the block holds one spare byte. Owns its block.
#pragma once

#include <cstdint>

class BitVec {
public:
    uint32_t bits;           // capacity, a multiple of 8 (8 for a request of 0)
    uint8_t* data = nullptr;

    explicit BitVec(uint32_t inBits);
    BitVec(const BitVec&) = delete;
    BitVec& operator=(const BitVec&) = delete;
    ~BitVec();

    // Allocates bits / 8 + 1 cleared bytes unless they exist.
    void alloc();
};
