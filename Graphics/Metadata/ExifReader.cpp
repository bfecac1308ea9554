/*
 * Reads the directories of an Exif block into a map ordered by key, then turns the entries into
 * text. Parse checks the header and follows the chain of directories and their Exif,
 * interoperability and GPS links; an offset added to the tag keeps the directories' keys apart. An
 * entry pairs a pointer into the caller's block with a descriptor whose format function writes its
 * text, so the block must outlive the use of the entries. Formatting may itself read a maker note
 * and add entries. A budget set by Parse limits how many entries are read in total.
 */
#include "Graphics/Metadata/ExifReader.h"

#include "Graphics/Metadata/ExifTags.h"
#include "Utilities/Settings/Settings.h"
#include "Utilities/Text/CLocaleFormat.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Bytes per component of each format; 13 and above are illegal.
constexpr uint32_t kFormatSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// Two bytes of tag, two of format, four of component count, then four holding the value or its
// offset.
constexpr uint32_t kEntryBytes = 12;
// Levels 0 to 4 are read, so a chain may hold the first directory and four more; a chain that
// loops back on itself ends here too.
constexpr int32_t kMaxNesting = 5;

constexpr uint16_t kExifLink = 0x8769;
constexpr uint16_t kInteropLink = 0xA005;
constexpr uint16_t kGPSLink = 0x8825;
constexpr uint16_t kThumbnailOffset = 0x201;
constexpr uint16_t kThumbnailLength = 0x202;

// The smaller of the caller's capacity and the buffer's size is passed on, so a larger request
// cannot run past theBuffer.
std::string VFormat(size_t inCapacity, const char* inFormat, va_list inArguments) {
    char theBuffer[1000];
    const size_t theCapacity = inCapacity < sizeof theBuffer ? inCapacity : sizeof theBuffer;
    FormatCLocale(theBuffer, theCapacity, inFormat, inArguments);
    return theBuffer;
}

// Removes the padding of fixed-width formats: 0.5 printed with "%10.3f" has five blanks in front
// and becomes "0.500". The range from tab to carriage return covers the other white space
// characters.
std::string DropLeadingBlanks(std::string inText) {
    size_t theFirst = 0;
    while (theFirst < inText.size() && (inText[theFirst] == ' ' || (inText[theFirst] >= '\t' && inText[theFirst] <= '\r')))
        ++theFirst;
    return inText.substr(theFirst);
}

}  // namespace

ExifReader::~ExifReader() = default;

// The bytes 01 02 give 258 in Motorola order and 513 in the other. Neither this nor Get32 tests
// bounds; the caller must know that the bytes lie inside the block.
uint32_t ExifReader::Get16(const uint8_t* inPointer) const {
    return mMotorola ? (uint32_t(inPointer[0]) << 8) | inPointer[1] : (uint32_t(inPointer[1]) << 8) | inPointer[0];
}

uint32_t ExifReader::Get32(const uint8_t* inPointer) const {
    if (mMotorola)
        return (uint32_t(inPointer[0]) << 24) | (uint32_t(inPointer[1]) << 16) | (uint32_t(inPointer[2]) << 8) | inPointer[3];
    return (uint32_t(inPointer[3]) << 24) | (uint32_t(inPointer[2]) << 16) | (uint32_t(inPointer[1]) << 8) | inPointer[0];
}

float ExifReader::GetFloat(const uint8_t* inPointer) const { return std::bit_cast<float>(Get32(inPointer)); }

// The byte order governs the two halves as well: the high half comes first in Motorola order and
// second otherwise.
double ExifReader::GetDouble(const uint8_t* inPointer) const {
    const uint64_t theFirst = Get32(inPointer), theSecond = Get32(inPointer + 4);
    return std::bit_cast<double>(mMotorola ? (theFirst << 32) | theSecond : (theSecond << 32) | theFirst);
}

// An unsigned long above 2147483647 comes out negative, 0xFFFFFFFF as -1. Callers that mean an
// offset or size cast it back to uint32_t. Rationals, floats and text answer false with 0.
bool ExifReader::GetInteger(const uint8_t* inPointer, int32_t inFormat, int32_t& outValue) const {
    switch (inFormat) {
        case kExifByte: outValue = inPointer[0]; return true;
        case kExifShort: outValue = int32_t(Get16(inPointer)); return true;
        case kExifLong:
        case kExifSLong: outValue = int32_t(Get32(inPointer)); return true;
        case kExifSByte: outValue = int8_t(inPointer[0]); return true;
        case kExifSShort: outValue = int16_t(Get16(inPointer)); return true;
        default: outValue = 0; return false;
    }
}

// kExifLong has its own case, apart from GetInteger, so that 0xFFFFFFFF stays 4294967295. A
// rational with a zero denominator counts as 0 and still answers true.
bool ExifReader::GetValue(const uint8_t* inPointer, int32_t inFormat, double& outValue) const {
    int32_t theInteger = 0;
    switch (inFormat) {
        case kExifByte: case kExifShort: case kExifSByte: case kExifSShort: case kExifSLong:
            GetInteger(inPointer, inFormat, theInteger);
            outValue = theInteger;
            return true;
        case kExifLong: outValue = Get32(inPointer); return true;
        case kExifRational: {
            const uint32_t theDenominator = Get32(inPointer + 4);
            outValue = theDenominator ? double(Get32(inPointer)) / theDenominator : 0.0;
            return true;
        }
        case kExifSRational: {
            const int32_t theDenominator = int32_t(Get32(inPointer + 4));
            outValue = theDenominator ? double(int32_t(Get32(inPointer))) / theDenominator : 0.0;
            return true;
        }
        default: outValue = 0.0; return false;
    }
}

// A zero denominator is not caught here as it is in GetValue: the division is in floating point,
// so 1/0 gives infinity and 0/0 a NaN.
double ExifReader::RationalToDouble(int32_t inFormat, const uint8_t* inPointer) const {
    if (inFormat == kExifSRational)
        return double(int32_t(Get32(inPointer))) / double(int32_t(Get32(inPointer + 4)));
    return double(Get32(inPointer)) / double(Get32(inPointer + 4));
}

// Messages are appended one after another with no separator, so one parse can leave several.
void ExifReader::Error(const char* inFormat, ...) {
    va_list theArguments;
    va_start(theArguments, inFormat);
    mErrorText += VFormat(500, inFormat, theArguments);
    va_end(theArguments);
}

// Replaces the text, while PrintMore adds to it. Both strip leading blanks from the new piece, so
// a piece " mm" is added as "mm"; a separating blank has to end the piece before it.
void ExifReader::Print(std::string& ioText, const char* inFormat, ...) {
    va_list theArguments;
    va_start(theArguments, inFormat);
    ioText = DropLeadingBlanks(VFormat(1000, inFormat, theArguments));
    va_end(theArguments);
}

void ExifReader::PrintMore(std::string& ioText, const char* inFormat, ...) {
    va_list theArguments;
    va_start(theArguments, inFormat);
    ioText += DropLeadingBlanks(VFormat(1000, inFormat, theArguments));
    va_end(theArguments);
}

// The pointer holds until the same key is stored again, since Store erases the old entry first.
const ExifReader::Entry* ExifReader::FindEntry(int32_t inKey) const {
    const auto theFound = mEntries.find(inKey);
    return theFound == mEntries.end() ? nullptr : theFound->second.get();
}

// A key with no entry gives an empty text.
std::string ExifReader::FormatKey(int32_t inKey) {
    std::string theText;
    if (const Entry* theEntry = FindEntry(inKey)) theEntry->descriptor->format(*this, inKey, theText);
    return theText;
}

// Vouches for a single byte at the offset; an offset equal to the length is already outside and
// gives null. Callers test the extent of what they read from there.
const uint8_t* ExifReader::At(uint64_t inOffset) const { return inOffset < mLength ? mBlock + inOffset : nullptr; }

// A block of 1200 bytes gets 1200 / 2 + 64 = 664 entries, against 100 that would fit without
// overlap. A refusal also empties the budget, so later directories that have entries are refused
// as well. No error text is added.
bool ExifReader::TakeBudget(uint32_t inEntries) {
    if (inEntries > mBudget) {
        mBudget = 0;
        return false;
    }
    mBudget -= inEntries;
    return true;
}

void ExifReader::Parse(const uint8_t* inBlock, uint32_t inLength) {
    mBlock = inBlock;
    // A null block gets length 0 and fails the marker test below before mBlock is read.
    mLength = inBlock ? inLength : 0;
    // A sound block holds at most one entry per 12 bytes; re-reading the thumbnail chain and the maker
    // note stays well inside this, a block crafted to make directories overlap does not.
    mBudget = uint64_t(mLength) / 2 + 64;
    if (mLength < 2 || !(std::memcmp(mBlock, "II", 2) == 0 || std::memcmp(mBlock, "MM", 2) == 0)) {
        Error("Invalid Exif alignment marker.");
        return;
    }
    // The byte order must be known before the first Get16, which reads the TIFF number 42 as 00 2A
    // or 2A 00.
    mMotorola = mBlock[0] == 'M';
    if (mLength < 8 || Get16(mBlock + 2) != 42) {
        Error("Invalid Exif start (1)");
        return;
    }
    const uint32_t theFirst = Get32(mBlock + 4);
    // An odd offset is noted but does not stop the parse. One beyond the block becomes null in At,
    // and ReadDirectory reports it.
    if (theFirst < 8 || theFirst > 16) Error("Suspicious offset of first IFD value");
    ReadDirectory(At(theFirst), 0);
}

// The caller guarantees the 12 bytes of the entry. A value of up to four bytes lies in the entry
// itself, a longer one at an offset from the start of the block: two shorts (4 bytes) are inline,
// three shorts (6 bytes) are not. On false, outValue and outBytes are left unset.
bool ExifReader::ReadEntryHeader(const uint8_t* inEntry, uint16_t& outTag, uint16_t& outFormat, uint32_t& outCount,
                                 const uint8_t*& outValue, uint32_t& outBytes) {
    outTag = uint16_t(Get16(inEntry));
    outFormat = uint16_t(Get16(inEntry + 2));
    outCount = Get32(inEntry + 4);
    if (outFormat >= std::size(kFormatSize)) {
        Error("Illegal number format %d for tag %04x", int(outFormat), unsigned(outTag));
        return false;
    }
    // Computed in 64 bits, so a huge count cannot wrap to a small size: 0x20000000 doubles would
    // come to 0 in 32 bits.
    const uint64_t theBytes = uint64_t(outCount) * kFormatSize[outFormat];
    if (theBytes > 4) {
        const uint64_t theOffset = Get32(inEntry + 8);
        if (theOffset + theBytes > mLength) {
            Error("Illegal value pointer for tag %04x", unsigned(outTag));
            return false;
        }
        outValue = mBlock + theOffset;
    } else {
        outValue = inEntry + 8;
    }
    // Fits in 32 bits, being at most 4 or no more than mLength.
    outBytes = uint32_t(theBytes);
    return true;
}

void ExifReader::Store(int32_t inKey, const ExifTagDescriptor* inDescriptor, const char* inMadeUpName, MadeUp inMadeUp,
                       const uint8_t* inValue, uint32_t inBytes, uint16_t inFormat, uint32_t inCount) {
    // The last entry with a key wins. The earlier one goes even when the new one is then not
    // stored for want of a descriptor.
    mEntries.erase(inKey);
    auto theEntry = std::make_unique<Entry>();
    if (inDescriptor) {
        theEntry->descriptor = inDescriptor;
    } else if (inMadeUp == MadeUp::Always || ReadSetting(Setting::ExifAllTags) != 0) {
        char theName[64];
        // Just the low 16 bits are printed, so the name shows the tag without its directory's
        // offset.
        std::snprintf(theName, sizeof theName, inMadeUpName, unsigned(inKey & 0xFFFF));
        theEntry->ownName = theName;
        // The descriptor points at the characters of ownName, so the name is set first and must
        // not change afterwards. Both belong to the same heap-allocated Entry, which stays in
        // place when its unique_ptr is moved into the map.
        theEntry->ownDescriptor = std::make_unique<ExifTagDescriptor>(
            ExifTagDescriptor{inKey, &ExifReader::FormatValue, theEntry->ownName.c_str()});
        theEntry->descriptor = theEntry->ownDescriptor.get();
    } else {
        return;
    }
    theEntry->value = inValue;
    theEntry->byteCount = inBytes;
    theEntry->format = inFormat;
    theEntry->count = uint16_t(inCount);
    mEntries[inKey] = std::move(theEntry);
}

void ExifReader::ReadDirectory(const uint8_t* inStart, int32_t inLevel) {
    if (inLevel >= kMaxNesting) {
        Error("Maximum directory nesting exceeded (corrupt exif header)");
        return;
    }
    // A null start is treated as the end of the block and so fails the size test that follows.
    const uint64_t theStart = inStart ? uint64_t(inStart - mBlock) : mLength;
    if (theStart + 2 > mLength) {
        Error("Illegally sized directory");
        return;
    }
    const uint32_t theCount = Get16(inStart);
    const uint64_t theEnd = theStart + 2 + uint64_t(kEntryBytes) * theCount;
    // The entries may be followed by a full four-byte link, by two bytes or by nothing. Two
    // entries at offset 8 end at 8 + 2 + 24 = 34, so block lengths of 34, 36 and 38 or more pass,
    // while 35 and 37 are refused.
    if (theEnd + 4 > mLength && theEnd + 2 != mLength && theEnd != mLength) {
        Error("Illegally sized directory");
        return;
    }
    if (!TakeBudget(theCount)) return;
    for (uint32_t i = 0; i < theCount; ++i) {
        const uint8_t* theEntry = inStart + 2 + kEntryBytes * i;
        uint16_t theTag, theFormat;
        uint32_t theComponents, theBytes;
        const uint8_t* theValue;
        // An entry that cannot be read is reported and skipped, and the rest of the directory is
        // still read.
        if (!ReadEntryHeader(theEntry, theTag, theFormat, theComponents, theValue, theBytes)) continue;
        // Links are followed at this level and not stored as entries. ReadSubDirectory follows
        // none, so it needs no nesting level.
        if (theTag == kExifLink || theTag == kInteropLink || theTag == kGPSLink) {
            const uint8_t* theLinked = At(Get32(theValue));
            const bool theGPS = theTag == kGPSLink;
            if (!theLinked)
                Error(theGPS ? "Illegal GPS directory link" : "Illegal exif or interop offset directory link");
            else
                ReadSubDirectory(theLinked, theGPS ? Kind::GPS : Kind::Exif);
            continue;
        }
        Store(theTag, FindImageTag(theTag), "Tag %04x", MadeUp::IfAllTags, theValue, theBytes, theFormat, theComponents);
    }
    // The link to the next directory is read just when its four bytes are there; 0 ends the chain.
    if (theEnd + 4 <= mLength) {
        const uint32_t theNext = Get32(mBlock + theEnd);
        if (theNext != 0) {
            if (const uint8_t* theLinked = At(theNext)) ReadDirectory(theLinked, inLevel + 1);
            else Error("Illegal subdirectory link");
        }
    }
    // This runs after the recursion, so the last directory of the chain looks first, and
    // mThumbnail keeps the first hit. Chained directories share one key range, so a later
    // directory's offset and length have replaced earlier ones by now.
    const Entry* theOffset = FindEntry(kThumbnailOffset);
    const Entry* theSize = FindEntry(kThumbnailLength);
    int32_t theThumbOffset = 0, theThumbSize = 0;
    if (!mThumbnail && theOffset && theSize && GetInteger(theOffset->value, theOffset->format, theThumbOffset) &&
        GetInteger(theSize->value, theSize->format, theThumbSize) && uint32_t(theThumbOffset) <= mLength) {
        const uint32_t theLeft = mLength - uint32_t(theThumbOffset);
        mThumbnail = mBlock + uint32_t(theThumbOffset);
        // The size is cut to what the block holds: offset 900 and length 200 in a block of 1000
        // bytes give 100.
        mThumbnailSize = uint32_t(theThumbSize) < theLeft ? uint32_t(theThumbSize) : theLeft;
    }
}

void ExifReader::ReadSubDirectory(const uint8_t* inStart, Kind inKind) {
    const uint64_t theStart = uint64_t(inStart - mBlock);
    if (theStart + 2 > mLength) {
        Error("Illegally sized directory");
        return;
    }
    const uint32_t theCount = Get16(inStart);
    const uint64_t theEnd = theStart + 2 + uint64_t(kEntryBytes) * theCount;
    const bool theGPS = inKind == Kind::GPS;
    // A GPS directory that runs past the block is not refused; the loop below reads the entries
    // that fit whole. An Exif or interoperability directory must fit entirely.
    if (theGPS) {
        mGPSStart = inStart;
        mGPSValueBytes = 0;
    } else if (theEnd > mLength) {
        Error("Illegally sized directory");
        return;
    }
    if (!TakeBudget(theCount)) return;
    for (uint32_t i = 0; i < theCount; ++i) {
        const uint64_t theOffset = theStart + 2 + uint64_t(kEntryBytes) * i;
        if (theOffset + kEntryBytes > mLength) break;  // only the GPS directory gets here
        uint16_t theTag, theFormat;
        uint32_t theComponents, theBytes;
        const uint8_t* theValue;
        if (!ReadEntryHeader(mBlock + theOffset, theTag, theFormat, theComponents, theValue, theBytes)) continue;
        if (theGPS) {
            // Counts the value bytes of readable entries, including those that Store then leaves
            // out.
            mGPSValueBytes += theBytes;
            Store(kGPSDirectoryKey + theTag, FindGPSTag(kGPSDirectoryKey + theTag), "GPS tag %04x", MadeUp::IfAllTags,
                  theValue, theBytes, theFormat, theComponents);
        } else {
            Store(kExifDirectoryKey + theTag, FindExifTag(kExifDirectoryKey + theTag), "Exif tag %04x",
                  MadeUp::IfAllTags, theValue, theBytes, theFormat, theComponents);
        }
    }
}

// inEntries points just past the count, which the caller has read. inKeyOffset selects both the
// key range and the table of names; without a known name the entry gets a made-up one, whatever
// the ExifAllTags setting says. Unreadable entries are skipped and the result is still true.
bool ExifReader::ReadMakerDirectory(const uint8_t* inEntries, uint32_t inCount, int32_t inKeyOffset) {
    const uint64_t theStart = uint64_t(inEntries - mBlock);
    if (theStart + uint64_t(kEntryBytes) * inCount > mLength) {
        Error("Illegally sized directory");
        return false;
    }
    if (!TakeBudget(inCount)) return false;
    const bool theOlympus = inKeyOffset == kOlympusKey;
    for (uint32_t i = 0; i < inCount; ++i) {
        uint16_t theTag, theFormat;
        uint32_t theComponents, theBytes;
        const uint8_t* theValue;
        if (!ReadEntryHeader(inEntries + kEntryBytes * i, theTag, theFormat, theComponents, theValue, theBytes)) continue;
        const int32_t theKey = inKeyOffset + theTag;
        Store(theKey, theOlympus ? FindOlympusTag(theKey) : nullptr,
              theOlympus ? "Olympus maker tag %04x" : "Canon maker tag %04x", MadeUp::Always, theValue, theBytes,
              theFormat, theComponents);
    }
    return true;
}

// This kind of note starts with its entry count and has no signature to test, so the caller must
// know the maker. Long values are found by offsets from the start of the Exif block, not of the
// note.
bool ExifReader::ReadCanonMakerNote(const Entry& inNote) {
    const uint64_t theStart = uint64_t(inNote.value - mBlock);
    if (theStart + 2 > mLength) {
        Error("Illegally sized directory");
        return false;
    }
    return ReadMakerDirectory(inNote.value + 2, Get16(inNote.value), kCanonKey);
}

bool ExifReader::ReadOlympusMakerNote(const Entry& inNote) {
    // Ten bytes are needed: the signature with its closing NUL (6), two that are skipped and the
    // count (2), with the entries following at 10. A note without the signature answers false and
    // adds no error text.
    if (inNote.byteCount < 10 || std::memcmp(inNote.value, "OLYMP", 6) != 0) return false;
    return ReadMakerDirectory(inNote.value + 10, Get16(inNote.value + 8), kOlympusKey);
}

void ExifReader::CopyRecords(ExifRecordMap& ioRecords) {
    // A maker note's formatter adds the note's entries under higher keys while the walk goes on, so
    // they are copied too; std::map keeps the walk's position valid across those insertions.
    for (auto theIt = mEntries.begin(); theIt != mEntries.end(); ++theIt) {
        const Entry* theEntry = theIt->second.get();
        if (!theEntry) continue;
        ExifRecord theRecord;
        // The record carries the bare tag, while the map key keeps the directory's offset, so
        // equal tags of two directories stay apart.
        theRecord.tag = uint16_t(theIt->first & 0xFFFF);
        theRecord.name = theEntry->descriptor->name;
        // theEntry is used again after the formatter returns, so a formatter must not store
        // anything under the key it is formatting: Store would delete this entry.
        theEntry->descriptor->format(*this, theIt->first, theRecord.value);
        theRecord.data = theEntry->value;
        theRecord.length = theEntry->byteCount;
        ioRecords[theIt->first] = std::move(theRecord);
    }
}

// A run of zero bytes becomes one '?', written when a printable byte follows, so trailing zeros
// leave no mark: 'A', 0, 0, 'B', 0 gives "A?B". Other bytes below 32 are dropped.
std::string ExifReader::BytesAsText(const uint8_t* inBytes, uint32_t inLength) {
    std::string theText;
    bool theZeros = false;
    for (uint32_t i = 0; i < inLength; ++i) {
        const uint8_t theByte = inBytes[i];
        if (theByte == 0) {
            theZeros = true;
        } else if (theByte >= 32) {
            if (theZeros) theText += '?';
            theZeros = false;
            theText += char(theByte);
        }
    }
    return theText;
}

// ASCII text stops at its first NUL, while undefined data is shown whole: the bytes of "AB", 0,
// "CD" give "AB" in the first format and "AB?CD" in the second.
std::string ExifReader::EntryText(const Entry& inEntry) {
    uint32_t theLength = inEntry.byteCount;
    if (inEntry.format == kExifAscii) {
        const void* theZero = std::memchr(inEntry.value, 0, theLength);
        if (theZero) theLength = uint32_t(static_cast<const uint8_t*>(theZero) - inEntry.value);
    }
    return BytesAsText(inEntry.value, theLength);
}

int ExifReader::FormatValue(ExifReader& inReader, int32_t inKey, std::string& ioText) {
    const Entry* theEntry = inReader.FindEntry(inKey);
    if (!theEntry) return 0;
    const int32_t theFormat = theEntry->format;
    if (theFormat == kExifAscii || theFormat == kExifUndefined) {
        ioText = EntryText(*theEntry);
        return 0;
    }
    // Format 0 gets this far, because ReadEntryHeader accepts it with a size of 0; leaving here
    // also avoids the division by that size below.
    if (theFormat <= 0 || theFormat >= int32_t(std::size(kFormatSize))) {
        Print(ioText, "Unknown format %d:", theFormat);
        return 0;
    }
    const uint32_t theSize = kFormatSize[theFormat];
    // The bytes really present limit the count, so the loop stays within the value.
    const uint32_t theCount = std::min<uint32_t>(theEntry->count, theEntry->byteCount / theSize);
    ioText.clear();
    std::string theElement;
    for (uint32_t i = 0; i < theCount; ++i) {
        const uint8_t* theValue = theEntry->value + theSize * i;
        switch (theFormat) {
            case kExifByte: case kExifSByte: Print(theElement, "%02x", unsigned(theValue[0])); break;
            case kExifShort: Print(theElement, "%d", int(inReader.Get16(theValue))); break;
            case kExifSShort: Print(theElement, "%d", int(int16_t(inReader.Get16(theValue)))); break;
            case kExifLong: case kExifSLong: Print(theElement, "%d", int(int32_t(inReader.Get32(theValue)))); break;
            case kExifRational: case kExifSRational:
                Print(theElement, "%10.3f", inReader.RationalToDouble(theFormat, theValue));
                break;
            case kExifFloat: Print(theElement, "%f", double(inReader.GetFloat(theValue))); break;
            case kExifDouble: Print(theElement, "%g", inReader.GetDouble(theValue)); break;
        }
        // Elements are joined by bare commas: three shorts of 8 give "8,8,8", and the rationals
        // 1/2 and 1/3 give "0.500,0.333".
        if (i > 0) ioText += ',';
        ioText += theElement;
    }
    return 0;
}
