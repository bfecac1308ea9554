// Renders a transparency page of device calls (generate.py's .ops: fills, groups, masks, in points)
// on a transparency device at a resolution, and reads every row, as a host would, printing a digest of
// the page. With a buffer limit, the device is the one a context chooses under it (in bands when the
// page passes it).
//   transparency_bench <page.ops> <dpi> rgb|cmyk [buffer bytes]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/DeviceFactory.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/TRDeviceOutput.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/ops/OperatorGroups.h"
#include "pssrc/pixel/ClrComp.h"

namespace {

int render(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    // The operator table has to be in place before `render` constructs its `PSContext`.
    installOperators();
    try {
        return render(argc, argv);
    } catch (const PSException& inError) {
        // The job's memory cap: the whole page's buffers do not fit (the band device renders such pages).
        std::fprintf(stderr, "error %s\n", psErrorName(inError.code));
        return 1;
    }
}

namespace {

int render(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: transparency_bench <page.ops> <dpi> rgb|cmyk [buffer bytes]\n");
        return 2;
    }
    std::ifstream theFile(argv[1]);
    std::stringstream theOps;
    theOps << theFile.rdbuf();
    // Page files are in points, 72 to the inch, so this is pixels per point: 144 dpi gives 2.
    const double s = std::atof(argv[2]) / 72;
    const ClrSpace theSpace = std::string(argv[3]) == "cmyk" ? CS_DeviceCMYK : CS_DeviceRGB;
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    PageDevice thePage(&theContext);
    theContext.setPageDevice(&thePage);
    const ClrDef theDef(theSpace);
    const int n = theDef.ncomp();
    // 595 x 842 points, with 0.5 added so that the cast rounds to the nearest pixel: at 150 dpi,
    // 1239.58 x 1754.17 becomes 1240 x 1754.
    const int theSize[2] = {int(595 * s + 0.5), int(842 * s + 0.5)};
    auto theDevice = makeRef<DeviceOutput, TRDeviceOutput>(&theContext, theDef, theSize, nullptr);
    // The replacement is made before `open`, so the device chosen under the limit is the one that
    // gets opened and drawn on.
    if (argc == 5) {
        DeviceRequest theRequest;
        theRequest.width = theSize[0];
        theRequest.height = theSize[1];
        theRequest.components = n;
        theRequest.transparency = true;
        theRequest.memoryLimit = std::atoll(argv[4]);
        theDevice = makeDevice(chooseDevice(theRequest), &theContext, theDef, theSize, nullptr);
    }
    if (theDevice->open(QPSMatrix(MATINIT_Ident)) < 0) {
        std::fprintf(stderr, "no page buffer\n");
        return 1;
    }
    DevGState theState(&theContext, 0.25, nullptr, theDef);
    const auto colour = [](ClrDef inDef, const double* inValues, double inOpacity, int inMode) {
        ClrComp theColour;
        theColour.set(inValues, inDef, ClrBlend(1, inOpacity, BM_(inMode)));
        return theColour;
    };
    // White is no ink in CMYK (0 0 0 0) and full light in RGB (1 1 1); the fourth value is beyond
    // the three components of an RGB page.
    const double kWhite[4] = {theSpace == CS_DeviceCMYK ? 0.0 : 1.0, theSpace == CS_DeviceCMYK ? 0.0 : 1.0,
                              theSpace == CS_DeviceCMYK ? 0.0 : 1.0, 0};
    theDevice->erasepage(colour(theDef, kWhite, 1, 0));
    std::vector<ClrComp> theGroups;
    ClrComp theBC;
    int theMask = -1;
    // Each line is one call, named by its first word. A blank line or an unknown word matches no
    // branch and draws nothing.
    for (std::string theLine; std::getline(theOps, theLine);) {
        std::istringstream theIn(theLine);
        std::string theOp;
        theIn >> theOp;
        if (theOp == "fill" || theOp == "gfill") {
            // A `fill` line holds two corners, opacity, blend mode and one value per page
            // component; `gfill` has no mode (0 is used) and a single grey value, painted as
            // DeviceGray whatever the page's space. At 144 dpi, corners 10 10 20 20 cover pixels
            // 20 to 40 each way.
            double x0, y0, x1, y1, theOpacity, v[4] = {};
            int theMode = 0;
            theIn >> x0 >> y0 >> x1 >> y1 >> theOpacity;
            if (theOp == "fill") theIn >> theMode;
            for (int i = 0; i < (theOp == "fill" ? n : 1); ++i) theIn >> v[i];
            SubPath theRect(&theContext, QPSPnt(x0 * s, y0 * s), QPSPnt(x1 * s, y1 * s));
            theDevice->fill(theRect, 0, colour(theOp == "fill" ? theDef : ClrDef(CS_DeviceGray), v, theOpacity, theMode),
                            &theState);
        } else if (theOp == "push") {
            int theFlags, theMode;
            double theOpacity, v[4] = {};
            theIn >> theFlags >> theOpacity >> theMode;
            // The group's opacity and mode travel in a colour whose components are all zero. It
            // stays on this stack because the matching `pop` hands the same entry back, innermost
            // group first.
            theGroups.push_back(colour(theDef, v, theOpacity, theMode));
            theDevice->pushTrStack(theFlags, &theGroups.back());
        } else if (theOp == "pop" && !theGroups.empty()) {
            theDevice->popTrStack(&theGroups.back(), &theState, nullptr, nullptr, -1);
            theGroups.pop_back();
        } else if (theOp == "maskpush") {
            std::string theKind;
            double v[4] = {};
            theIn >> theKind >> v[0];
            // Declared outside the loop, since `maskpop` arrives on a later line and needs this
            // colour and the mask id again.
            theBC = colour(ClrDef(CS_DeviceGray), v, 1, 0);
            // Kind "L" gives flags 0x25, any other kind 0x45.
            theMask = theDevice->pushTrStack((theKind == "L" ? 0x20 : 0x40) | 0x5, &theBC);
        } else if (theOp == "maskpop") {
            theDevice->popTrStack(&theBC, &theState, nullptr, nullptr, theMask);
            // The mask id is available once its group is popped. Kept in the state, it applies to
            // the calls that follow, as they all receive `theState`, until `maskoff`.
            theState.softMaskId = theDevice->popSMask();
        } else if (theOp == "maskoff") {
            // The id goes back to the device before -1, meaning no mask, overwrites it.
            theDevice->recycleSMask(theState.softMaskId);
            theState.softMaskId = -1;
        }
    }
    std::vector<uint8_t> theRow(size_t(theSize[0]) * n);
    // Both column bounds are inclusive, hence the width less one: 0 to 594 for a page 595 pixels
    // wide, filling 1785 bytes in RGB.
    const int32_t theColumns[2] = {0, theSize[0] - 1};
    // A digest of every byte (64-bit FNV-1a): a change that should not alter the page shows here.
    uint64_t theDigest = 14695981039346656037ull;
    for (int y = 0; y < theSize[1]; ++y) {
        theDevice->getScanLine(y, theColumns, nullptr, theRow.data());
        for (const uint8_t b : theRow) theDigest = (theDigest ^ b) * 1099511628211ull;
    }
    // Padded to 16 hex digits, so digests with leading zeros still compare as text.
    std::printf("%016llx\n", static_cast<unsigned long long>(theDigest));
    return 0;
}

}  // namespace
