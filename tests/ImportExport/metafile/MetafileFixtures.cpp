/*
 * Builds WMF and EMF files in memory, one record at a time, for tests that need exact bytes.
 * Record packs its numbers and passes them to RecordBytes, which pads them, puts size and type in
 * front and appends the result to mRecords. Finish adds the closing record and only then writes
 * the header, whose totals depend on all the records. It appends to the same mRecords, so it must
 * be called once, after the last record.
 */
#include "tests/ImportExport/metafile/MetafileFixtures.h"

#include <cstring>

namespace metafiletest {

Bytes& Bytes::F32(float v) {
    uint32_t theBits;
    std::memcpy(&theBits, &v, 4);
    return U32(theBits);
}

// Overwrites four bytes already written, lowest first, and never extends the data, so inAt + 4
// must not exceed its size.
void Bytes::Put32(size_t inAt, uint32_t v) {
    for (int i = 0; i < 4; ++i) mBytes[inAt + i] = char(v >> (8 * i));
}

WMF& WMF::Record(uint16_t inFunction, std::initializer_list<int32_t> inWords) {
    Bytes theParameters;
    // Negative numbers keep their two's complement form: -1 becomes 0xFFFF.
    for (int32_t w : inWords) theParameters.U16(uint16_t(w));
    return RecordBytes(inFunction, theParameters.Get());
}

WMF& WMF::RecordBytes(uint16_t inFunction, const std::string& inParameters) {
    std::string theParameters = inParameters;
    if (theParameters.size() % 2) theParameters += '\0';
    // WMF sizes count 16-bit words, including 3 for the size and function fields: 5 bytes are
    // padded to 6 and give 3 + 3 = 6.
    const uint32_t theWords = uint32_t(3 + theParameters.size() / 2);
    mRecords.U32(theWords).U16(inFunction).Raw(theParameters);
    mLargest = std::max(mLargest, theWords);
    return *this;
}

std::string WMF::Finish(bool inPlaceable, int16_t inRight, int16_t inBottom, uint16_t inInch) {
    mRecords.U32(3).U16(0);
    Bytes theFile;
    if (inPlaceable) {
        theFile.U32(0x9AC6CDD7).U16(0).U16(0).U16(0).U16(uint16_t(inRight)).U16(uint16_t(inBottom)).U16(inInch).U32(0).U16(0);
    }
    // The total is in words too, 9 of them for this header; the placeable prefix is left out.
    theFile.U16(1).U16(9).U16(0x0300).U32(uint32_t(9 + mRecords.Size() / 2)).U16(8).U32(mLargest).U16(0);
    return theFile.Get() + mRecords.Get();
}

EMF& EMF::Record(uint32_t inType, std::initializer_list<uint32_t> inWords) {
    Bytes theParameters;
    for (uint32_t w : inWords) theParameters.U32(w);
    return RecordBytes(inType, theParameters.Get());
}

EMF& EMF::RecordBytes(uint32_t inType, const std::string& inParameters) {
    std::string theParameters = inParameters;
    while (theParameters.size() % 4) theParameters += '\0';
    // EMF sizes are in bytes and include the 8 of type and size: 5 bytes are padded to 8 and give
    // 16.
    mRecords.U32(inType).U32(uint32_t(8 + theParameters.size())).Raw(theParameters);
    ++mCount;
    return *this;
}

std::string EMF::Finish() {
    mRecords.U32(14).U32(20).U32(0).U32(0).U32(20);
    ++mCount;
    Bytes theHeader;
    theHeader.U32(1).U32(88);
    theHeader.U32(0).U32(0).U32(uint32_t(mWidth)).U32(uint32_t(mHeight));                  // bounds
    theHeader.U32(0).U32(0).U32(uint32_t(mWidth * 100)).U32(uint32_t(mHeight * 100));      // frame, 0.01 mm
    theHeader.U32(0x464D4520).U32(0x10000).U32(uint32_t(88 + mRecords.Size())).U32(mCount);
    theHeader.U16(16).U16(0).U32(0).U32(0).U32(0);
    // One pixel per millimetre, which is why the frame is 100 times the bounds.
    theHeader.U32(1000).U32(1000).U32(1000).U32(1000);  // device pixels, millimetres
    return theHeader.Get() + mRecords.Get();
}

std::string TwoByTwoDIB() {
    Bytes theDIB;
    // Each row takes 2 * 3 = 6 bytes, padded to 8, hence the image size of 16.
    theDIB.U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    // Bottom row first: blue, white; then red, green. Rows padded to 8 bytes.
    theDIB.U8(255).U8(0).U8(0).U8(255).U8(255).U8(255).U16(0);
    // Bytes go blue, green, red, so 0 0 255 is red.
    theDIB.U8(0).U8(0).U8(255).U8(0).U8(255).U8(0).U16(0);
    return theDIB.Get();
}

}  // namespace metafiletest
