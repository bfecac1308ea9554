// Macintosh resource forks and MacBinary files built as the Macintosh writes them, for the tests of the
// fork reader and of the pictures that live in forks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace macfork {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& ioBytes, size_t inAt, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioBytes[inAt + i] = static_cast<uint8_t>(inValue >> (24 - 8 * i));
}
inline uint32_t Get32(const Bytes& inBytes, size_t inAt) {
    return uint32_t(inBytes[inAt]) << 24 | uint32_t(inBytes[inAt + 1]) << 16 | uint32_t(inBytes[inAt + 2]) << 8 | inBytes[inAt + 3];
}
inline void Append16(Bytes& ioBytes, uint32_t inValue) {
    ioBytes.push_back(static_cast<uint8_t>(inValue >> 8));
    ioBytes.push_back(static_cast<uint8_t>(inValue));
}
inline void Append32(Bytes& ioBytes, uint32_t inValue) {
    Append16(ioBytes, inValue >> 16);
    Append16(ioBytes, inValue & 0xFFFF);
}

struct Resource {
    uint32_t type;
    int16_t id;
    std::string data;
};

// A resource fork laid out as the Macintosh writes it: header, data, then the map. Resources of one type
// must be adjacent in inResources.
inline Bytes BuildFork(const std::vector<Resource>& inResources) {
    Bytes theData;
    std::vector<uint32_t> theOffsets;
    for (const Resource& theResource : inResources) {
        theOffsets.push_back(static_cast<uint32_t>(theData.size()));
        Append32(theData, static_cast<uint32_t>(theResource.data.size()));
        theData.insert(theData.end(), theResource.data.begin(), theResource.data.end());
    }
    std::vector<uint32_t> theTypes;
    for (const Resource& theResource : inResources)
        if (theTypes.empty() || theTypes.back() != theResource.type) theTypes.push_back(theResource.type);

    Bytes theMap(24, 0);
    Append16(theMap, 28);  // type list offset
    Append16(theMap, 0);   // name list offset (unused here)
    Append16(theMap, static_cast<uint32_t>(theTypes.size() - 1));
    uint32_t theReferences = 2 + 8 * static_cast<uint32_t>(theTypes.size());
    for (uint32_t theType : theTypes) {
        uint32_t theCount = 0;
        for (const Resource& theResource : inResources) theCount += theResource.type == theType;
        Append32(theMap, theType);
        Append16(theMap, theCount - 1);
        Append16(theMap, theReferences);
        theReferences += 12 * theCount;
    }
    for (size_t i = 0; i < inResources.size(); ++i) {
        Append16(theMap, static_cast<uint16_t>(inResources[i].id));
        Append16(theMap, 0xFFFF);
        theMap.push_back(0);
        theMap.push_back(static_cast<uint8_t>(theOffsets[i] >> 16));
        Append16(theMap, theOffsets[i] & 0xFFFF);
        Append32(theMap, 0);
    }
    // The header, the data and the map, each copied into its place.
    Bytes theFork(16 + theData.size() + theMap.size(), 0);
    Put32(theFork, 0, 16);
    Put32(theFork, 4, static_cast<uint32_t>(16 + theData.size()));
    Put32(theFork, 8, static_cast<uint32_t>(theData.size()));
    Put32(theFork, 12, static_cast<uint32_t>(theMap.size()));
    std::copy(theData.begin(), theData.end(), theFork.begin() + 16);
    std::copy(theMap.begin(), theMap.end(), theFork.begin() + 16 + std::ptrdiff_t(theData.size()));
    return theFork;
}

// A MacBinary file: its header, the data fork padded to 128 bytes, then the resource fork.
inline Bytes MacBinaryOf(const std::string& inData, const Bytes& inFork) {
    const size_t theForkStart = 128 + (inData.size() + 127) / 128 * 128;
    Bytes theFile(theForkStart + inFork.size(), 0);
    Put32(theFile, 83, static_cast<uint32_t>(inData.size()));
    Put32(theFile, 87, static_cast<uint32_t>(inFork.size()));
    for (size_t i = 0; i < inData.size(); ++i) theFile[128 + i] = static_cast<uint8_t>(inData[i]);
    for (size_t i = 0; i < inFork.size(); ++i) theFile[theForkStart + i] = inFork[i];
    return theFile;
}

}  // namespace macfork
