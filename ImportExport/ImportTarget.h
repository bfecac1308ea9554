// ImportTarget: the draw as an import module sees it: the canvas, the source's path, the call's parameters
// and error list, the pixel limit, and the drawer's steps for sizing a canvas that has no pixels yet, for
// placing a picture through the drawing transform and for drawing a picture the source carries. The
// drawer sits above the modules and is reached only this way. It lends the target to one module for one
// attempt; one thread.
#pragma once

#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <span>
#include <string>

class Bitmap;
class ErrorList;
class Params;

class ImportTarget {
public:
    virtual Bitmap& Canvas() = 0;
    // The path of the file drawn; empty for bytes the caller gave.
    virtual const std::string& SourcePath() const = 0;
    virtual Params& DrawParams() = 0;
    virtual ErrorList& Errors() = 0;
    // The most pixels a picture may have in this draw.
    virtual int64_t PixelLimit() const = 0;
    // Sizes a canvas that has no pixels yet for an inWidth x inHeight picture at its placement (inDepth -1:
    // the canvas's own depth); a failure goes to the list.
    virtual void SizeCanvas(int32_t inWidth, int32_t inHeight, int32_t inDepth) = 0;
    // Places inSourceRect of the picture (whose whole is inPictureRect) through the drawing transform onto
    // inDestRect of the canvas; false with the error added.
    virtual bool Place(Bitmap& inPicture, const IntRect& inSourceRect, const IntRect& inDestRect,
                       const IntRect& inPictureRect) = 0;
    // Whether Place would copy inSourceRect of a 32-bit picture (whose whole is inPictureRect) onto inDestRect
    // pixel for pixel, all four bytes as they are, at the canvas's top-left corner: the canvas was sized for
    // the picture in this draw and is 32 bits deep, the placement neither moves, scales nor turns it, and
    // the drawing mode copies. A module may then write its pixels straight into the canvas's own (what it
    // leaves unwritten stays as sized). False (and by default) whenever Place would change them.
    virtual bool PlacesUnchanged(const IntRect& inSourceRect, const IntRect& inDestRect, const IntRect& inPictureRect) {
        (void)inSourceRect, (void)inDestRect, (void)inPictureRect;
        return false;
    }
    // Where the picture goes: the call's result rectangle.
    virtual void SetPlacedRect(const IntRect& inRect) = 0;
    // "Image is bigger than the maximum we allow. ..."; no other module may try.
    virtual void ReportTooBig() = 0;
    // Draws the bytes as a picture of inParams' type into ioTarget, through the whole drawing route;
    // failures into ioErrors.
    virtual void DrawEmbedded(Bitmap& ioTarget, std::span<const uint8_t> inData, const Params& inParams,
                              ErrorList& ioErrors) = 0;

protected:
    ~ImportTarget() = default;
};
