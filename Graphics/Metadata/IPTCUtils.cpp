/*
 * Reads and writes IPTC datasets and the "8BIM" resources of a Photoshop block that can carry
 * them. One walker finds the resources, both for looking one up by id and for replacing it, and
 * one appender writes them for fresh and for replaced blocks, so both sides must agree on padding
 * and byte order. The dataset reader hands each tagged value to a callback, and the builder writes
 * the same layout from a list of items. The name table serves lookups in both directions. Nothing
 * here keeps state between calls; multi-byte numbers are big-endian throughout.
 */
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
// Fails the build when a row is lost or added without the count being changed with it.
static_assert(std::size(kRecord2Names) == 57);

constexpr uint8_t kTagMarker = 0x1C;
// The highest record number BuildIPTCBlock writes; items above it are left out.
constexpr int32_t kMaxRecord = 100;
constexpr uint32_t kExtendedLength = 0x8004;  // an extended dataset's length field: four length bytes follow
constexpr char kPhotoshopHeader[] = "Photoshop 3.0";  // written with its NUL

// Only the low 16 bits are written. PutBE32 relies on that when it passes the whole value for its
// second half.
void PutBE16(std::vector<uint8_t>& ioBuffer, uint32_t inValue) {
    ioBuffer.push_back(uint8_t(inValue >> 8));
    ioBuffer.push_back(uint8_t(inValue));
}

void PutBE32(std::vector<uint8_t>& ioBuffer, uint32_t inValue) {
    PutBE16(ioBuffer, inValue >> 16);
    PutBE16(ioBuffer, inValue);
}

// One resource of a block: where its "8BIM" starts, where its data lies (cut to the block) and where it
// ends, after its pad byte when the data's size is odd and a zero byte follows.
struct ResourceSpan {
    int32_t id = 0;
    // Offsets count from the start of the block, while size is a length. The range from begin to
    // end is what ReplacePhotoshopResource cuts out, so it has to cover signature, id, name,
    // length, data and pad.
    size_t begin = 0, data = 0, size = 0, end = 0;
};

uint32_t BE32At(const uint8_t* inBytes) {
    return uint32_t(inBytes[0]) << 24 | uint32_t(inBytes[1]) << 16 | uint32_t(inBytes[2]) << 8 | inBytes[3];
}

// Walks the "8BIM" resources of a block from its start, stepping a byte at a time over anything else (pad
// bytes included), and hands each to inProc until it answers false. A name or a size cut by the end of
// the block, or a size of 2 GiB or more, ends the walk.
template <typename Proc>
void WalkPhotoshopResources(std::span<const uint8_t> inBlock, Proc&& inProc) {
    const size_t theSize = inBlock.size();
    size_t thePos = 0;
    // thePos never passes theSize, which keeps this unsigned subtraction from wrapping. Each
    // advance below is either checked first or limited by a minimum.
    while (theSize - thePos >= 4) {
        if (std::memcmp(inBlock.data() + thePos, "8BIM", 4) != 0) {
            ++thePos;
            continue;
        }
        ResourceSpan theResource;
        theResource.begin = thePos;
        thePos += 4;
        if (theSize - thePos < 3) return;
        theResource.id = int32_t(inBlock[thePos]) << 8 | inBlock[thePos + 1];
        const size_t theNameLength = inBlock[thePos + 2];
        // Skips the id (2 bytes), the length byte, the name and its pad. Length byte and name
        // together take an even number of bytes: a name of 4 moves 3 + 4 + 1 = 8 bytes, a name of
        // 5 moves 3 + 5 = 8, and an empty one moves 4.
        thePos = std::min(theSize, thePos + 3 + theNameLength + (theNameLength % 2 == 0 ? 1 : 0));
        if (theSize - thePos < 4) return;
        const uint32_t theDataSize = BE32At(inBlock.data() + thePos);
        if (theDataSize >= 0x80000000u) return;
        thePos += 4;
        theResource.data = thePos;
        theResource.size = std::min<size_t>(theDataSize, theSize - thePos);
        thePos += theResource.size;
        theResource.end = thePos;
        // The pad is taken only if it is there and zero, so a block written without padding still
        // has its next "8BIM" found at once. Data cut by the end of the block has no pad to look
        // for.
        if (theDataSize % 2 && theResource.size == theDataSize && thePos < theSize && inBlock[thePos] == 0)
            ++theResource.end;
        if (!inProc(theResource)) return;
    }
}

// Parity is measured from the resource's own start, not from the start of the buffer, because the
// resource may be placed after an odd number of copied bytes. The length field holds the unpadded
// size: with an empty name and 5 data bytes, the field says 5 and the resource takes 4 + 2 + 2 + 4
// + 5 + 1 = 18 bytes.
void AppendPhotoshopResource(std::vector<uint8_t>& ioBuffer, uint16_t inId, std::string_view inName,
                             std::span<const uint8_t> inData) {
    // The signature, the id, the name, the length and the data, the name and the data each padded to an
    // even length.
    const size_t theStart = ioBuffer.size();
    ioBuffer.reserve(theStart + 4 + 2 + 256 + 4 + inData.size() + 2);
    for (const char theByte : {'8', 'B', 'I', 'M'}) ioBuffer.push_back(uint8_t(theByte));
    PutBE16(ioBuffer, inId);
    WritePascalString(ioBuffer, inName);
    if ((ioBuffer.size() - theStart) % 2) ioBuffer.push_back(0);
    PutBE32(ioBuffer, uint32_t(inData.size()));
    ioBuffer.insert(ioBuffer.end(), inData.begin(), inData.end());
    if ((ioBuffer.size() - theStart) % 2) ioBuffer.push_back(0);
}

}  // namespace

// Scans for ISO 2022 escape sequences and ignores bytes outside them. The bytes 1B 2D 41 (ESC - A)
// give code page 28591, and 1B 25 47 (ESC % G) gives UTF-8 at once, whatever valid sets came
// before. A malformed or unlisted sequence met first ends the scan as unknown, and so does a value
// without any sequence.
IPTCCharset ReadIPTCCharset(std::span<const uint8_t> inValue) {
    // The final bytes of the 96-character sets of ISO 8859 and the code pages that convert them.
    struct Set {
        uint8_t finalByte;
        uint32_t codePage;
    };
    static constexpr Set kISO8859[] = {
        {'A', 28591}, {'B', 28592}, {'C', 28593}, {'D', 28594}, {'L', 28595}, {'G', 28596}, {'F', 28597},
        {'H', 28598}, {'M', 28599}, {'V', 28600}, {'T', 28601}, {'Y', 28603}, {'_', 28604}, {'b', 28605},
        {'f', 28606},
    };
    constexpr uint8_t kEscape = 0x1B;
    constexpr uint32_t kASCII = 20127;
    uint32_t theCodePage = 0;
    bool theASCII = false;
    for (size_t thePos = 0; thePos < inValue.size();) {
        if (inValue[thePos++] != kEscape) continue;
        // ESC, intermediate bytes (0x20-0x2F), a final byte (0x30-0x7E).
        const size_t theStart = thePos;
        while (thePos < inValue.size() && inValue[thePos] >= 0x20 && inValue[thePos] <= 0x2F) ++thePos;
        if (thePos == inValue.size() || inValue[thePos] < 0x30 || inValue[thePos] > 0x7E) return {IPTCCharset::kUnknown};
        const std::string_view theIntermediates(reinterpret_cast<const char*>(inValue.data()) + theStart, thePos - theStart);
        const uint8_t theFinal = inValue[thePos++];
        if ((theIntermediates == "%" && theFinal == 'G') ||
            (theIntermediates == "%/" && (theFinal == 'G' || theFinal == 'H' || theFinal == 'I')))
            return {IPTCCharset::kUtf8};
        // ASCII is only noted, since a later sequence may still name a fuller set.
        if (theIntermediates == "(" && theFinal == 'B') {
            theASCII = true;
            continue;
        }
        // These three intermediates designate a 96-character set; the final bytes of the table
        // have their meaning only after one of them.
        if (theIntermediates != "-" && theIntermediates != "." && theIntermediates != "/") return {IPTCCharset::kUnknown};
        const auto theSet = std::ranges::find(kISO8859, theFinal, &Set::finalByte);
        // Two different sets in one value cannot be converted with a single code page, so the
        // answer is unknown. Naming the same set twice is accepted.
        if (theSet == std::end(kISO8859) || (theCodePage && theCodePage != theSet->codePage)) return {IPTCCharset::kUnknown};
        theCodePage = theSet->codePage;
    }
    // A named ISO 8859 set wins over ASCII, which is its lower half.
    if (theCodePage) return {IPTCCharset::kSingleByte, theCodePage};
    if (theASCII) return {IPTCCharset::kSingleByte, kASCII};
    return {IPTCCharset::kUnknown};
}

// In record 2 everything counts as text except the record version and the three preview datasets,
// so numbers without a name do too. In record 1 only the listed numbers do; 1:90, whose value is
// the escape sequences that ReadIPTCCharset parses, does not.
bool IsIPTCTextDataSet(int32_t inRecord, int32_t inDataSet) {
    if (inRecord == 2) return inDataSet != 0 && inDataSet != 200 && inDataSet != 201 && inDataSet != 202;
    if (inRecord == 1) {
        for (const int32_t theText : {5, 30, 40, 50, 60, 70, 80, 100})
            if (inDataSet == theText) return true;
    }
    return false;
}

// The result is a string literal, never null, so callers may keep the pointer or assign it to a
// std::string without a check.
const char* IPTCDataSetName(int32_t inRecord, int32_t inDataSet) {
    if (inRecord != 2) return "";
    for (const DataSetName& theRow : kRecord2Names)
        if (theRow.dataSet == inDataSet) return theRow.name;
    return "";
}

// Accepts either "record:dataset" in numbers or a record 2 name. "2:25" gives 2, 25 and "Keyword";
// "1:90" also succeeds, with an empty name. On failure the numbers are 0 and the name is empty.
bool ParseIPTCField(std::string_view inKey, int32_t& outRecord, int32_t& outDataSet, std::string& outName) {
    outRecord = outDataSet = 0;
    outName.clear();
    // The colon is looked for at the second character only, so "12:5" is tried as a name.
    if (inKey.size() > 1 && inKey[1] == ':' && inKey.size() < 256) {
        std::string theKey(inKey);
        theKey[1] = ' ';
        long theRecord = 0, theDataSet = 0;
        // If two numbers cannot be read, the key falls through to the name search; numbers that
        // are read but out of range fail without it.
        if (std::sscanf(theKey.c_str(), "%ld %ld", &theRecord, &theDataSet) == 2) {
            // A dataset's record and number are one byte each; record 0 does not exist.
            if (theRecord < 1 || theRecord > 255 || theDataSet < 0 || theDataSet > 255) return false;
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

// Returns -1 when the source ends early, but four 0xFF bytes give -1 as well. A caller that must
// tell them apart checks the size first, as ReadPhotoshopResolution does.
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

// Returns how many resources with other ids came before the first match, or how many there were in
// all if none matched. The count alone doesn't tell whether the id was found. outSource is emptied
// first, so a failed search leaves no earlier data in it.
int32_t FindPhotoshopResource(ByteSource& inBlock, int32_t inId, MemSource& outSource) {
    inBlock.Seek(0);
    outSource.SetData(nullptr, 0);
    const uint8_t* theBlock = inBlock.GetCurrent();
    if (!theBlock) return 0;
    int32_t theOthers = 0;
    WalkPhotoshopResources({theBlock, size_t(inBlock.GetSize())}, [&](const ResourceSpan& inResource) {
        if (inResource.id != inId) {
            ++theOthers;
            return true;
        }
        outSource.SetData(theBlock + inResource.data, inResource.size);
        return false;
    });
    return theOthers;
}

// Both results start at 72 and keep that value when the resource is shorter than 16 bytes or when
// their own field is zero.
void ReadPhotoshopResolution(ByteSource& inResource, double& outHorizontal, double& outVertical) {
    outHorizontal = outVertical = 72.0;
    if (inResource.GetSize() < 16) return;
    inResource.Seek(0);
    // The value is 16.16 fixed point with the whole part in the high half: 0x012C0000 gives 300.
    auto theFixed = [](uint32_t inValue, double& outValue) {
        if (inValue != 0) outValue = double(inValue >> 16) + double(inValue & 0xFFFF) / 65535.0;
    };
    theFixed(uint32_t(ReadBE32(inResource)), outHorizontal);
    // Passes the two 16-bit unit fields between the resolutions, going from offset 4 to offset 8.
    inResource.Skip(4);
    theFixed(uint32_t(ReadBE32(inResource)), outVertical);
}

// Reads from the source's current position and doesn't rewind it. Datasets are handed out as they
// are met, so on a -1 the callback may already have seen the ones before the damage.
int32_t EnumIPTCDataSets(ByteSource& inBlock, const IPTCDataSetProc& inProc) {
    int32_t theCount = 0;
    bool theStarted = false;
    for (;;) {
        const int32_t theByte = inBlock.ReadByte();
        // The source may end only here, between datasets; an end inside a header or a value gives
        // -1.
        if (theByte < 0) return theCount;
        if (theByte != kTagMarker) {
            // Bytes before the first marker are skipped, but after it each dataset must follow
            // directly on the one before.
            if (theStarted) return -1;
            continue;
        }
        theStarted = true;
        const int32_t theRecord = inBlock.ReadByte();
        const int32_t theDataSet = inBlock.ReadByte();
        const int32_t theHigh = inBlock.ReadByte();
        if (theRecord < 0 || theDataSet < 0 || theHigh < 0) return -1;
        const int32_t theLow = inBlock.ReadByte();
        if (theLow < 0) return -1;
        uint32_t theLength = (uint32_t(theHigh) << 8) | uint32_t(theLow);
        if (theHigh & 0x80) {  // extended: the length of the length, then the length
            const uint32_t theCount = theLength & 0x7FFF;
            if (theCount == 0 || theCount > 4) return 0;
            // The bytes 80 04 00 00 9C 40 announce four length bytes and then a length of 40000.
            // With at most four bytes the sum fits 32 bits.
            theLength = 0;
            for (uint32_t i = 0; i < theCount; ++i) {
                const int32_t theByte = inBlock.ReadByte();
                if (theByte < 0) return -1;
                theLength = theLength << 8 | uint32_t(theByte);
            }
        }
        // Checked before the callback, so inProc never gets a length that runs past the end of the
        // block.
        if (inBlock.GetSize() - inBlock.Tell() < theLength) return -1;
        const uint8_t* theData = inBlock.GetCurrent();
        inBlock.Skip(theLength);
        inProc(theRecord, theDataSet, IPTCDataSetName(theRecord, theDataSet), theData, theLength);
        ++theCount;
    }
}

// Groups the items by ascending record and keeps their given order within a record. Records below
// 0 or above kMaxRecord match no pass of the loop and are dropped. An empty list leaves
// theSmallest at 100 and theLargest at 0, so the loop doesn't run and the block is empty.
std::vector<uint8_t> BuildIPTCBlock(std::span<const IPTCItemView> inItems) {
    int32_t theSmallest = kMaxRecord, theLargest = 0;
    size_t theSize = 20;
    for (const IPTCItemView& theItem : inItems) {
        theSmallest = std::min(theSmallest, std::max(theItem.record, 0));
        theLargest = std::max(theLargest, theItem.record);
        // The 20 bytes per item cover its largest overhead: 7 for a record's opening dataset, 3
        // for marker and numbers, and 6 for an extended length.
        theSize += theItem.length + 20;
    }
    theLargest = std::min(theLargest, kMaxRecord);
    std::vector<uint8_t> theBlock;
    theBlock.reserve(theSize);
    for (int32_t theRecord = theSmallest; theRecord <= theLargest; ++theRecord) {
        bool theOpened = false;
        for (const IPTCItemView& theItem : inItems) {
            if (theItem.record != theRecord) continue;
            if (!theOpened) {
                // Each record that has an item opens with its dataset 0, a two-byte value of 4.
                theBlock.insert(theBlock.end(), {kTagMarker, uint8_t(theRecord), 0, 0, 2, 0, 4});
                theOpened = true;
            }
            // Dataset 0 has been written above; writing the item's own would double it.
            if (theItem.dataSet == 0) continue;
            theBlock.insert(theBlock.end(), {kTagMarker, uint8_t(theRecord), uint8_t(theItem.dataSet)});
            if (theItem.length <= kMaxStandardIPTCDataSet) {
                PutBE16(theBlock, uint32_t(theItem.length));
            } else {
                // The high bit of 0x8004 is what EnumIPTCDataSets tests to tell an extended length
                // from a plain one.
                PutBE16(theBlock, kExtendedLength);
                PutBE32(theBlock, uint32_t(theItem.length));
            }
            if (theItem.length) theBlock.insert(theBlock.end(), theItem.data, theItem.data + theItem.length);
        }
    }
    return theBlock;
}

// Makes a complete block with one resource. The header and its NUL take 14 bytes, which the walker
// steps over when it looks for "8BIM".
std::vector<uint8_t> BuildPhotoshopResource(uint16_t inId, std::string_view inName, std::span<const uint8_t> inData) {
    std::vector<uint8_t> theBuffer(std::begin(kPhotoshopHeader), std::end(kPhotoshopHeader));  // with its NUL
    AppendPhotoshopResource(theBuffer, inId, inName, inData);
    return theBuffer;
}

// The first resource with the id is replaced where it stands and later ones with the same id are
// removed. All other bytes are copied unchanged, including any the walker could not read as a
// resource.
std::vector<uint8_t> ReplacePhotoshopResource(std::span<const uint8_t> inBlock, uint16_t inId, std::string_view inName,
                                              std::span<const uint8_t> inData) {
    std::vector<uint8_t> theBlock;
    theBlock.reserve(inBlock.size() + inData.size() + 270);
    size_t theCopied = 0;  // the bytes of inBlock dealt with
    bool thePlaced = false;
    WalkPhotoshopResources(inBlock, [&](const ResourceSpan& inResource) {
        if (inResource.id != inId) return true;
        theBlock.insert(theBlock.end(), inBlock.begin() + theCopied, inBlock.begin() + inResource.begin);
        if (!thePlaced) AppendPhotoshopResource(theBlock, inId, inName, inData);
        thePlaced = true;
        // Continuing after the old pad byte keeps it from being left behind the new resource,
        // which brings its own.
        theCopied = inResource.end;
        return true;
    });
    // Without a match nothing has been copied yet, so the new resource goes in front of the whole
    // old block. The walker then reaches it even if damaged data further on ends the walk.
    if (!thePlaced) AppendPhotoshopResource(theBlock, inId, inName, inData);
    theBlock.insert(theBlock.end(), inBlock.begin() + theCopied, inBlock.end());
    return theBlock;
}
