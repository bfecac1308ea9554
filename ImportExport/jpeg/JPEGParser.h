// JPEGParser: walks the marker segments of JPEG data without decoding the picture. It finds the frame
// size and component count, the JFIF and Adobe headers, where the Exif, XMP and Photoshop (APP13) blocks
// lie, joins the ICC profile chunks of APP2 segments, and tells whether data that starts as JPEG is
// complete.
//
// A parser is made on the stack over a byte source it borrows, run once, queried and destroyed; it owns
// the chunks it collected and a joined profile until that is taken. Positions are offsets in the source.
// Damaged data makes Parse throw JPEGParser::Failure after setting the error text; the callers catch it
// and use what was recorded before. Every walk is bounded by the data: a segment length past the end,
// a run of fill bytes or endless markers end at the end of the source. One thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ByteSource;

class JPEGParser {
public:
    struct Failure {};  // thrown by the walk; the error text says why

    static constexpr int kMaxICCChunks = 256;

    JPEGParser() = default;
    explicit JPEGParser(ByteSource* inSource) : mSource(inSource) {}
    ~JPEGParser();
    JPEGParser(const JPEGParser&) = delete;
    JPEGParser& operator=(const JPEGParser&) = delete;

    void SetSource(ByteSource* inSource) { mSource = inSource; }
    // "JPEG header missing", "JPEG file too short", "Bad JPEG marker length", "Bad SOF marker length",
    // "Bad SOS marker length", or empty.
    const char* GetErrorText() const { return mErrorText; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetComponents() const { return mComponents; }
    void SetCollectICC(bool inCollect) { mCollectICC = inCollect; }
    // Hands over the joined profile (null when none); the parser forgets it.
    std::unique_ptr<uint8_t[]> TakeICCProfile();
    uint32_t GetICCProfileSize() const { return mProfileSize; }

    // 0 after a walk that ended at EOI; 1 when the data does not start with FF D8 ("JPEG header
    // missing"). Throws Failure on damaged data.
    int Parse();
    // As Parse, but data that starts with FF D8 and ends with FF D9 gives 0 at once without a walk.
    int ParseSource();
    // Once: collects the ICC chunks and stops as soon as the profile is joined; a second call gives 1.
    int ParseWithMetadata();

    // The resolution the JFIF header gives in pixels per inch: X density for unit 1, X density x 2.54
    // for unit 2, inDefault for unit 0 (and without a JFIF header), 72 for any other unit.
    double GetJFIFResolution(double inDefault) const;

    // What the walk recorded.
    bool mFrameSeen = false;
    bool mScanSeen = false;
    bool mSOISeen = false;
    bool mJFIFSeen = false;
    uint8_t mJFIFMajor = 1, mJFIFMinor = 1;
    uint8_t mDensityUnit = 0;
    uint16_t mXDensity = 1, mYDensity = 1;
    uint64_t mAPP0Position = 0, mAPP0Length = 0;
    uint64_t mExifPosition = 0, mExifLength = 0;
    uint64_t mXMPPosition = 0, mXMPLength = 0;  // the last XMP segment
    bool mAdobeSeen = false;
    uint8_t mAdobeTransform = 0;
    uint64_t mAPP13Position = 0, mAPP13Length = 0;  // the last APP13 segment
    struct Payload {
        uint64_t position = 0, length = 0;
    };
    std::vector<Payload> mXMPSegments;    // every XMP segment (the packet and its extensions), in order
    std::vector<Payload> mAPP13Segments;  // every APP13 segment, in order

private:
    // Whether the walk goes on after the marker; sets whether entropy data follows.
    bool DescribeMarker(int inMarker, bool& outInScan);
    int NextMarker(bool inInScan, bool& outGarbage);
    void SkipSegment();
    void ReadSegment();
    void ParseSOF();
    void ParseSOS();
    void ParseAPP0();
    void ParseAPP1();
    void ParseAPP2();
    void ParseAPP13();
    void ParseAPP14();
    void AssembleICCProfile();
    void FreeChunks();
    // A segment's length word; below 2 fails with "Bad JPEG marker length".
    uint32_t ReadLength();
    int ReadByte();
    uint32_t ReadWord();
    void ReadBytes(uint8_t* outBuffer, uint32_t inCount);
    // Reads up to and including the next inValue; the bytes read.
    uint64_t SkipTo(uint8_t inValue);
    void Skip(uint64_t inCount);
    [[noreturn]] void Fail(const char* inText);

    ByteSource* mSource = nullptr;
    char mErrorText[32] = {};
    int32_t mWidth = 0, mHeight = 0, mComponents = 0;
    bool mMetadataDone = false;
    bool mCollectICC = false;
    bool mStopAfterICC = false;
    uint8_t mChunkCount = 0;
    std::vector<std::vector<uint8_t>> mICCChunks;  // by sequence number - 1; empty until the first chunk
    std::vector<bool> mChunkSeen;
    std::unique_ptr<uint8_t[]> mProfile;
    uint32_t mProfileSize = 0;
};

// Whether the data starts as JPEG (FF D8) and, if so, whether it is damaged (the walk failed or it does
// not start as JPEG after all). Never throws.
void ParseJPEGData(const uint8_t* inData, uint64_t inLength, bool& outIsJPEG, bool& outDamaged);
// The same over a mapped file; a file that cannot be opened is neither JPEG nor damaged.
void ParseJPEGFile(const char* inPath, bool& outIsJPEG, bool& outDamaged);
// Walks the markers of the source with the parser; a walk that fails on damaged data keeps what it
// recorded before the damage. Never throws.
void WalkJPEGMarkers(ByteSource& inSource, JPEGParser& ioParser);
// The ICC profile the markers of the JPEG data carry, with its size; null (size 0) without one. A
// damaged walk keeps what it found before the damage. Never throws.
std::unique_ptr<uint8_t[]> ReadJPEGICCProfile(ByteSource& inSource, uint32_t& outSize);
