// What every importer road does with the bytes it reaches: the importer the engine picks (by the
// first byte, one of its importers, or by the signature) counts the pictures, then measures, describes
// and draws each of the first few into a small world through a scaling matrix.
#pragma once

#include "platform/quicktime/QTEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" const qt::Engine* MVQuickTimeEngine(uint32_t inInterfaceVersion);

namespace qtfuzz {

inline const qt::Engine& QT() { return *MVQuickTimeEngine(qt::kEngineInterfaceVersion); }

// Bounds like the library's: 4 megapixels, so a huge header is refused rather than allocated.
inline void Bound() {
    static const qt::OperationLimits kLimits{4000000, 0};
    QT().setOperationLimits(&kLimits);
}

// The importer of the n-th importer component (n = inChoice modulo their number).
inline qt::Instance ImporterByChoice(uint8_t inChoice) {
    const qt::ComponentDescription theWanted{qt::kGraphicsImporterType, 0, 0, 0, 0};
    int theCount = 0;
    for (qt::Component c = QT().findNextComponent(nullptr, &theWanted); c; c = QT().findNextComponent(c, &theWanted)) ++theCount;
    qt::Component theChosen = QT().findNextComponent(nullptr, &theWanted);
    for (int i = 0; i < inChoice % theCount; ++i) theChosen = QT().findNextComponent(theChosen, &theWanted);
    return QT().openComponent(theChosen);
}

inline void Exercise(qt::Instance inImporter) {
    uint8_t theValid = 0;
    QT().importerValidate(inImporter, &theValid);
    uint32_t theCount = 0;
    if (QT().importerImageCount(inImporter, &theCount) != 0) return;
    for (uint32_t i = 1; i <= theCount && i <= 3; ++i) {
        if (QT().importerSetImageIndex(inImporter, i) != 0) return;
        qt::QDRect theBounds;
        if (QT().importerNaturalBounds(inImporter, &theBounds) != 0) return;
        qt::Handle theDescription = nullptr;
        QT().importerImageDescription(inImporter, &theDescription);
        QT().disposeHandle(theDescription);
        qt::Handle theProfile = nullptr;
        QT().importerColorProfile(inImporter, &theProfile);
        QT().disposeHandle(theProfile);
        qt::GWorld theWorld = nullptr;
        const qt::QDRect theRect{0, 0, 16, 16};
        if (QT().newGWorld(&theWorld, 32, &theRect, nullptr, nullptr, 0) != 0) return;
        qt::Matrix theMatrix;
        QT().rectMatrix(&theBounds, &theRect, &theMatrix);
        QT().importerSetGWorld(inImporter, theWorld, nullptr);
        QT().importerSetMatrix(inImporter, &theMatrix);
        QT().importerSetGraphicsMode(inImporter, qt::kModeStraightAlpha, nullptr);
        QT().importerDraw(inImporter);
        QT().disposeGWorld(theWorld);
    }
}

}  // namespace qtfuzz
