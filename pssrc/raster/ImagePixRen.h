// Coverage multiplied by the samples of a mask image placed on the device through its image mapping
// (nearest sample): the gray image that masks another one. A sample s (0..255, scaled by the mask
// image's own alpha where it has one) makes full coverage (s + 1) >> 1 and scales an incoming alpha a
// to a x (s + 1) >> 8; colour rows keep their colour. Rows and spans outside the mapped image's device
// box pass nothing.
//
// The mask image is borrowed and must outlive the renderer. One thread.
#pragma once

#include <cstdint>

#include "pssrc/geom/ImageMap.h"
#include "pssrc/geom/QuadScan.h"
#include "pssrc/raster/RenProc.h"

class ImageRaster;

class ImagePixRen : public RenProc {
public:
    explicit ImagePixRen(RenProc* inNext) : RenProc(inNext), mScan(nullptr) {}

    // The mask image and the matrix its image-to-device matrix is followed by (the raster's); the
    // device box of the mapped image is computed. A mask without samples masks everything out.
    void setSource(const ImageRaster* inMask, const QPSMatrix& inDevice);

    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;

private:
    // The rows a call works in, in the scratch block, each of the width of the rows passed on (the
    // next renderer's, or more when the row reaches beyond it) and indexed by column: the mask
    // image's alpha, its samples and the coverage passed on.
    struct Rows {
        uint8_t* alpha = nullptr;
        uint8_t* samples = nullptr;
        uint8_t* coverage = nullptr;
        int width = 0;
    };
    // The mask samples of device row inY over the part of x0..x1 the image covers, into outRows;
    // false when none is covered. The covered part comes back in ioX0, ioX1.
    bool sampleRow(int inY, int* ioX0, int* ioX1, Rows& outRows);
    // The coverage row over x0..x1 of row y from the samples, each kept where inKeep says, passed on
    // through renderalpha when any is not 0.
    template <class Keep>
    void passCoverage(const Rows& inRows, int inY, int inX0, int inX1, Keep inKeep);
    // The incoming alpha over x0..x1 scaled by the samples into the coverage row.
    static void scaleCoverage(const uint8_t* inAlpha, int inX0, int inX1, const Rows& inRows);

    const ImageRaster* mMask = nullptr;
    ImageMap mMap;
    QuadScan mScan;
    int mBox[4] = {0, -1, 0, -1};  // device box x0, x1, y0, y1
    uint8_t mScale[256] = {};      // packed samples to 0..255
};
