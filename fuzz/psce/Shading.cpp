// Hostile shading dictionaries with their data: the input is PostScript that leaves a shading on the
// stack (a dictionary, or anything), which shfill paints on small RGB and gray pages, aliased and
// anti-aliased, and through a host's callback device that fills the shading's rectangle row by row.
// Each run ends within the job's short deadline and memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/host/QPSDeviceCB.h"
#include "pssrc/host/QPSRenderScan.h"
#include "pssrc/pixel/ScanAl8.h"

namespace {

constexpr int kWidth = 48, kHeight = 40;

// Fills each shading rectangle it is handed through the renderer, a row at a time.
class ShadingHost : public QPSDeviceCB {
public:
    ShadingHost() {
        clip = nullptr;
        renderer = nullptr;
    }
    void paintext(const int inBox[2][2]) const override {
        if (!renderer || inBox[0][0] < 0 || inBox[1][0] >= kWidth || inBox[0][1] < 0 || inBox[1][1] >= kHeight) return;
        ScanAlClr8 theRow(colour.mDef.ncomp() > 0 ? colour.mDef : ClrDef(CS_DeviceRGB, 3), kWidth);
        theRow.manageMem();
        for (int y = inBox[0][1]; y <= inBox[1][1]; ++y) {
            theRow.setcover(inBox[0][0], inBox[1][0], y);
            for (int x = inBox[0][0]; x <= inBox[1][0]; ++x) theRow.mData[x] = 128;
            renderer->renderalpha(&theRow);
        }
    }
};

struct Delivery {
    QPS_PicType type;
    int level;
};

void render(const std::string& inProgram, const Delivery& inDelivery, QPSDeviceCB* inHost) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(100);
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    if (!theImpl.openMemory(reinterpret_cast<const uint8_t*>(inProgram.data()), inProgram.size(), false)) return;
    theImpl.setDelivery(inDelivery.type, 0, 8);
    QuennPSPageDevSetup theSetup;
    theSetup.width = kWidth;
    theSetup.height = kHeight;
    theSetup.box[2] = kWidth / 72.0;
    theSetup.box[3] = kHeight / 72.0;
    theSetup.antiAliasLevel = inDelivery.level;
    theImpl.setDeviceInfo(theSetup);
    if (inHost) theImpl.setCallbackDevice(inHost);
    std::vector<uint8_t> theRow(size_t(kWidth) * 4);
    if (theImpl.getPage(0) == QPS_PageDone) {
        for (int y = 0; y < kHeight; ++y) theImpl.getScanLine(y, 0, kWidth - 1, theRow.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string theProgram =
        std::string(reinterpret_cast<const char*>(data), size) + "\nshfill 20 10 translate 0.5 1.5 scale 30 rotate shfill showpage\n";
    const std::string thePaintTwice = std::string(reinterpret_cast<const char*>(data), size) +
                                      "\ndup shfill 20 10 translate 0.5 1.5 scale 30 rotate shfill showpage\n";
    for (const Delivery& theDelivery : {Delivery{QPS_PT_RGB, 0}, Delivery{QPS_PT_Gray, 7}}) render(thePaintTwice, theDelivery, nullptr);
    ShadingHost theHost;
    render(theProgram, {QPS_PT_RGB, 0}, &theHost);
    return 0;
}
