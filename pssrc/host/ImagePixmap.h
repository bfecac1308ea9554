// An image raster as a host's pixmap: rows of 8-bit colour in the device's colours, whatever the
// raster holds (colour samples, packed samples through their lookup, or a stencil's coverage with
// no components: the host paints it in its colour field). Rows are valid during the painting call.
#pragma once

#include "pssrc/host/QPSPixmap.h"
#include "pssrc/pixel/ScanAl8.h"

class ImageRaster;

class ImagePixmap : public QPSPixmap {
public:
    // The raster is borrowed for the painting call.
    explicit ImagePixmap(ImageRaster& inImage);

    int getscanline(ScanAlClr8* ioRow) const override;

private:
    ImageRaster& mImage;
    mutable ScanAlClr8 mRow;
};
