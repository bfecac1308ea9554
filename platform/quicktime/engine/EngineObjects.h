// The objects behind the engine's opaque pointers, and the calling thread's engine state (last errors,
// bounds, current graphics world). Internal to the engine library.
#pragma once

#include "platform/quicktime/QTEngine.h"
#include "platform/quicktime/QTErrors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qt::HandleRec {
    std::vector<uint8_t> bytes;
    int32_t locks = 0;
};

struct qt::FileRefRec {
    std::string directory;  // absolute, without a trailing '/'
    std::string name;
};

struct qt::RegionRec {
    QDRect box;  // empty: nothing
};

struct qt::PixMapRec {
    uint8_t* base = nullptr;  // the top row
    int32_t rowBytes = 0;     // bytes from one row to the next below it (negative for bottom-up pixels)
    int16_t pixelSize = 0;
    FourCC format = 0;        // 0 for the classic depths, 'cmyk' for CMYK bytes
    QDRect bounds;
    ColorTable table;         // for 8 bits or fewer
    uint32_t state = 0;
    int32_t locks = 0;
    GWorldRec* world = nullptr;
};

struct qt::GWorldRec {
    platform::gdi::HDC dc;
    platform::gdi::HBITMAP bitmap;
    platform::gdi::HGDIOBJ oldBitmap;  // selected into dc before bitmap, when the world made dc
    bool ownsGdi = false;
    int16_t depth = 0;                 // as asked (40 for 8-bit gray)
    PixMapRec pixMap;
    RGB16 foreColor{0, 0, 0};
    RGB16 backColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGB16 opColor{0x8000, 0x8000, 0x8000};
    PenState pen;
};

namespace qt::engine {

struct ThreadState {
    OSErr memError = kNoErr;
    OSErr componentError = kNoErr;
    OSErr moviesError = kNoErr;
    OSErr qdError = kNoErr;
    OperationLimits limits;
    const char* refusal = nullptr;  // why a bound refused the last picture or movie (a static text)
    GWorld currentWorld = nullptr;
    RGB16 foreColor{0, 0, 0};
    RGB16 backColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGB16 opColor{0x8000, 0x8000, 0x8000};
    PenState pen;
};

ThreadState& State();
// True once the calling thread's deadline has passed.
bool PastDeadline();
// Whether a picture of the size may be made under the calling thread's bounds (and our 16-bit sides);
// a size refused is the thread's refusal.
bool SizeAllowed(int64_t inWidth, int64_t inHeight);
// Records why a bound refused a picture or movie (a static text), for the caller's message.
void Refuse(const char* inReason);

// The largest handle the engine makes.
constexpr int64_t kMaxHandleBytes = int64_t(1) << 31;

}  // namespace qt::engine
