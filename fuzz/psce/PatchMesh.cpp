// Hostile patch-mesh data: the first bytes choose the layout (type, values, bit widths, Decode, matrix,
// smoothness), the rest is the packed mesh. What reads is mapped, subdivided and filled piece by piece
// into a small 8-bit page, within a memory cap and a deadline, as a job's are.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/base/MemoryPool.h"
#include "pssrc/core/PSError.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/shading/PatchMesh.h"
#include "pssrc/shading/ShaPatchScan.h"

namespace {

// 64 by 48 pixels keeps each fill cheap, and paint() derives its clip box from the same two
// constants.
constexpr int kWidth = 64, kHeight = 48;
constexpr size_t kHeader = 12;

// Keeps a running balance of charged bytes. A refused charge throws before it is added, so the
// balance holds only what was granted.
class CappedJob : public JobEnvironment {
public:
    bool charges() const override { return true; }
    void charge(size_t inBytes) override {
        // The cap is 67,108,864 bytes, and a total exactly equal to it still passes.
        if (mUsed + inBytes > (64u << 20)) throw PSException{PSError::VMerror};
        mUsed += inBytes;
    }
    void release(size_t inBytes) override { mUsed -= inBytes; }
    void poll() override {
        if (std::chrono::steady_clock::now() > mDeadline) throw PSException{PSError::timeout};
    }

private:
    size_t mUsed = 0;
    // The clock starts when the job is constructed, so reading, mapping and painting share one 200
    // ms budget.
    std::chrono::steady_clock::time_point mDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
};

void paint(const PatchList& inList, double inSmoothness) {
    const int theSize[2] = {kWidth, kHeight};
    std::unique_ptr<AABuffer> thePage(makePageBuffer(ClrDef(CS_DeviceGray), theSize, 8));
    thePage->erase(nullptr, nullptr, nullptr);
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    FillTraverse theFiller(&theWindow);
    const double theOrigin[2] = {0, 0};
    // The clip box reaches one pixel past the page on every side: -1 to 65 across and -1 to 49
    // down.
    const double theClip[4] = {-1, -1, kWidth + 1, kHeight + 1};
    // The page is gray, so only the first value becomes colour; NaN or infinity turns into 0
    // before it reaches the pixels.
    const ShaPatchScan::Evaluator theGrey = [](const double* inValues, double* outComponents) {
        outComponents[0] = std::isfinite(inValues[0]) ? inValues[0] : 0;
    };
    ScanAlClr8 theLine;
    for (const PatchRecord& thePatch : inList.patches) {
        // Each piece is filled inside the callback, so this function gathers no list of pieces
        // however finely a patch is split.
        subdividePatch(thePatch, inList.values, inSmoothness, theClip, [&](const PatchRecord& inPiece) {
            ShaPatchScan(inPiece, inList.values, theGrey, theOrigin, theLine).fill(theFiller, thePage.get());
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < kHeader) return 0;
    static const int kCoordBits[] = {1, 2, 4, 8, 12, 16, 24, 32, 33};
    static const int kCompBits[] = {1, 2, 4, 8, 12, 16, 3};
    static const int kFlagBits[] = {2, 4, 8, 1};
    PatchMeshFormat theFormat;
    theFormat.shadingType = inData[0] & 1 ? 7 : 6;
    // Bit 0 picks the type and the next two bits the count: a byte of 5 gives type 7 with 1 + 2 =
    // 3 values.
    theFormat.values = 1 + (inData[0] >> 1) % 4;
    theFormat.bitsPerCoordinate = kCoordBits[inData[1] % 9];
    theFormat.bitsPerComponent = kCompBits[inData[2] % 7];
    theFormat.bitsPerFlag = kFlagBits[inData[3] % 4];
    // Decode: x and y over a span the byte scales, values over [0 1]; ranges [0 1].
    const double theSpan = std::ldexp(1.0, inData[4] % 40) - 1;
    // Both ranges cross zero and y runs backwards. An exponent of 10 gives a span of 1023, so x
    // covers -255.75 to 1023 and y 1023 to -127.875; an exponent of 0 collapses both to zero.
    theFormat.decode[0] = -theSpan / 4, theFormat.decode[1] = theSpan;
    theFormat.decode[2] = theSpan, theFormat.decode[3] = -theSpan / 8;
    for (int v = 0; v < theFormat.values; ++v) {
        // Odd-numbered values decode from 1 down to 0, the others from 0 up to 1.
        theFormat.decode[4 + 2 * v] = v % 2, theFormat.decode[5 + 2 * v] = 1 - v % 2;
        theFormat.range[2 * v] = 0, theFormat.range[2 * v + 1] = 1;
    }
    if (theFormat.check(true, size_t(4 + 2 * theFormat.values)) != PSError::noerror) return 0;
    // A byte of 128 means zero, so four of them make a singular matrix; a and d span -8 to 7.9375.
    const double a = (inData[5] - 128) / 16.0, b = (inData[6] - 128) / 64.0, c = (inData[7] - 128) / 64.0,
                 d = (inData[8] - 128) / 16.0;
    const double theSmoothness = inData[9] / 2550.0;

    CappedJob theJob;
    // Declared after theJob, so it is destroyed first and the job outlives it.
    JobEnvironment::Scope theScope(theJob);
    setDeviceToleranceForPage(kWidth, kHeight);
    try {
        PatchList theList;
        if (theList.readBits(std::span<const uint8_t>(inData + kHeader, inSize - kHeader), theFormat) != PSError::noerror)
            return 0;
        theList.setMatrix(QPSMatrix(a, b, c, d, inData[10] - 64.0, inData[11] - 64.0));
        paint(theList, theSmoothness);
    } catch (const PSException&) {
    } catch (const VMerror&) {
    }
    return 0;
}
