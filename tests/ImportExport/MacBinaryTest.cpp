// The MacBinary view: which bytes count as a MacBinary file, and where its data fork lies.
#include "ImportExport/MacBinary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stores the value big-endian, as MacBinary and resource fork headers hold it: 100 becomes 00 00
// 00 64 in hex.
void Put32(std::string& ioBytes, size_t inAt, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioBytes[inAt + i] = char(inValue >> (24 - 8 * i));
}

// A header, inDataLength bytes of data fork padded to 128, inShift stray bytes, and an empty resource
// fork (a 16-byte header and a 16-byte map).
std::string MacBinaryFile(uint32_t inDataLength, size_t inShift = 0, bool inWithFork = true) {
    std::string theBytes(128, '\0');
    Put32(theBytes, 83, inDataLength);
    Put32(theBytes, 87, inWithFork ? 32 : 0);
    theBytes.append(inDataLength, 'd');
    // 100 bytes need 28 of padding; the outer remainder keeps 0 or 128 bytes from gaining a whole
    // extra block. The stray bytes then push the fork off its 128-byte boundary.
    theBytes.append((128 - inDataLength % 128) % 128 + inShift, '\0');
    if (inWithFork) {
        const size_t theFork = theBytes.size();
        theBytes.append(32, '\0');
        // Data and map both start at offset 16, since the data length at +8 stays 0; the map's 16
        // bytes end the fork at 32.
        Put32(theBytes, theFork, 16);
        Put32(theBytes, theFork + 4, 16);
        Put32(theBytes, theFork + 12, 16);
    }
    return theBytes;
}

TEST(MacBinaryTest, WhatCountsAsMacBinary) {
    std::string theTopBit = MacBinaryFile(100);
    // Byte 83 is the length's highest, so the length becomes 0x80000064, negative if read as
    // signed.
    theTopBit[83] = char(0x80);
    std::string theHuge = MacBinaryFile(100);
    // Claims 5000 bytes where the whole file has 288: 128 of header, 128 of padded data and 32 of
    // fork.
    Put32(theHuge, 83, 5000);
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // With a shift of 5 the fork starts at 261 instead of 256; the 160 bytes are the header and
    // the fork alone.
    const Case kCases[] = {
        {"a data fork and a resource fork", MacBinaryFile(100), true},
        {"a fork shifted from its aligned place is found", MacBinaryFile(100, 5), true},
        {"both forks empty in 160 bytes", MacBinaryFile(0), true},
        {"127 bytes are never MacBinary", std::string(127, '\0'), false},
        {"a data-fork length with the top bit set", theTopBit, false},
        {"a data fork longer than the bytes", theHuge, false},
        {"a well-formed header without a resource fork", MacBinaryFile(100, 0, false), false},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        const MacBinary theView(reinterpret_cast<const uint8_t*>(theCase.bytes.data()), int32_t(theCase.bytes.size()));
        EXPECT_EQ(theView.IsValid(), theCase.valid);
    }
    const std::string theFile = MacBinaryFile(100);
    const MacBinary theView(reinterpret_cast<const uint8_t*>(theFile.data()), int32_t(theFile.size()));
    // The length is the 100 bytes the header states, without the padding up to 128.
    EXPECT_EQ(theView.DataForkLength(), 100u);
    EXPECT_EQ(theView.ResourceForkLength(), 32u);
    EXPECT_FALSE(MacBinary(nullptr, 500).IsValid());
}

}  // namespace
