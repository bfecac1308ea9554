// A cached glyph handed to a host device's paintcacheitem: either its outline (walked like a path) or
// its raster (read row by row), with the glyph's value from the cache key. A plain record made on the
// interpreter's stack for one call; the sources it points to are valid only during that call.
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"

class QPSPixmap;
class QPSPolyCB;

class QPS_EXPORT QPSCachedItem {
public:
    int32_t reserved0 = 0;
    const QPSPolyCB* outline = nullptr;  // the glyph's outline, or none
    const QPSPixmap* raster = nullptr;   // the glyph's coverage raster, or none
    int32_t value = 0;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
};
