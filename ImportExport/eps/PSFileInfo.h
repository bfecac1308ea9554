// What a PostScript or EPS file tells without being run, for the Ghostscript road and the information
// search: its sections and the page size, origin and resolution its DSC comments give.
#pragma once

#include "ImportExport/eps/EPSSections.h"

#include <cstdint>
#include <span>

// The numbers of a DSC header. Width and height are whole points (0 while no usable box was read).
struct DSCHeader {
    int32_t epsfVersion = 0;  // the major number after "EPSF-" in the first line; nonzero means EPS
    uint32_t width = 0, height = 0;
    double llx = 0.0, lly = 0.0;  // the box's lower-left corner
    double xRes = 72.0, yRes = 72.0;  // dots per inch an "%ImageData:" comment implies
};

// Reads the header line by line (a line ends at LF or CR, or after 255 characters) until the first line
// that is not a "%%" comment once a size is known, or the end. %%BoundingBox, %%HiResBoundingBox,
// %%DocumentMedia and %%PageBoundingBox give the box (the last usable one wins, so "(atend)" reads on
// into the trailer); %ImageData with a high-resolution box gives the resolution. C locale.
DSCHeader ParseDSCHeader(std::span<const uint8_t> inPostScript);

// A PostScript file: its sections, whether it is PostScript at all ("%!PS-" and more than 9 bytes), and
// its header, 612 x 792 points when no box gives a size. Parses once, at construction; borrows the bytes.
class PSFileInfo {
public:
    static constexpr uint32_t kDefaultWidth = 612, kDefaultHeight = 792;

    explicit PSFileInfo(std::span<const uint8_t> inData);

    bool IsPostScript() const { return mIsPostScript; }
    bool IsEPS() const { return mIsPostScript && mHeader.epsfVersion != 0; }
    const EPSSections& Sections() const { return mSections; }
    const DSCHeader& Header() const { return mHeader; }

private:
    EPSSections mSections;
    bool mIsPostScript = false;
    DSCHeader mHeader;
};
