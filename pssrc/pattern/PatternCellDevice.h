// The device a tiling pattern's PaintProc paints its cell on: an eight-bit raster of the cell's size
// in the colours of the device the pattern is made for, transparent until painted, whose pixels
// become the pattern's cell.
//
// Counted as every device; made and dropped by the pattern's instantiation. One thread.
#pragma once

#include "pssrc/device/PMDeviceOutput.h"
#include "pssrc/pattern/PatternExec.h"

class PatternCellDevice : public PMDeviceOutput {
public:
    // A raster of inSize pixels whose pixel (0, 0) is raster pixel inOrigin of a raster under
    // inDeviceToRaster.
    PatternCellDevice(PSContext* inCtx, ClrDef inClrDef, const int inSize[2], const int inOrigin[2],
                      const QPSMatrix& inDeviceToRaster);

    // The raster; -1 when its planes cannot be had. inShapeOnly: an uncoloured cell, whose figures are
    // never anti-aliased.
    int openCell(bool inShapeOnly);
    // The painted pixels into ioCell (size, colours, alpha and planes; origin and matrix as made),
    // but for those the parallelogram inBox (its corners in turn, in raster pixels) does not touch.
    void takeCell(PatternCell& ioCell, const QPSPnt inBox[4]);

    // The matrix from device space to the pixels inDevice paints: its raster's, or a host's own pixels,
    // which are device space. False for a device that paints no pixels (the null device) or has no
    // raster yet: its cells are empty.
    static bool pixelsOf(DeviceOutput* inDevice, QPSMatrix& outToPixels);
    // Whether inPrototype may be instantiated on inDevice: not inside its own PaintProc, nor on
    // inMaxNesting cell devices standing in for one another.
    static bool mayNest(DeviceOutput* inDevice, const void* inPrototype, size_t inMaxNesting);

    // While the PaintProc runs: the pattern dictionary being instantiated (identity only) and the
    // device the cell device stands in for, so that nested instantiations can be walked.
    const void* prototype = nullptr;
    DeviceOutput* outer = nullptr;

private:
    QPSMatrix mDeviceToRaster;
    int mOrigin[2];
};
