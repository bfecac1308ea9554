#include "Graphics/Metadata/IPTCUtils.h"

#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/ValueText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

struct DataSetName {
    int32_t dataSet;
    const char* name;
};

// Record 2, the application record.
constexpr DataSetName kRecord2Names[] = {
    {0, "Record Version"}, {3, "Object Type Reference"}, {4, "Object Attribute Reference"}, {5, "Object Name"},
    {7, "Edit Status"}, {8, "Editorial Update"}, {10, "Urgency"}, {12, "Subject Reference"}, {15, "Category"},
    {20, "Supplemental Category"}, {22, "Fixture Identifier"}, {25, "Keyword"}, {26, "Content Location Code"},
    {27, "Content Location Name"}, {30, "Release Date"}, {35, "Release Time"}, {37, "Expiration Date"},
    {38, "Expiration Time"}, {40, "Special Instructions"}, {42, "Action Advised"}, {45, "Reference Service"},
    {47, "Reference Date"}, {50, "Reference Number"}, {55, "Date Created"}, {60, "Time Created"},
    {62, "Digital Creation Date"}, {63, "Digital Creation Time"}, {65, "Originating Program"},
    {70, "Program Version"}, {75, "Object Cycle"}, {80, "Byline"}, {85, "Byline Title"}, {90, "City"},
    {92, "Sub-location"}, {95, "Province-State"}, {100, "Country Code"}, {101, "Country Name"},
    {103, "Original Transmission Reference"}, {105, "Headline"}, {110, "Credit"}, {115, "Source"},
    {116, "Copyright Notice"}, {118, "Contact"}, {120, "Caption"}, {121, "Local Caption"}, {122, "Caption Writer"},
    {130, "Image Type"}, {131, "Image Orientation"}, {135, "Language Identifier"}, {150, "Audio Type"},
    {151, "Audio Sampling Rate"}, {152, "Audio Sampling Resolution"}, {153, "Audio Duration"},
    {154, "Audio Outcue"}, {200, "ObjectData Preview File Format"},
    {201, "ObjectData Preview File Format Version"}, {202, "ObjectData Preview Data"},
};
static_assert(std::size(kRecord2Names) == 57);

constexpr uint8_t kTagMarker = 0x1C;
constexpr int32_t kMaxRecord = 100;
constexpr char kPhotoshopHeader[] = "Photoshop 3.0";  // written with its NUL

void PutBE16(std::vector<uint8_t>& ioBuffer, uint32_t inValue) {
    ioBuffer.push_back(uint8_t(inValue >> 8));
    ioBuffer.push_back(uint8_t(inValue));
}

void PutBE32(std::vector<uint8_t>& ioBuffer, uint32_t inValue) {
    PutBE16(ioBuffer, inValue >> 16);
    PutBE16(ioBuffer, inValue);
}

// Two bytes big-endian; -1 when either is missing.
int32_t ReadBE16(ByteSource& inSource) {
    const int32_t theHigh = inSource.ReadByte();
    const int32_t theLow = inSource.ReadByte();
    return theHigh < 0 || theLow < 0 ? -1 : (theHigh << 8) | theLow;
}

}  // namespace

const char* IPTCDataSetName(int32_t inRecord, int32_t inDataSet) {
    if (inRecord != 2) return "";
    for (const DataSetName& theRow : kRecord2Names)
        if (theRow.dataSet == inDataSet) return theRow.name;
    return "";
}

bool ParseIPTCField(std::string_view inKey, int32_t& outRecord, int32_t& outDataSet, std::string& outName) {
    outRecord = outDataSet = 0;
    outName.clear();
    if (inKey.size() > 1 && inKey[1] == ':' && inKey.size() < 256) {
        std::string theKey(inKey);
        theKey[1] = ' ';
        long theRecord = 0, theDataSet = 0;
        if (std::sscanf(theKey.c_str(), "%ld %ld", &theRecord, &theDataSet) == 2) {
            outRecord = int32_t(theRecord);
            outDataSet = int32_t(theDataSet);
            outName = IPTCDataSetName(outRecord, outDataSet);
            return true;
        }
    }
    for (const DataSetName& theRow : kRecord2Names) {
        if (EqualsNoCase(inKey, theRow.name)) {
            outRecord = 2;
            outDataSet = theRow.dataSet;
            outName = theRow.name;
            return true;
        }
    }
    return false;
}

int32_t ReadBE32(ByteSource& inSource) {
    uint32_t theValue = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t theByte = inSource.ReadByte();
        if (theByte < 0) return -1;
        theValue = (theValue << 8) | uint32_t(theByte);
    }
    return int32_t(theValue);
}

void WritePascalString(std::vector<uint8_t>& ioBuffer, std::string_view inText) {
    const size_t theLength = inText.size() % 256;
    ioBuffer.push_back(uint8_t(theLength));
    ioBuffer.insert(ioBuffer.end(), inText.begin(), inText.begin() + theLength);
}

int32_t FindPhotoshopResource(ByteSource& inBlock, int32_t inId, MemSource& outSource) {
    inBlock.Seek(0);
    outSource.SetData(nullptr, 0);
    int32_t theOthers = 0;
    while (inBlock.GetSize() - inBlock.Tell() >= 4) {
        if (std::memcmp(inBlock.GetCurrent(), "8BIM", 4) != 0) {
            inBlock.Skip(1);
            continue;
        }
        inBlock.Skip(4);
        const int32_t theId = ReadBE16(inBlock);
        const int32_t theNameLength = inBlock.ReadByte();
        if (theId < 0 || theNameLength < 0) break;
        inBlock.Skip(uint64_t(theNameLength) + (theNameLength % 2 == 0 ? 1 : 0));
        const int32_t theSize = ReadBE32(inBlock);
        if (theSize < 0) break;
        const uint64_t theLeft = inBlock.GetSize() - inBlock.Tell();
        const uint8_t* theData = inBlock.GetCurrent();
        inBlock.Skip(uint64_t(theSize));
        if (theId == inId) {
            outSource.SetData(theData, std::min<uint64_t>(uint64_t(theSize), theLeft));
            break;
        }
        ++theOthers;
    }
    return theOthers;
}

void ReadPhotoshopResolution(ByteSource& inResource, double& outHorizontal, double& outVertical) {
    outHorizontal = outVertical = 72.0;
    if (inResource.GetSize() < 16) return;
    inResource.Seek(0);
    auto theFixed = [](uint32_t inValue, double& outValue) {
        if (inValue != 0) outValue = double(inValue >> 16) + double(inValue & 0xFFFF) / 65535.0;
    };
    theFixed(uint32_t(ReadBE32(inResource)), outHorizontal);
    inResource.Skip(4);
    theFixed(uint32_t(ReadBE32(inResource)), outVertical);
}

int32_t EnumIPTCDataSets(ByteSource& inBlock, const IPTCDataSetProc& inProc) {
    int32_t theCount = 0;
    bool theStarted = false;
    for (;;) {
        const int32_t theByte = inBlock.ReadByte();
        if (theByte < 0) return theCount;
        if (theByte != kTagMarker) {
            if (theStarted) return -1;
            continue;
        }
        theStarted = true;
        const int32_t theRecord = inBlock.ReadByte();
        const int32_t theDataSet = inBlock.ReadByte();
        const int32_t theHigh = inBlock.ReadByte();
        if (theRecord < 0 || theDataSet < 0 || theHigh < 0) return -1;
        if (theHigh & 0x80) return 0;
        const int32_t theLow = inBlock.ReadByte();
        if (theLow < 0) return -1;
        const uint32_t theLength = (uint32_t(theHigh) << 8) | uint32_t(theLow);
        if (inBlock.GetSize() - inBlock.Tell() < theLength) return -1;
        const uint8_t* theData = inBlock.GetCurrent();
        inBlock.Skip(theLength);
        inProc(theRecord, theDataSet, IPTCDataSetName(theRecord, theDataSet), theData, theLength);
        ++theCount;
    }
}

std::vector<uint8_t> BuildIPTCBlock(std::span<const IPTCItemView> inItems) {
    int32_t theSmallest = kMaxRecord, theLargest = 0;
    size_t theSize = 20;
    for (const IPTCItemView& theItem : inItems) {
        theSmallest = std::min(theSmallest, std::max(theItem.record, 0));
        theLargest = std::max(theLargest, theItem.record);
        if (theItem.length < kMaxIPTCDataSet) theSize += theItem.length + 20;
    }
    theLargest = std::min(theLargest, kMaxRecord);
    std::vector<uint8_t> theBlock;
    theBlock.reserve(theSize);
    for (int32_t theRecord = theSmallest; theRecord <= theLargest; ++theRecord) {
        bool theOpened = false;
        for (const IPTCItemView& theItem : inItems) {
            if (theItem.record != theRecord) continue;
            if (!theOpened) {
                theBlock.insert(theBlock.end(), {kTagMarker, uint8_t(theRecord), 0, 0, 2, 0, 4});
                theOpened = true;
            }
            if (theItem.dataSet == 0 || theItem.length >= kMaxIPTCDataSet) continue;
            theBlock.insert(theBlock.end(), {kTagMarker, uint8_t(theRecord), uint8_t(theItem.dataSet)});
            PutBE16(theBlock, uint32_t(theItem.length));
            if (theItem.length) theBlock.insert(theBlock.end(), theItem.data, theItem.data + theItem.length);
        }
    }
    return theBlock;
}

std::vector<uint8_t> BuildPhotoshopResource(uint16_t inId, std::string_view inName, std::span<const uint8_t> inData) {
    // The header (with its NUL) and the signature, then the id, the name, the length and the data, the name
    // and the data each padded to an even length.
    std::vector<uint8_t> theBuffer(std::begin(kPhotoshopHeader), std::end(kPhotoshopHeader));
    for (const char theByte : {'8', 'B', 'I', 'M'}) theBuffer.push_back(uint8_t(theByte));
    theBuffer.reserve(theBuffer.size() + 2 + 256 + 4 + inData.size() + 2);
    PutBE16(theBuffer, inId);
    WritePascalString(theBuffer, inName);
    if (theBuffer.size() % 2) theBuffer.push_back(0);
    PutBE32(theBuffer, uint32_t(inData.size()));
    theBuffer.insert(theBuffer.end(), inData.begin(), inData.end());
    if (theBuffer.size() % 2) theBuffer.push_back(0);
    return theBuffer;
}
