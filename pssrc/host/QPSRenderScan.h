// A painter of one row handed to a host device for paints that are not a plain colour (patterns,
// shadings, images through a mask). Exported; valid only during the painting call that gave it.
#pragma once

#include "pssrc/base/PSCEExport.h"

class ScanAlClr8;

class QPS_EXPORT QPSRenderScan {
public:
    // Defined in the library: its vtable and typeinfo are exported in every build type.
    virtual ~QPSRenderScan();
    // Paints the row: its alpha holds the coverage on entry, its alpha and components the painted
    // result afterwards; 1, or 0 by default.
    virtual int renderalpha(ScanAlClr8* ioRow) const { return 0; }
};
