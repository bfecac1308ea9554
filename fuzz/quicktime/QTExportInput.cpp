// The exporters' input: a world of a depth and size the first bytes choose, its pixels (and colour
// table) the rest, written by the exporter the next byte chooses.
#include "fuzz/quicktime/ImportRoad.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < 4) return 0;
    qtfuzz::Bound();
    const qt::Engine& QT = qtfuzz::QT();
    static const int16_t kDepths[] = {1, 4, 8, 16, 24, 32, 40};
    const int16_t theDepth = kDepths[inData[0] % 7];
    // Each side is 1 to 40 pixels, so the world is never empty: a byte of 39 gives 40, and 40
    // wraps round to 1.
    const qt::QDRect theRect{0, 0, int16_t(1 + inData[2] % 40), int16_t(1 + inData[1] % 40)};
    qt::GWorld theWorld = nullptr;
    if (QT.newGWorld(&theWorld, theDepth, &theRect, nullptr, nullptr, 0) != 0) return 0;
    const qt::PixMap thePixMap = QT.worldPixMap(theWorld);
    const size_t theBytes = size_t(QT.pixRowBytes(thePixMap)) * size_t(theRect.bottom);
    // The smaller size bounds the copy at both ends; a short input fills only the start of the
    // pixels, and one of exactly 4 bytes copies nothing.
    std::memcpy(QT.pixBaseAddress(thePixMap), inData + 4, std::min(theBytes, inSize - 4));
    // Colours are taken only when input is left after the whole pixel image. The size test also
    // keeps the subtraction below from wrapping.
    if (qt::ColorTable* theTable = QT.pixMapColorTable(thePixMap); theTable->count > 0 && inSize > 4 + theBytes) {
        const size_t theMore = std::min<size_t>(inSize - 4 - theBytes, size_t(theTable->count) * sizeof(qt::ColorTable::Entry));
        std::memcpy(theTable->entries, inData + 4 + theBytes, theMore);
        QT.colorTableChanged(theTable);
    }
    const qt::ComponentDescription theWanted{qt::kGraphicsExporterType, 0, 0, 0, 0};
    qt::Component theChosen = QT.findNextComponent(nullptr, &theWanted);
    // Byte 3 serves three settings: its low three bits count the steps along the exporter list,
    // its top bit picks the depth, and the whole byte times 4 is the quality. 0x85 asks for 5
    // steps, depth 32 and quality 532.
    for (int i = 0; i < inData[3] % 8 && theChosen != nullptr; ++i) theChosen = QT.findNextComponent(theChosen, &theWanted);
    if (qt::Instance theExporter = QT.openComponent(theChosen)) {
        qt::Handle theOutput = QT.newHandle(0);
        QT.exporterSetInputGWorld(theExporter, theWorld);
        QT.exporterSetOutputHandle(theExporter, theOutput);
        QT.exporterSetDepth(theExporter, (inData[3] & 0x80) ? 32 : 24);
        QT.exporterSetQuality(theExporter, inData[3] * 4);
        QT.exporterExport(theExporter, nullptr);
        QT.disposeHandle(theOutput);
        QT.closeComponent(theExporter);
    }
    QT.disposeGWorld(theWorld);
    return 0;
}
