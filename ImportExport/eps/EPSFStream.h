// EPSFStream: an EPS file as the preview readers see it: its sections (a MacBinary data fork counts
// only when it is EPS), whether it is EPS, and its bounding box in whole points. Borrows the bytes.
#pragma once

#include "ImportExport/eps/EPSSections.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <span>

class EPSFStream {
public:
    explicit EPSFStream(std::span<const uint8_t> inData);

    bool IsEPSF() const { return HasEPSFHeader(mSections.postScript); }
    // (0, 0, urx - llx, ury - lly) from the first "%%BoundingBox:" line; numbers it does not hold as
    // whole numbers (e.g. "(atend)") count as 0.
    IntRect GetBoundingBox() const { return mBox; }
    const EPSSections& Sections() const { return mSections; }
    // The file's own resource fork (a Macintosh file's), which then holds the PICT preview.
    void SetResourceFork(std::span<const uint8_t> inFork) { mSections.resourceFork = inFork; }

private:
    EPSSections mSections;
    IntRect mBox;
};
