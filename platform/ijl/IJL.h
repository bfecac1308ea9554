// The JPEG library services the decoders and writers use: a properties record owned by the caller,
// initialisation and release, reads of the parameters or of the whole picture at full, 1/2, 1/4 or 1/8
// size (from a byte buffer or a named file), writes of a whole picture (to a buffer or a file) with an
// optional comment block, and a text for every status. Built over libjpeg-turbo.
//
// Every call works on its own record and keeps no state between calls; records are not shared between
// threads. No call throws or ends the process: damaged data gives a negative status.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::ijl {

// Colour codes of both sides of a record.
enum class ColorCode : int32_t {
    kRGB = 1,
    kBGR = 2,
    kYCbCr = 3,
    kGray = 4,
    kOther = 255,  // the components as stored, without conversion
};

// Odd modes read or write the byte buffer, even ones the named file.
enum class IOMode : int32_t {
    kFileReadParams = 0,
    kBufferReadParams = 1,
    kFileReadWhole = 2,
    kBufferReadWhole = 3,
    kFileWriteWhole = 8,
    kBufferWriteWhole = 9,
    kFileReadHalf = 14,
    kBufferReadHalf = 15,
    kFileReadQuarter = 16,
    kBufferReadQuarter = 17,
    kFileReadEighth = 18,
    kBufferReadEighth = 19,
};

// Results: 0 success, negative failure.
enum Status : int32_t {
    kOK = 0,
    kBadArgument = -1,
    kNoData = -2,
    kBadMode = -3,
    kBadHeader = -4,
    kBadData = -5,
    kEncodeFailed = -6,
    kTooLarge = -7,
    kBadPixelBuffer = -8,
    kFileError = -10,
    kNoMemory = -11,
    kBufferTooSmall = -12,
    kTooManyScans = -13,
    kTimedOut = -14,
};

struct Properties {
    // JPEG side.
    const char* fileName = nullptr;    // for the file modes
    uint8_t* jpegBytes = nullptr;      // the JPEG data read, or the buffer written into
    size_t jpegSize = 0;               // its length; after a buffer write, the bytes written
    int32_t jpegWidth = 0;             // after a read: the picture's full size and component count
    int32_t jpegHeight = 0;
    int32_t jpegChannels = 0;
    ColorCode jpegColor = ColorCode::kYCbCr;
    int32_t jpegSubsampling = 1;       // writes: 1 is 2 x 2 chroma subsampling, 0 none
    int32_t quality = 75;              // writes: 0..100
    bool adobeMarker = false;          // after a read: an APP14 "Adobe" segment was seen
    int32_t adobeTransform = 0;        // and its colour transform
    const uint8_t* comment = nullptr;  // writes: a comment (0xFFFE) segment when not null
    size_t commentSize = 0;

    // Pixel side: rows of pixelWidth x pixelChannels bytes plus pixelPadBytes.
    uint8_t* pixels = nullptr;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    int32_t pixelPadBytes = 0;
    int32_t pixelChannels = 0;
    ColorCode pixelColor = ColorCode::kRGB;

    // Reads refuse pictures of more pixels than this (0: no limit) and give the library at most this
    // many bytes of working memory (0: no limit).
    int64_t maxPixels = 0;
    int64_t maxMemory = 0;
    // Reads end with kTimedOut once this moment has passed, looked at between the rows and the scans
    // the library walks (the clock's epoch: never).
    std::chrono::steady_clock::time_point deadline{};
    // The library's own message for the last failure, empty when none.
    char message[200] = {};
};

Status Init(Properties& ioProps);
// Forgets what a read or write left in the record.
Status Free(Properties& ioProps);
// A parameter read fills the JPEG side; a picture read writes the rows into the pixel buffer, whose
// size must be the picture's (reduced, rounded up) size.
Status Read(Properties& ioProps, IOMode inMode);
Status Write(Properties& ioProps, IOMode inMode);
// A fixed text for a status.
const char* ErrorText(Status inStatus);

}  // namespace platform::ijl
