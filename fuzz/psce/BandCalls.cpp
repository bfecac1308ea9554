// Bytes turned into device calls made twice: on a device holding the whole page and on the band device
// rendering the same kind of device band by band from its display list. Rectangles filled and clipped,
// and right-angled lines stroked with any width, join and cap, on quarter pixels (a slanted edge meets
// sample points at values a band's window, moved by whole rows, may round to the other side); colours
// with any opacity and blend mode, group pushes and pops with any flags, soft masks set and recycled.
// The two must deliver the same rows; any difference stops the run.
// Input: a byte for the device, a byte for the band height, then records of an operation byte and its
// operands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/PSError.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/DeviceFactory.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/SSDeviceOutput.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"

namespace {

constexpr int kWidth = 29, kHeight = 41;

struct Kind {
    DeviceKind device;
    ClrSpace space;
    int bits;
};
constexpr Kind kKinds[] = {
    {DeviceKind::Pixmap, CS_DeviceRGB, 8},         {DeviceKind::Pixmap, CS_DeviceCMYK, 8},
    {DeviceKind::Bitmap, CS_DeviceGray, 1},        {DeviceKind::AAPixmap, CS_DeviceGray, 8},
    {DeviceKind::Transparency, CS_DeviceRGB, 8},   {DeviceKind::Transparency, CS_DeviceCMYK, 8},
    {DeviceKind::AATransparency, CS_DeviceGray, 8}, {DeviceKind::TransparencyBitmap, CS_DeviceGray, 1},
};

double unitByte(FuzzInput& ioReader) { return ioReader.byte() / 200.0 - 0.1; }
// A coordinate on a quarter pixel, a little beyond the page on each side.
double quarter(FuzzInput& ioReader, int inSide) { return (ioReader.byte() % (4 * inSide + 40)) / 4.0 - 5; }

ClrComp readColour(FuzzInput& ioReader, ClrSpace inSpace) {
    double theValues[4];
    for (double& v : theValues) v = unitByte(ioReader);
    ClrComp theColour;
    theColour.set(theValues, ClrDef(inSpace), ClrBlend(1, unitByte(ioReader), BM_(ioReader.byte() % 17)));
    return theColour;
}

// A device and the graphics state its calls come with (clips belong to their device).
struct Target {
    Ref<DeviceOutput> device;
    DevGState state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput theReader{data, size};
    const Kind& theKind = kKinds[theReader.byte() % std::size(kKinds)];
    const int theBandRows = 1 + theReader.byte() % 16;
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    PageDevice thePage(&theContext);
    thePage.bitsPerComponent = theKind.bits;
    theContext.setPageDevice(&thePage);
    const ClrDef theDef(theKind.space);
    const int theSize[2] = {kWidth, kHeight};
    DeviceRequest theRequest;
    theRequest.width = kWidth;
    theRequest.height = kHeight;
    theRequest.components = theDef.ncomp();
    theRequest.bitsPerComponent = theKind.bits;
    theRequest.antiAliasLevel = theKind.device == DeviceKind::AAPixmap || theKind.device == DeviceKind::AATransparency ? 8 : 0;
    theRequest.transparency = theKind.device == DeviceKind::Transparency || theKind.device == DeviceKind::AATransparency ||
                              theKind.device == DeviceKind::TransparencyBitmap;
    DeviceChoice theBanded = chooseDevice(theRequest);
    theBanded.kind = DeviceKind::Band;
    theBanded.memoryLimit = theBanded.rowBytes * (theBandRows + 2 * SSDeviceOutput::kMarginRows);
    const QPSMatrix theAxis(1, 0, 0, -1, 0, kHeight);
    Target theTargets[2] = {
        {makeDevice({theKind.device, 0}, &theContext, theDef, theSize, nullptr), DevGState(&theContext, 0.25, nullptr, theDef)},
        {makeDevice(theBanded, &theContext, theDef, theSize, nullptr), DevGState(&theContext, 0.25, nullptr, theDef)},
    };
    for (Target& t : theTargets) {
        if (!t.device || t.device->open(theAxis) < 0) return 0;
        double theWhite[4] = {1, 1, 1, 1};
        if (theKind.space == CS_DeviceCMYK) std::memset(theWhite, 0, sizeof theWhite);
        ClrComp thePaper;
        thePaper.set(theWhite, theDef, ClrBlend());
        t.device->setBackdrop(thePaper);
        t.device->erasepage();
    }
    try {
        for (int theOps = 0; theReader.more() && theOps < 400; ++theOps) {
            const uint8_t theOp = theReader.byte() % 9;
            // Operands are read once and used for both devices.
            const double x0 = quarter(theReader, kWidth), y0 = quarter(theReader, kHeight);
            const double x1 = quarter(theReader, kWidth), y1 = quarter(theReader, kHeight);
            const int theArgument = theReader.byte();
            const ClrComp theColour = readColour(theReader, theKind.space);
            for (Target& t : theTargets) {
                // A rectangle, or for a stroke its first two sides.
                PSPath theBuilder(&theContext);
                const double thePoints[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                theBuilder.moveto(thePoints[0]);
                for (int i = 1; i < (theOp == 2 ? 3 : 4); ++i) theBuilder.lineto(thePoints[i]);
                if (theOp != 2) theBuilder.closepath();
                SubPath& thePath = *theBuilder.root;
                switch (theOp) {
                    case 0:
                    case 1: t.device->fill(thePath, theArgument & DeviceOutput::kEvenOdd, theColour, &t.state); break;
                    case 2: {
                        t.state.lineWidth = (theArgument % 24) / 4.0;
                        t.state.lineJoin = uint8_t(theArgument % 3);
                        t.state.lineCap = uint8_t(theArgument / 3 % 3);
                        t.device->stroke(thePath, QPSMatrix(MATINIT_Ident), 0, theColour, &t.state);
                        break;
                    }
                    case 3: t.state.setClip(t.device.get(), &thePath, theArgument & 1); break;
                    case 4: t.state.setClip(t.device.get(), nullptr, false); break;
                    case 5: t.device->pushTrStack(theArgument, theArgument & 0x8 ? &theColour : nullptr); break;
                    case 6:
                        t.device->popTrStack(theArgument & 0x80 ? &theColour : nullptr, &t.state, nullptr, nullptr,
                                             theArgument % 101 - 1);
                        break;
                    case 7: t.state.softMaskId = theArgument % 101 - 1; break;
                    case 8: t.device->recycleSMask(theArgument % 101 - 1); break;
                }
            }
        }
    } catch (const PSException&) {
        return 0;  // the job's memory, as a document would meet it
    }
    const size_t theRowBytes = theKind.bits == 1 ? (kWidth + 7) / 8 : size_t(kWidth) * theDef.ncomp();
    std::vector<uint8_t> theRows[2] = {std::vector<uint8_t>(theRowBytes), std::vector<uint8_t>(theRowBytes)};
    const int32_t theColumns[2] = {0, kWidth - 1};
    for (Target& t : theTargets) t.device->showpage();
    // Bottom up, as a host may read them.
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int i = 0; i < 2; ++i) theTargets[i].device->getScanLine(y, theColumns, nullptr, theRows[i].data());
        if (theRows[0] != theRows[1]) std::abort();
    }
    return 0;
}
