// Hostile programs painted on small pages through every device a context builds: one bit, eight-bit
// gray, RGB and CMYK at each anti-alias level, the null device, and a host's callback device (taking
// glyphs as bitmaps, then as outlines). Each run ends within the job's short deadline and memory cap;
// rows are read back; a callback host must get every clip handle it made back by the time the context
// goes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/QPSPolyCB.h"
#include "pssrc/geom/QPSPolyTraverse.h"
#include "pssrc/host/QPSCachedItem.h"
#include "pssrc/host/QPSDeviceCB.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Walks every path and cached outline it is given and counts its clip handles; it takes glyphs as
// bitmaps or, asked to, as outlines.
class WalkingHost : public QPSDeviceCB {
public:
    mutable long live = 0;

    explicit WalkingHost(bool inOutlines) : mOutlines(inOutlines) {
        clip = nullptr;
        renderer = nullptr;
    }
    int open() const override { return mOutlines ? 1 : 0; }
    void* initclip() override { return newHandle(); }
    void* intersectclip(const QPSPolyCB& inPath, const void*) const override {
        walk(inPath);
        return newHandle();
    }
    void recycleclip(void*) const override { --live; }
    void paintpoly(const QPSPolyCB& inPath) const override { walk(inPath); }
    void paintstroke(const QPSPolyCB& inPath, const QPSMatrix&) const override { walk(inPath); }
    void paintcacheitem(const QPSCachedItem& inGlyph, const int[2]) const override {
        if (inGlyph.outline) walk(*inGlyph.outline);
    }

private:
    bool mOutlines;
    void* newHandle() const {
        ++live;
        return reinterpret_cast<void*>(live);
    }
    void walk(const QPSPolyCB& inPath) const {
        QPSPolyTraverse theWalker;
        inPath.traverse(&theWalker, 0);
        double theBox[2][2];
        inPath.bbox(theBox);
        inPath.vtxcount();
    }
};

struct Delivery {
    QPS_PicType type;
    int level;
};

void render(const uint8_t* inData, size_t inSize, const Delivery& inDelivery, QPSDeviceCB* inHost) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(50);
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    if (!theImpl.openMemory(inData, inSize, false)) return;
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
    for (int thePage = 0; thePage < 3 && theImpl.getPage(0) == QPS_PageDone; ++thePage) {
        for (int y = 0; y < kHeight; ++y) theImpl.getScanLine(y, 0, kWidth - 1, theRow.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr Delivery kDeliveries[] = {
        {QPS_PT_Mono, 0}, {QPS_PT_Gray, 7}, {QPS_PT_RGB, 0}, {QPS_PT_CMYK, 8},
    };
    for (const Delivery& theDelivery : kDeliveries) render(data, size, theDelivery, nullptr);
    for (const bool theOutlines : {false, true}) {
        WalkingHost theHost(theOutlines);
        render(data, size, {QPS_PT_RGB, 7}, &theHost);
        if (theHost.live != 0) std::abort();  // a clip handle the host never got back
    }
    // The null device: the program runs after nulldevice.
    std::string theProgram = "%!PS\nnulldevice\n";
    theProgram.append(reinterpret_cast<const char*>(data), size);
    render(reinterpret_cast<const uint8_t*>(theProgram.data()), theProgram.size(), {QPS_PT_Gray, 7}, nullptr);
    return 0;
}
