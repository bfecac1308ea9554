// The RC4 stream cipher of encrypted PDF files: a key schedule, then a keystream XORed onto the bytes
// (encryption and decryption alike). One state per keystream; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct RC4State {
    uint8_t perm[256];
    uint8_t i;
    uint8_t j;
};

// The key schedule over a key of at least one byte.
void RC4Init(const uint8_t* inKey, size_t inKeyLength, RC4State& outState);
// Encrypts or decrypts in place, continuing the state's keystream.
void RC4Crypt(uint8_t* ioData, size_t inLength, RC4State& ioState);
// RC4 with a fresh key schedule over the bytes in place; nothing without a key.
void RC4Apply(const uint8_t* inKey, size_t inKeyLength, uint8_t* ioData, size_t inLength);
