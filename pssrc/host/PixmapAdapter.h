// A QPSPixmap over one of the interpreter's raster buffers, handed to a host device for one painting
// call: its rows point into the buffer and are valid while the buffer is. Lives on the interpreter's
// stack; a host must not keep it.
#pragma once

#include "pssrc/host/QPSPixmap.h"

class AABuffer;

class PixmapAdapter : public QPSPixmap {
public:
    explicit PixmapAdapter(AABuffer* inBuffer);

    // The buffer's own row at the caller's y over the caller's first..last; 0 when there is none.
    int getscanline(ScanAlClr8* ioRow) const override;
    int getscanline(ScanAlClr16* ioRow) const override;
    // A one-bit buffer's row (a bi-level page's glyph raster).
    int getscanline(ScanAlClrBW* ioRow) const override;

private:
    AABuffer* mBuffer;
};
