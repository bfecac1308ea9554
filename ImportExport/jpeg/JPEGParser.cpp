/*
 * Walks JPEG markers over a borrowed byte source and records what the segments say. Parse checks
 * the two start bytes, then alternates NextMarker, which finds the next marker code, and
 * DescribeMarker, which hands the segment to its reader. Each reader must consume its segment
 * exactly, since the search for the next marker resumes where it stops. Errors leave through Fail
 * as an exception, and fields recorded earlier keep their values. ICC chunks gather in the parser
 * until the last missing one arrives and the profile is joined. The free functions at the end wrap
 * the walk and catch Failure.
 */
#include "ImportExport/jpeg/JPEGParser.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Files/FileSource.h"

#include <cstring>

namespace {

constexpr uint8_t kICCTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
constexpr uint32_t kICCHeaderBytes = 16;  // length word, tag, sequence number, chunk count

// C4, C8 and CC lie in the same range but are not frame headers: C4 defines Huffman tables, C8 is
// reserved and CC sets arithmetic conditioning.
bool IsSOF(int inMarker) {
    return inMarker >= 0xC0 && inMarker <= 0xCF && inMarker != 0xC4 && inMarker != 0xC8 && inMarker != 0xCC;
}

void ParseCaught(ByteSource& inSource, bool& outIsJPEG, bool& outDamaged) {
    JPEGParser theParser(&inSource);
    int theResult = 1;
    try {
        theResult = theParser.ParseSource();
    } catch (const JPEGParser::Failure&) {
        theResult = 1;
    }
    outIsJPEG = theParser.mSOISeen;
    // Data without the start bytes is reported as not JPEG rather than as damaged.
    outDamaged = outIsJPEG && theResult != 0;
}

}  // namespace

JPEGParser::~JPEGParser() = default;

std::unique_ptr<uint8_t[]> JPEGParser::TakeICCProfile() {
    // Size and pointer are given up together, so a caller that needs the size must read it before
    // taking the profile.
    mProfileSize = 0;
    return std::move(mProfile);
}

double JPEGParser::GetJFIFResolution(double inDefault) const {
    switch (mDensityUnit) {
        case 0: return inDefault;
        case 1: return mXDensity;
        // Unit 2 counts dots per centimetre: a density of 100 gives 254 per inch.
        case 2: return mXDensity * 2.54;
        default: return 72.0;
    }
}

void JPEGParser::Fail(const char* inText) {
    // The copy stops one byte short of the array, whose last byte stays zero from its
    // initialisation, so the text is always terminated.
    std::strncpy(mErrorText, inText, sizeof mErrorText - 1);
    throw Failure{};
}

int JPEGParser::ReadByte() {
    const int32_t theByte = mSource->ReadByte();
    // A negative value means the source has no more bytes. Turning it into Failure here spares the
    // readers built on this a check of their own.
    if (theByte < 0) Fail("JPEG file too short");
    return theByte;
}

uint32_t JPEGParser::ReadWord() {
    // The high byte is read in its own statement because the order in which the two operands of |
    // are evaluated is not fixed. Bytes 01 2C give 300.
    const uint32_t theHigh = uint32_t(ReadByte());
    return (theHigh << 8) | uint32_t(ReadByte());
}

void JPEGParser::ReadBytes(uint8_t* outBuffer, uint32_t inCount) {
    for (uint32_t i = 0; i < inCount; ++i) outBuffer[i] = uint8_t(ReadByte());
}

uint64_t JPEGParser::SkipTo(uint8_t inValue) {
    const uint64_t theStart = mSource->Tell();
    const uint64_t theLeft = mSource->GetSize() - theStart;
    const auto* theFound = static_cast<const uint8_t*>(std::memchr(mSource->GetCurrent(), inValue, theLeft));
    if (!theFound) {
        mSource->Seek(mSource->GetSize());
        Fail("JPEG file too short");
    }
    // The count includes the byte found, so 1 means it was the very next byte and anything larger
    // means other bytes were passed over.
    const uint64_t theCount = uint64_t(theFound - mSource->GetCurrent()) + 1;
    mSource->Skip(theCount);
    return theCount;
}

void JPEGParser::Skip(uint64_t inCount) { mSource->Skip(inCount); }

// The length word counts its own two bytes. Refusing values below 2 lets callers subtract 2
// without wrapping to a huge skip.
uint32_t JPEGParser::ReadLength() {
    const uint32_t theLength = ReadWord();
    if (theLength < 2) Fail("Bad JPEG marker length");
    return theLength;
}

void JPEGParser::SkipSegment() { Skip(ReadLength() - 2); }

void JPEGParser::ReadSegment() {
    uint8_t theBuffer[256];
    const uint32_t theCount = ReadLength() - 2;
    const uint32_t theKept = theCount < 255 ? theCount : 255;
    ReadBytes(theBuffer, theKept);
    Skip(theCount - theKept);
}

int JPEGParser::Parse() {
    mSource->Seek(0);
    mErrorText[0] = 0;
    mXMPSegments.clear();
    mAPP13Segments.clear();
    if (mSource->ReadByte() != 0xFF || mSource->ReadByte() != 0xD8) {
        mSOISeen = false;
        std::strcpy(mErrorText, "JPEG header missing");
        return 1;
    }
    mSOISeen = true;
    bool theInScan = false;
    for (;;) {
        bool theGarbage = false;
        const int theMarker = NextMarker(theInScan, theGarbage);
        if (!DescribeMarker(theMarker, theInScan)) return 0;
    }
}

int JPEGParser::ParseSource() {
    const uint64_t theSize = mSource->GetSize();
    const uint8_t* theData = mSource->GetData();
    // Only the two bytes at each end are looked at, so dimensions, positions and the profile stay
    // unset on this path. Data with anything after the end marker takes the full walk.
    if (theData && theSize >= 4 && theData[0] == 0xFF && theData[1] == 0xD8 && theData[theSize - 2] == 0xFF &&
        theData[theSize - 1] == 0xD9) {
        mSOISeen = true;
        return 0;
    }
    return Parse();
}

int JPEGParser::ParseWithMetadata() {
    if (mMetadataDone) return 1;
    // Stopping early relies on DescribeMarker returning false after the APP2 segment that
    // completes the profile. Parse then returns 0 without having reached the end marker.
    mMetadataDone = mCollectICC = mStopAfterICC = true;
    return Parse();
}

int JPEGParser::NextMarker(bool inInScan, bool& outGarbage) {
    for (;;) {
        outGarbage = SkipTo(0xFF) > 1;
        int theByte = ReadByte();
        while (theByte == 0xFF) theByte = ReadByte();
        // Inside entropy-coded data FF 00 stands for a plain FF data byte, so the search goes on.
        // Outside a scan the zero is returned as a marker code.
        if (theByte != 0 || !inInScan) return theByte;
    }
}

bool JPEGParser::DescribeMarker(int inMarker, bool& outInScan) {
    outInScan = false;
    if (IsSOF(inMarker)) {
        ParseSOF();
        mFrameSeen = true;
        return true;
    }
    // Restart markers carry no length word and more scan data follows them. Leaving the scan state
    // here would make the next stuffed FF 00 look like a marker with a segment.
    if (inMarker >= 0xD0 && inMarker <= 0xD7) {
        outInScan = true;
        return true;
    }
    switch (inMarker) {
        case 0x01: return true;
        case 0xD8:
            mSOISeen = true;
            SkipSegment();
            return true;
        case 0xD9: return false;
        case 0xDA:
            ParseSOS();
            mScanSeen = true;
            outInScan = true;
            return true;
        case 0xE0: ParseAPP0(); return true;
        case 0xE1: ParseAPP1(); return true;
        case 0xE2:
            ParseAPP2();
            return !(mStopAfterICC && mProfile);
        case 0xEC: case 0xFE: ReadSegment(); return true;
        case 0xED: ParseAPP13(); return true;
        case 0xEE: ParseAPP14(); return true;
        default: SkipSegment(); return true;
    }
}

void JPEGParser::ParseSOF() {
    const uint32_t theLength = ReadWord();
    ReadByte();  // precision
    // The frame header stores the height before the width.
    mHeight = int32_t(ReadWord());
    mWidth = int32_t(ReadWord());
    mComponents = ReadByte();
    // The 8 covers the length word, precision, height, width and component count, and each
    // component adds 3 bytes. Three components need a length of 17, leaving 9 bytes to skip.
    if (theLength != 8 + 3 * uint32_t(mComponents)) Fail("Bad SOF marker length");
    Skip(3 * uint64_t(mComponents));
}

void JPEGParser::ParseSOS() {
    const uint32_t theLength = ReadWord();
    const uint32_t theComponents = uint32_t(ReadByte());
    if (theLength != 6 + 2 * theComponents) Fail("Bad SOS marker length");
    // Three bytes, the length word and the component count, are already consumed. With three
    // components the length is 12 and 9 bytes remain.
    Skip(theLength - 3);
}

void JPEGParser::ParseAPP0() {
    const uint32_t theLength = ReadLength();
    mAPP0Position = mSource->Tell();
    mAPP0Length = theLength - 2;
    // The fields read below end at byte 14 of the segment, length word included. A shorter one is
    // passed over whole, though its position and length stay recorded.
    if (theLength <= 13) {
        Skip(theLength - 2);
        return;
    }
    uint8_t theTag[5];
    ReadBytes(theTag, 5);
    // Five bytes are compared, so the zero that ends the tag must be present too.
    if (std::memcmp(theTag, "JFIF", 5) == 0) {
        mJFIFSeen = true;
        mJFIFMajor = uint8_t(ReadByte());
        mJFIFMinor = uint8_t(ReadByte());
        mDensityUnit = uint8_t(ReadByte());
        mXDensity = uint16_t(ReadWord());
        mYDensity = uint16_t(ReadWord());
    } else {
        // Skips as many bytes as the JFIF branch reads, so both branches meet at byte 14 and share
        // the final skip.
        Skip(7);
    }
    Skip(theLength - 14);
}

void JPEGParser::ParseAPP1() {
    const uint32_t theData = ReadLength() - 2;
    const uint64_t theStart = mSource->Tell();
    uint32_t theRead = 0;
    if (theData > 4) {
        // A 5-byte segment has no room for the whole Exif header: only what the segment holds is read.
        uint8_t theHeader[6] = {};
        theRead = theData < 6 ? theData : 6;
        ReadBytes(theHeader, theRead);
        if (theRead == 6 && std::memcmp(theHeader, "Exif\0\0", 6) == 0) {
            // The Exif position lies behind the six header bytes: a 20-byte payload gives a length
            // of 14. An XMP payload is recorded from its start, with its identifier included. A
            // later Exif segment replaces an earlier one.
            mExifPosition = theStart + 6;
            mExifLength = theData - 6;
        } else if (std::memcmp(theHeader, "http", 4) == 0) {
            mXMPPosition = theStart;
            mXMPLength = theData;
            mXMPSegments.push_back({theStart, theData});
        }
    }
    Skip(theData - theRead);
}

void JPEGParser::ParseAPP2() {
    const uint32_t theLength = ReadLength();
    // Once a profile has been joined, later APP2 segments are ignored. The length must also cover
    // the 16 header bytes before the subtraction below.
    if (theLength < kICCHeaderBytes || mProfile) {
        Skip(theLength - 2);
        return;
    }
    uint8_t theTag[12];
    ReadBytes(theTag, 12);
    const int theSequence = ReadByte();
    const int theCount = ReadByte();
    const uint32_t theChunkBytes = theLength - kICCHeaderBytes;
    const bool theICC = mCollectICC && std::memcmp(theTag, kICCTag, 12) == 0 && theSequence != 0;
    // The first chunk fixes the count; a chunk that disagrees with it, lies beyond it or repeats a
    // sequence number already held is passed over, so the first of two equal numbers wins.
    const bool theFits = theICC && theCount != 0 && theSequence <= theCount &&
                         (mICCChunks.empty() || theCount == mChunkCount) &&
                         (mChunkSeen.empty() || !mChunkSeen[size_t(theSequence - 1)]);
    if (!theFits) {
        // Tag, sequence number and count have been read by now, so only the bytes after them are
        // left.
        Skip(theChunkBytes);
        return;
    }
    if (mICCChunks.empty()) {
        mChunkCount = uint8_t(theCount);
        // A sequence number is a single nonzero byte, so the index below is at most 254 and fits
        // the table.
        mICCChunks.assign(kMaxICCChunks, {});
        mChunkSeen.assign(kMaxICCChunks, false);
    }
    std::vector<uint8_t>& theChunk = mICCChunks[size_t(theSequence - 1)];
    theChunk.resize(theChunkBytes);
    ReadBytes(theChunk.data(), theChunkBytes);
    mChunkSeen[size_t(theSequence - 1)] = true;
    // Tried after each stored chunk, because chunks may come in any order and whichever fills the
    // last gap completes the profile.
    AssembleICCProfile();
}

void JPEGParser::AssembleICCProfile() {
    if (mProfile) return;
    uint32_t theTotal = 0;
    for (int i = 0; i < mChunkCount; ++i) {
        // One gap ends the attempt and leaves the chunks in place. If chunk 2 of 2 comes first,
        // nothing is joined until chunk 1 arrives, and the copy then runs in sequence order.
        if (!mChunkSeen[size_t(i)]) return;
        theTotal += uint32_t(mICCChunks[size_t(i)].size());
    }
    // At least one byte is allocated, so mProfile is non-null even when every chunk was empty.
    // That pointer is what marks the profile as joined.
    mProfile = std::make_unique<uint8_t[]>(theTotal ? theTotal : 1);
    uint32_t theOffset = 0;
    for (int i = 0; i < mChunkCount; ++i) {
        const std::vector<uint8_t>& theChunk = mICCChunks[size_t(i)];
        if (!theChunk.empty()) std::memcpy(mProfile.get() + theOffset, theChunk.data(), theChunk.size());
        theOffset += uint32_t(theChunk.size());
    }
    mProfileSize = theTotal;
    // The bytes now live in mProfile, so the chunks can go. The count returns to 0 with them.
    FreeChunks();
}

void JPEGParser::FreeChunks() {
    mICCChunks.clear();
    mICCChunks.shrink_to_fit();
    mChunkSeen.clear();
    mChunkCount = 0;
}

void JPEGParser::ParseAPP13() {
    const uint32_t theLength = ReadLength();
    mAPP13Position = mSource->Tell();
    mAPP13Length = theLength - 2;
    // Keeps each segment's place because a Photoshop block can be spread over several APP13
    // segments, while the two fields above hold just the latest.
    mAPP13Segments.push_back({mAPP13Position, mAPP13Length});
    Skip(theLength - 2);
}

void JPEGParser::ParseAPP14() {
    const uint32_t theLength = ReadLength();
    // Tag, version, two flag words and the transform byte end at byte 14, length word included, so
    // a shorter segment cannot hold them all.
    if (theLength < 14) {
        Skip(theLength - 2);
        return;
    }
    uint8_t theTag[5];
    ReadBytes(theTag, 5);
    if (std::memcmp(theTag, "Adobe", 5) == 0) {
        mAdobeSeen = true;
        ReadWord();  // version
        ReadWord();  // flags 0
        ReadWord();  // flags 1
        mAdobeTransform = uint8_t(ReadByte());
    } else {
        // Matches the three words and one byte of the Adobe branch.
        Skip(7);
    }
    Skip(theLength - 14);
}

void ParseJPEGData(const uint8_t* inData, uint64_t inLength, bool& outIsJPEG, bool& outDamaged) {
    outIsJPEG = outDamaged = false;
    MV_ASSERT(inData);
    MV_ASSERT(inLength > 0);
    // Checked again after the assertions, so empty input leaves both results false instead of
    // reaching the parser.
    if (!inData || inLength == 0) return;
    MemSource theSource(inData, inLength);
    ParseCaught(theSource, outIsJPEG, outDamaged);
}

void ParseJPEGFile(const char* inPath, bool& outIsJPEG, bool& outDamaged) {
    outIsJPEG = outDamaged = false;
    MV_ASSERT(inPath);
    if (!inPath) return;
    FileSource theSource;
    if (theSource.Open(inPath) != 0 || !theSource.IsOpen()) return;
    ParseCaught(theSource, outIsJPEG, outDamaged);
}

void WalkJPEGMarkers(ByteSource& inSource, JPEGParser& ioParser) {
    ioParser.SetSource(&inSource);
    try {
        ioParser.Parse();
    } catch (const JPEGParser::Failure&) {
    }
}

std::unique_ptr<uint8_t[]> ReadJPEGICCProfile(ByteSource& inSource, uint32_t& outSize) {
    JPEGParser theParser(&inSource);
    try {
        theParser.ParseWithMetadata();
    } catch (const JPEGParser::Failure&) {
    }
    // The size has to be read first, since taking the profile sets it to 0.
    outSize = theParser.GetICCProfileSize();
    return theParser.TakeICCProfile();
}
