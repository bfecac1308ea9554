// Making one complete JPEG stream of a JPEG-compressed TIFF strip and the file's shared JPEG tables,
// before the TIFF decoder hands the strip to the JPEG library. One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteSource;
class ErrorList;

// Flags of the markers ScanJpegMarkers finds.
enum JpegMarkerFlag : uint32_t {
    kJpegSOI = 0x01,   // FF D8 start of image
    kJpegEOI = 0x02,   // FF D9 end of image
    kJpegSOF0 = 0x04,  // FF C0 baseline frame
    kJpegSOF1 = 0x08,  // FF C1 extended frame
    kJpegSOS = 0x10,   // FF DA start of scan
    kJpegDQT = 0x20,   // FF DB quantisation tables
    kJpegDHT = 0x40,   // FF C4 Huffman tables
};

// Reads the whole source from its start: every 0xFF followed by one of the marker bytes above sets that
// marker's flag, and reading goes on after the marker byte (marker lengths are not skipped). Leaves the
// source at its end.
uint32_t ScanJpegMarkers(ByteSource& inSource);

class JpegStripJoiner {
public:
    // A buffer of the owner's that a joined stream may borrow when it fits (may be null). The owner keeps
    // it alive while a stream made here borrows it.
    JpegStripJoiner(uint8_t* inBuffer, size_t inBufferSize) : mBuffer(inBuffer), mBufferSize(inBufferSize) {}
    virtual ~JpegStripJoiner() = default;

    // outSource is the stream to decode. The strip itself (rewound) when the tables are empty, or with a
    // false answer when the strip lacks its start of image, end of image or start of scan, or the
    // tables lack start and end of image or any quantisation or Huffman table. Otherwise the tables
    // without their last 2 bytes followed by the strip without its first 2 bytes, in a new memory
    // source that outJoined owns (in the owner's buffer when it is large enough, else in a block of its
    // own). False with "TIFF/JPEG: Unable to allocate jpeg strip memory" added to the list (when given)
    // when that block cannot be had.
    bool Join(ErrorList* ioErrors, ByteSource& inStrip, ByteSource& inTables, ByteSource*& outSource,
              std::unique_ptr<ByteSource>& outJoined);

private:
    uint8_t* mBuffer;
    size_t mBufferSize;
};
