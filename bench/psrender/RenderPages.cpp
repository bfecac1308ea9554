// Renders every page of a PostScript file through the exported context into memory, as a host would:
// the page raster at the given resolution, anti-alias level and delivery, each row copied out with
// getScanLine (no file is written). Prints the pages done and a sum of the rows, so that a page that
// was not painted shows; the time and memory are measured from outside.
//   psrender_bench FILE DPI LEVEL [gray|rgb|cmyk|mono]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/QuennPSContext.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: psrender_bench FILE DPI LEVEL [gray|rgb|cmyk|mono]\n");
        return 2;
    }
    std::ifstream theFile(argv[1], std::ios::binary);
    const std::string theText((std::istreambuf_iterator<char>(theFile)), std::istreambuf_iterator<char>());
    const double theDpi = std::atof(argv[2]);
    const int theLevel = std::atoi(argv[3]);
    const std::string theSpace = argc > 4 ? argv[4] : "rgb";
    if (theText.empty() || !(theDpi >= 9 && theDpi <= 2400)) {
        std::fprintf(stderr, "psrender_bench: no page in %s, or a resolution outside 9..2400\n", argv[1]);
        return 2;
    }
    const QPS_PicType theType = theSpace == "gray"   ? QPS_PT_Gray
                                : theSpace == "cmyk" ? QPS_PT_CMYK
                                : theSpace == "mono" ? QPS_PT_Mono
                                                     : QPS_PT_RGB;
    const int theComponents = theType == QPS_PT_RGB ? 3 : theType == QPS_PT_CMYK ? 4 : 1;
    const int theBits = theType == QPS_PT_Mono ? 1 : 8;

    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theText.data()), theText.size(),
                              QPS_BC_None, nullptr, 0);
    // The built-in resource files, as a host hands them over (the prolog runs before the job).
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            QuennPSContext::addEmbeddedFiles(inContext, inTable, inCount);
            return 1;
        },
        &theContext);
    theContext.setDelivery(theType, 0, theBits);
    // A white page, as Ghostscript's (CMYK white is no ink).
    double theWhite[4] = {1, 1, 1, 1};
    if (theType == QPS_PT_CMYK) theWhite[0] = theWhite[1] = theWhite[2] = theWhite[3] = 0;
    theContext.setInitialBackdrop(1.0, theWhite);
    QuennPSPageDevSetup theSetup;
    theSetup.width = static_cast<int32_t>(8.5 * theDpi + 0.5);
    theSetup.height = static_cast<int32_t>(11 * theDpi + 0.5);
    theSetup.xResolution = theSetup.yResolution = theDpi;
    theSetup.antiAliasLevel = theLevel;
    // The whole page raster in memory.
    theContext.setBufferMem(static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, int64_t(theSetup.width) * theSetup.height * (theComponents + 1) * 2)));
    if (!theContext.setPageDeviceInfo(theSetup)) {
        std::fprintf(stderr, "psrender_bench: the page set-up was refused\n");
        return 1;
    }
    std::vector<unsigned char> theRow(theBits == 1 ? (size_t(theSetup.width) + 7) / 8 : size_t(theSetup.width) * theComponents);
    uint64_t theSum = 0;
    int thePages = 0;
    while (theContext.getPage(0) == QPS_PageDone) {
        ++thePages;
        for (int y = 0; y < theSetup.height; ++y) {
            if (!theContext.getScanLine(y, 0, theSetup.width - 1, theRow.data())) continue;
            for (unsigned char v : theRow) theSum += v;
        }
    }
    std::printf("%d pages, row sum %llu\n", thePages, static_cast<unsigned long long>(theSum));
    if (thePages == 0) std::fprintf(stderr, "psrender_bench: %s\n", theContext.getErrText());
    return thePages ? 0 : 1;
}
