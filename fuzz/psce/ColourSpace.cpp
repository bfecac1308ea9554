// Hostile colour-space operands painted on small gray, RGB and CMYK pages: the input is PostScript that
// leaves a colour-space operand (an array, a name, anything) on the stack; the space is set, its colour
// set from a handful of numbers and its components read back, and squares filled in it and in an
// Indexed space over it. Each run ends within the job's short deadline and memory cap.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"

namespace {

constexpr int kWidth = 16, kHeight = 8;

// What runs after the input: the space set (an error ends the snippet), a colour of up to 32
// components, the queries, a fill and an Indexed space over it.
constexpr char kEpilogue[] = R"(
/cs exch def
{cs setcolorspace} stopped pop
{currentcolor} stopped pop clear
{0.25 setcolor} stopped pop clear
{0.5 0.25 setcolor} stopped pop clear
{0.1 0.7 0.3 setcolor} stopped pop clear
{1 0 0.5 0.2 setcolor} stopped pop clear
{[0 1 31 {32 div} for] aload pop setcolor} stopped pop clear
{7 setcolor} stopped pop clear
{currentcolor currentgray currentrgbcolor currentcmykcolor currenthsbcolor currentcolorspace} stopped pop clear
{0 0 8 8 rectfill} stopped pop
{[/Indexed cs 2 <000000000000000000000000ffffffffffffffff>] setcolorspace 1 setcolor 8 0 8 8 rectfill} stopped pop
showpage
)";

void render(const std::string& inProgram, QPS_PicType inType) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(50);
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
    std::string theProgram = "%!PS\n";
    theProgram.append(reinterpret_cast<const char*>(data), size);
    for (const QPS_PicType theType : {QPS_PT_Gray, QPS_PT_RGB, QPS_PT_CMYK}) render(theProgram + kEpilogue, theType);
    return 0;
}
