// MacBinary: a read-only view that tells whether bytes in memory form a usable MacBinary file (a
// 128-byte header, the data fork, the resource fork) and where its data fork lies. The view borrows
// the bytes; any thread may use its own view.
#pragma once

#include <cstdint>

class MacBinary {
public:
    static constexpr uint32_t kHeaderSize = 128;  // the data fork begins here

    MacBinary(const uint8_t* inData, int32_t inLength) : mData(inData), mLength(inLength) {}

    uint32_t DataForkLength() const;      // big-endian at offset 83
    uint32_t ResourceForkLength() const;  // big-endian at offset 87
    // At least 128 bytes, both fork lengths below 2^31, the data fork within the bytes, and a valid
    // resource fork found after it that ends within the bytes. Nothing else of the header counts.
    bool IsValid() const;

private:
    const uint8_t* mData;
    int32_t mLength;
};
