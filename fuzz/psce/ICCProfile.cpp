// Hostile ICC profile data in ICCBased spaces painted on small gray, RGB and CMYK pages: the input is
// the profile (any bytes), given as the DataSource string of spaces of 1, 3 and 4 components, with and
// without an Alternate; each colour set and a square filled. A profile that does not open, or has
// another count of components, paints through the Alternate or the device space of N. Each run ends
// within the job's short deadline and memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"

namespace {

constexpr int kWidth = 16, kHeight = 8;

constexpr char kEpilogue[] = R"(
/data exch def
[1 3 4] {
  /n exch def
  [<< /N n /DataSource data >> << /N n /DataSource data /Range [0 100 -128 127 -128 127 0 1] >>
   << /N n /DataSource data /Alternate [/DeviceGray /DeviceGray /DeviceRGB /DeviceCMYK] n get >>] {
    /d exch def
    {[/ICCBased d] setcolorspace} stopped pop
    {[0 1 n 1 sub {pop 0.4} for] aload pop setcolor 0 0 8 8 rectfill} stopped pop clear
    {[0 1 n 1 sub {pop 2} for] aload pop setcolor 8 0 8 8 rectfill} stopped pop clear
    {[0 1 n 1 sub {pop -1} for] aload pop setcolor currentcolor} stopped pop clear
  } forall
} forall
showpage
)";

void render(const std::string& inProgram, QPS_PicType inType) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(200);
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
    if (theImpl.getPage(0) == QPS_PageDone) {
        for (int y = 0; y < kHeight; ++y) theImpl.getScanLine(y, 0, kWidth - 1, theRow.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string theProgram = "%!PS\n<";
    theProgram.reserve(size * 2 + sizeof kEpilogue + 16);
    for (size_t i = 0; i < size; ++i) {
        theProgram += kHex[data[i] >> 4];
        theProgram += kHex[data[i] & 15];
    }
    theProgram += ">";
    for (const QPS_PicType theType : {QPS_PT_Gray, QPS_PT_RGB, QPS_PT_CMYK}) render(theProgram + kEpilogue, theType);
    return 0;
}
