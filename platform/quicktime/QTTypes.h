// The values and objects of the media engine's interface (platform/quicktime/QTEngine.h).
//
// Objects are opaque pointers owned by the engine: each kind has its dispose call, and a null pointer
// means none. Numbers keep the engine's own forms: 16-bit errors (0 = success), 32-bit component
// results, four-character codes, 16.16 fixed-point numbers and 16-bit rectangles.
#pragma once

#include <cstdint>

namespace qt {

// 0 = success; the codes the engine answers are in QTErrors.h.
using OSErr = int16_t;
// A component call's result: 0, an OSErr widened with its sign, or kSelectorNotSupported.
using ComponentResult = int32_t;
// 16 bits of integer, 16 of fraction.
using Fixed = int32_t;
// Four characters packed big-endian into 32 bits: 'grip' is 0x67726970.
using FourCC = uint32_t;

constexpr FourCC MakeFourCC(const char (&inText)[5]) {
    return (static_cast<FourCC>(static_cast<uint8_t>(inText[0])) << 24) |
           (static_cast<FourCC>(static_cast<uint8_t>(inText[1])) << 16) |
           (static_cast<FourCC>(static_cast<uint8_t>(inText[2])) << 8) |
           static_cast<FourCC>(static_cast<uint8_t>(inText[3]));
}

constexpr Fixed kFixedOne = 0x10000;

// A number as 16.16, rounded to the nearest and held within the range (NaN gives 0).
constexpr Fixed FixedFromDouble(double inValue) {
    if (!(inValue == inValue)) return 0;
    const double theScaled = inValue * 65536.0 + (inValue < 0 ? -0.5 : 0.5);
    if (theScaled >= 2147483647.0) return INT32_MAX;
    if (theScaled <= -2147483648.0) return INT32_MIN;
    return Fixed(theScaled);
}

// The engine's rectangle: four signed 16-bit values, bottom and right exclusive.
struct QDRect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

// A 3 x 3 matrix applied to row vectors (x, y, 1): columns 0 and 1 are 16.16 fixed point, column 2
// is 2.30 fixed point (so the identity holds 1 << 30 at [2][2]).
struct Matrix {
    Fixed m[3][3] = {};
};

constexpr int32_t kFract30One = 1 << 30;

// 16-bit colour components (an 8-bit value v is v << 8).
struct RGB16 {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// A colour table of up to 256 entries; value is the entry's index.
struct ColorTable {
    struct Entry {
        uint16_t value = 0;
        RGB16 rgb;
    };
    int32_t seed = 0;   // changes whenever the table does
    int16_t count = 0;  // entries in use
    Entry entries[256];
};

// The pen of a graphics world.
struct PenState {
    int16_t width = 1;
    int16_t height = 1;
    int16_t mode = 0;
};

// What a component is: FindNextComponent matches type, subtype and manufacturer where the wanted
// value is not 0, and the flags under flagsMask.
struct ComponentDescription {
    FourCC type = 0;
    FourCC subtype = 0;
    FourCC manufacturer = 0;
    uint32_t flags = 0;
    uint32_t flagsMask = 0;
};

// A text of up to 255 bytes with its length in byte 0 (not NUL-terminated).
using Str255 = uint8_t[256];

// The description of an image, as a graphics importer answers it or a caller builds it for
// DecompressImage. It is the start of a handle's bytes; extensions (such as 'cspc') follow it there
// and are read with ImageDescriptionExtension.
struct ImageDescription {
    int32_t descSize = sizeof(ImageDescription);  // this record's size; extensions start here
    FourCC codecType = 0;                        // 'raw ' for uncompressed pixels
    int32_t spatialQuality = 0;
    int16_t width = 0;
    int16_t height = 0;
    Fixed hRes = 72 * kFixedOne;
    Fixed vRes = 72 * kFixedOne;
    int32_t dataSize = 0;
    int16_t frameCount = 1;
    uint8_t name[32] = {};  // length in byte 0: the format's name ("PNG", "JPEG" ...)
    int16_t depth = 0;      // bits per pixel; 40 for 8-bit gray
    int16_t clutID = -1;    // -1: the colour table extension (if any) holds the colours
    int32_t rowBytes = 0;   // for 'raw ' pixels: bytes from one row to the next
};

// The data reference of kind 'ptr ': bytes that live in the caller's memory for as long as the
// importer that reads them. The engine reads exactly these bytes and never writes them.
struct PointerRecord {
    const void* data = nullptr;
    uint64_t size = 0;
};

// Per-thread bounds of the engine's work (SetOperationLimits): pictures and frames larger than
// maxPixels (width x height) are refused, decoding stops at the deadline. 0 means no bound.
struct OperationLimits {
    int64_t maxPixels = 0;
    int64_t deadlineMs = 0;  // CLOCK_MONOTONIC milliseconds
};

// Flags of updateGWorld: keep the common pixels in place; dither them into the new depth.
constexpr uint32_t kClipPixels = 0x10000000;
constexpr uint32_t kDitherPixels = 0x40000000;

// Graphics modes (importer, media handler, DecompressImage).
constexpr int16_t kModeCopy = 0;
constexpr int16_t kModeDitherCopy = 64;
constexpr int16_t kModeStraightAlpha = 256;
constexpr int16_t kModeBlend = 32;
constexpr int16_t kModeTransparent = 36;

// Opaque objects.
struct HandleRec;
struct FileRefRec;
struct ComponentRec;
struct InstanceRec;
struct MovieRec;
struct TrackRec;
struct GWorldRec;
struct PixMapRec;
struct RegionRec;
struct DeviceRec;

// Growable bytes; the pointer that LockHandle answers stays valid until UnlockHandle or a resize.
using Handle = HandleRec*;
// A file named by a path; the file need not exist (FileRefFromPath answers -43 and a usable
// reference when only the file is missing).
using FileRef = FileRefRec*;
// A registered component (an importer or an exporter kind); lives as long as the engine.
using Component = ComponentRec*;
// An open component: a graphics importer, a graphics exporter or a media handler.
using Instance = InstanceRec*;
using Movie = MovieRec*;
// Owned by its movie.
using Track = TrackRec*;
// Pixels with a device context of our GDI layer when they can have one.
using GWorld = GWorldRec*;
// Owned by its graphics world.
using PixMap = PixMapRec*;
using Region = RegionRec*;
// Always null here; kept where the operations take one.
using Device = DeviceRec*;
// A list of typed child atoms ('ext ', 'mime', 'desc' ...) in a handle.
using AtomContainer = Handle;
// A child atom's 1-based place in its container; 0 = none.
using Atom = int32_t;

}  // namespace qt
