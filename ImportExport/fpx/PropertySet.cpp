/*
 * Builds a property set stream in memory, with its numbers little-endian. Each Add method encodes
 * its value at once, as a type word, the value and any padding, and appends it to the list.
 * Serialize then writes a table of ids and offsets, the values in the same order, and the stream
 * header in front. Since the stored values are multiples of four bytes long, their sizes alone
 * give aligned offsets. Ids are not checked for duplicates.
 */
#include "ImportExport/fpx/PropertySet.h"

#include <cstring>

namespace {

enum VarType : uint32_t { kI2 = 2, kR4 = 4, kUI4 = 19, kLPSTR = 30, kBlob = 65, kVector = 0x1000 };

void Put32(std::vector<uint8_t>& ioOut, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioOut.push_back(uint8_t(inValue >> (8 * i)));
}

void Put16(std::vector<uint8_t>& ioOut, uint16_t inValue) {
    ioOut.push_back(uint8_t(inValue));
    ioOut.push_back(uint8_t(inValue >> 8));
}

void Pad(std::vector<uint8_t>& ioOut) {
    while (ioOut.size() % 4) ioOut.push_back(0);
}

}  // namespace

// The three numbers are written low byte first, so 0xC154 becomes 54 C1, while the last eight
// bytes are copied in the order given.
PropertySet::Guid PropertySet::MakeGuid(uint32_t inData1, uint16_t inData2, uint16_t inData3, const uint8_t (&inData4)[8]) {
    Guid theGuid;
    Put32(theGuid, inData1);
    Put16(theGuid, inData2);
    Put16(theGuid, inData3);
    theGuid.insert(theGuid.end(), inData4, inData4 + 8);
    return theGuid;
}

PropertySet::PropertySet() {
    std::vector<uint8_t> theValue;
    Put32(theValue, kI2);
    Put16(theValue, 1252);
    Pad(theValue);
    mProperties.push_back({1, theValue});
}

void PropertySet::AddUI4(uint32_t inId, uint32_t inValue) {
    std::vector<uint8_t> theValue;
    Put32(theValue, kUI4);
    Put32(theValue, inValue);
    mProperties.push_back({inId, theValue});
}

void PropertySet::AddR4(uint32_t inId, float inValue) {
    std::vector<uint8_t> theValue;
    Put32(theValue, kR4);
    // The float's bits are stored, not its value converted to an integer: 1.0f goes out as
    // 0x3F800000.
    uint32_t theBits;
    std::memcpy(&theBits, &inValue, 4);
    Put32(theValue, theBits);
    mProperties.push_back({inId, theValue});
}

void PropertySet::AddText(uint32_t inId, const std::string& inText) {
    std::vector<uint8_t> theValue;
    Put32(theValue, kLPSTR);
    // The length counts the closing zero but not the padding: "abcd" states 5, and the whole value
    // takes 4 + 4 + 5 = 13 bytes, padded to 16.
    Put32(theValue, uint32_t(inText.size() + 1));
    theValue.insert(theValue.end(), inText.begin(), inText.end());
    theValue.push_back(0);
    Pad(theValue);
    mProperties.push_back({inId, theValue});
}

void PropertySet::AddBlob(uint32_t inId, const std::vector<uint8_t>& inBytes) {
    std::vector<uint8_t> theValue;
    Put32(theValue, kBlob);
    Put32(theValue, uint32_t(inBytes.size()));
    theValue.insert(theValue.end(), inBytes.begin(), inBytes.end());
    Pad(theValue);
    mProperties.push_back({inId, theValue});
}

void PropertySet::AddUI4Vector(uint32_t inId, const std::vector<uint32_t>& inValues) {
    std::vector<uint8_t> theValue;
    Put32(theValue, kVector | kUI4);
    Put32(theValue, uint32_t(inValues.size()));
    for (uint32_t v : inValues) Put32(theValue, v);
    mProperties.push_back({inId, theValue});
}

std::vector<uint8_t> PropertySet::Serialize(const Guid& inFormatId) const {
    std::vector<uint8_t> theSection;
    // Offsets count from the start of the section, so the first value follows two words and 8
    // bytes per property: at 32 with three properties.
    const uint32_t theTable = 8 + 8 * uint32_t(mProperties.size());
    Put32(theSection, 0);  // size, patched below
    Put32(theSection, uint32_t(mProperties.size()));
    uint32_t theOffset = theTable;
    for (const Property& theProperty : mProperties) {
        Put32(theSection, theProperty.id);
        Put32(theSection, theOffset);
        theOffset += uint32_t(theProperty.value.size());
    }
    for (const Property& theProperty : mProperties)
        theSection.insert(theSection.end(), theProperty.value.begin(), theProperty.value.end());
    const uint32_t theSize = uint32_t(theSection.size());
    // The size includes these four bytes themselves.
    for (int i = 0; i < 4; ++i) theSection[i] = uint8_t(theSize >> (8 * i));

    std::vector<uint8_t> theStream;
    Put16(theStream, 0xFFFE);  // byte order
    Put16(theStream, 0);       // version
    Put32(theStream, 0x00020006);  // system: Windows 6.2
    theStream.insert(theStream.end(), 16, 0);  // class id
    Put32(theStream, 1);  // one section
    theStream.insert(theStream.end(), inFormatId.begin(), inFormatId.end());
    // 2 + 2 + 4 + 16 + 4 + 16 + 4 bytes, which holds only while the format id is exactly 16 bytes
    // long.
    Put32(theStream, 48);  // the section follows the header
    theStream.insert(theStream.end(), theSection.begin(), theSection.end());
    return theStream;
}
