// A source of raster rows handed to a host device: its size, the marked rectangle (the smallest and
// largest marked column and row), bits per component and colour definition. Exported so that a host
// can derive from it. A filled row is valid only during the painting call that gave the pixmap.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/PSCEExport.h"

class ScanAlClr16;
class ScanAlClr8;
class ScanAlClrBW;

class QPS_EXPORT QPSPixmap {
public:
    int32_t width, height;
    int32_t x0, y0, x1, y1;
    int32_t bits;
    ClrDef def;

    // Only the definition's flags byte is cleared.
    QPSPixmap() { def.mFlags = 0; }
    QPSPixmap(const QPSPixmap&) = default;
    QPSPixmap& operator=(const QPSPixmap&) = default;
    // Defined in the library: its vtable and typeinfo are exported in every build type.
    virtual ~QPSPixmap();

    // Fill the caller's row for its y: 1, or 0 when there is no such row (the default).
    virtual int getscanline(ScanAlClr16* ioRow) const { return 0; }
    virtual int getscanline(ScanAlClr8* ioRow) const { return 0; }
    virtual int getscanline(ScanAlClrBW* ioRow) const { return 0; }
};
