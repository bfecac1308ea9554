// Hostile halftone dictionaries and screens: the input is the body of a halftone dictionary, set with
// sethalftone (and, as a procedure's dictionary, with setscreen), then tints, a ramp and a glyph-like
// stencil are painted on one-bit gray and CMYK pages. Each run ends within the job's short deadline
// and memory cap; rows are read back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

void render(const std::string& inProgram, QPS_PicType inType) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(100);
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    if (!theImpl.openMemory(reinterpret_cast<const uint8_t*>(inProgram.data()), inProgram.size(), false)) return;
    theImpl.setDelivery(inType, 0, 8);
    QuennPSPageDevSetup theSetup;
    theSetup.width = kWidth;
    theSetup.height = kHeight;
    theSetup.box[2] = kWidth / 72.0;
    theSetup.box[3] = kHeight / 72.0;
    theImpl.setDeviceInfo(theSetup);
    std::vector<uint8_t> theRow(size_t(kWidth) * 4);
    if (theImpl.getPage(0) != QPS_PageDone) return;
    for (int y = 0; y < kHeight; ++y) theImpl.getScanLine(y, 0, kWidth - 1, theRow.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string theBody(reinterpret_cast<const char*>(data), size);
    const std::string thePaint =
        "\n0 1 9 { dup 10 div setgray 6 mul 0 6 48 rectfill } for\n"
        "0.3 0.2 0.1 0.05 setcmykcolor 0 24 64 24 rectfill\n"
        "0.5 setgray 10 10 moveto 40 30 lineto 20 40 lineto closepath fill showpage\n";
    const std::string theDict = "<< " + theBody + "\n>>";
    for (const QPS_PicType theType : {QPS_PT_Mono, QPS_PT_CMYK}) {
        render("%!PS\n{ " + theDict + " sethalftone } stopped pop" + thePaint, theType);
        render("%!PS\n{ 60 45 " + theDict + " setscreen } stopped pop" + thePaint, theType);
    }
    return 0;
}
