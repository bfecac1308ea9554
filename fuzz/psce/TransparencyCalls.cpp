// Bytes turned into the calls a document makes of the transparency device: fills in any colour,
// opacity, shape and blend mode (including numbers that are no mode), group pushes with any flags
// and colour space, pops with any soft-mask id, masks set and recycled, pages erased. Every sequence
// must composite within the page's buffers, never nest past the level limit nor keep more masks than
// the table holds, and leave rows that read back.
// Input: a byte for the device's colour space, then records of an operation byte and its operands.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/psce/FuzzInput.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/TRDeviceOutput.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"

namespace {

constexpr int kWidth = 37, kHeight = 23;
constexpr ClrSpace kSpaces[] = {CS_DeviceGray, CS_DeviceRGB, CS_DeviceCMYK};

double unitByte(FuzzInput& ioReader) { return ioReader.byte() / 200.0 - 0.1; }  // a little outside 0..1 too

ClrComp readColour(FuzzInput& ioReader) {
    const ClrSpace theSpace = kSpaces[ioReader.byte() % 3];
    double theValues[4];
    for (double& v : theValues) v = unitByte(ioReader);
    ClrComp theColour;
    const int theMode = ioReader.byte() % 18;  // 16 and 17 are no blend mode
    theColour.set(theValues, ClrDef(theSpace), ClrBlend(unitByte(ioReader), unitByte(ioReader), BM_(theMode)));
    return theColour;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput theReader{data, size};
    const ClrDef theDef(kSpaces[theReader.byte() % 3]);
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    PageDevice thePage(&theContext);
    theContext.setPageDevice(&thePage);
    const int theSize[2] = {kWidth, kHeight};
    auto theDevice = makeRef<TRDeviceOutput>(&theContext, theDef, theSize, nullptr);
    if (theDevice->open(QPSMatrix(MATINIT_Ident)) < 0) return 0;
    DevGState theState(&theContext, 0.25, nullptr, theDef);
    for (int theOps = 0; theReader.more() && theOps < 4000; ++theOps) {
        switch (theReader.byte() % 7) {
            case 0:
            case 1: {
                const double x0 = theReader.byte() % 48 - 4, y0 = theReader.byte() % 32 - 4;
                const double x1 = x0 + theReader.byte() % 40, y1 = y0 + theReader.byte() % 30;
                SubPath theRect(&theContext, QPSPnt(x0, y0), QPSPnt(x1, y1));
                theDevice->fill(theRect, 0, readColour(theReader), &theState);
                break;
            }
            case 2: {
                const int theFlags = theReader.byte();
                const ClrComp theColour = readColour(theReader);
                theDevice->pushTrStack(theFlags, theReader.byte() & 1 ? &theColour : nullptr);
                break;
            }
            case 3: {
                const ClrComp theColour = readColour(theReader);
                const int theId = static_cast<int8_t>(theReader.byte());
                theDevice->popTrStack(theReader.byte() & 1 ? &theColour : nullptr, &theState, nullptr, nullptr, theId);
                break;
            }
            case 4: theState.softMaskId = static_cast<int8_t>(theReader.byte()); break;
            case 5: theDevice->recycleSMask(static_cast<int8_t>(theReader.byte())); break;
            case 6: theDevice->erasepage(readColour(theReader)); break;
        }
    }
    std::vector<uint8_t> theRow(size_t(kWidth) * 4);
    const int32_t theColumns[2] = {0, kWidth - 1};
    for (int y = 0; y < kHeight; ++y) theDevice->getScanLine(y, theColumns, nullptr, theRow.data());
    return 0;
}
