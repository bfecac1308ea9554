/*
 * Splices a shared tables stream in front of a strip so that the two decode as one JPEG. Join
 * scans both inputs for marker flags and then picks the bare strip or a joined copy. Because a
 * scan leaves its source at the end, Join rewinds each one straight after scanning it.
 */
#include "ImportExport/jpeg/JpegStripJoiner.h"

#include "Utilities/Files/MemSource.h"
#include "Utilities/Errors/ErrorList.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t MarkerFlag(uint8_t inMarker) {
    switch (inMarker) {
    case 0xD8: return kJpegSOI;
    case 0xD9: return kJpegEOI;
    case 0xC0: return kJpegSOF0;
    case 0xC1: return kJpegSOF1;
    case 0xDA: return kJpegSOS;
    case 0xDB: return kJpegDQT;
    case 0xC4: return kJpegDHT;
    default: return 0;
    }
}

}  // namespace

uint32_t ScanJpegMarkers(ByteSource& inSource) {
    uint32_t theFlags = 0;
    const uint8_t* theData = inSource.GetData();
    const uint64_t theSize = theData ? inSource.GetSize() : 0;
    // Stopping one byte early keeps the byte after an 0xFF readable; empty and one-byte sources
    // give no flags.
    for (uint64_t i = 0; i + 1 < theSize; ++i)
        if (theData[i] == 0xFF) theFlags |= MarkerFlag(theData[++i]);
    inSource.Seek(theSize);
    return theFlags;
}

bool JpegStripJoiner::Join(ErrorList* ioErrors, ByteSource& inStrip, ByteSource& inTables, ByteSource*& outSource,
                           std::unique_ptr<ByteSource>& outJoined) {
    outJoined.reset();
    outSource = &inStrip;
    const uint32_t kWholeStrip = kJpegSOI | kJpegEOI | kJpegSOS;
    const bool theStripWhole = (ScanJpegMarkers(inStrip) & kWholeStrip) == kWholeStrip;
    inStrip.Seek(0);
    if (!theStripWhole) return false;
    if (!inTables.GetData() || inTables.GetSize() == 0) return true;

    const uint32_t theTables = ScanJpegMarkers(inTables);
    inTables.Seek(0);
    const uint64_t theTablesSize = inTables.GetSize(), theStripSize = inStrip.GetSize();
    if ((theTables & (kJpegSOI | kJpegEOI)) != (kJpegSOI | kJpegEOI) || !(theTables & (kJpegDQT | kJpegDHT)) ||
        theTablesSize == 2 || theStripSize == 2)
        return false;

    // Both hold at least two markers of two bytes each, so neither length falls below 4.
    const uint64_t theTablesPart = theTablesSize - 2, theStripPart = theStripSize - 2;
    // Dropping one closing and one opening marker leaves a single pair: tables of 300 bytes and a
    // strip of 1000 give 298 + 998 = 1296.
    const uint64_t theJoinedSize = theTablesPart + theStripPart;
    uint8_t* theBlock = mBuffer && theJoinedSize <= mBufferSize ? mBuffer : nullptr;
    const bool theOwnBlock = theBlock == nullptr;
    // Where size_t is narrower than 64 bits, a larger length would be cut short in the malloc
    // call.
    if (theOwnBlock && theJoinedSize <= SIZE_MAX) theBlock = static_cast<uint8_t*>(std::malloc(theJoinedSize));
    if (!theBlock) {
        if (ioErrors) ioErrors->AddError("TIFF/JPEG: Unable to allocate jpeg strip memory");
        return false;
    }
    std::memcpy(theBlock, inTables.GetData(), theTablesPart);
    std::memcpy(theBlock + theTablesPart, inStrip.GetData() + 2, theStripPart);
    auto theJoined = std::make_unique<MemSource>(theBlock, theJoinedSize);
    // A borrowed mBuffer stays with its owner, and the next join that fits overwrites it.
    theJoined->SetOwnsData(theOwnBlock);
    outJoined = std::move(theJoined);
    outSource = outJoined.get();
    return true;
}
