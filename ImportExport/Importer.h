// Importer: the base of the engines that draw a picture by themselves (Ghostscript, the EPS preview
// reader, ImageMagick, GDI+, QuickTime). The drawer asks it to open, measure and draw, always in this
// order:
//   1. OpenData (data, length), OpenFileBytes (a file's data, length, path) or OpenFile (path); the error
//      codes and text are taken.
//   2. DrawOnto, with the draw as the module sees it (ImportTarget): a module that measures and places its
//      picture in its own way does it there, through the drawer's steps; the others keep the target, whose
//      parameters give their settings (page, resolution, the call's deadline (Params::CallDeadline), which
//      a module tried after another has already spent from, anti-aliasing, colour space), whose
//      pixel limit bounds their picture and through which they draw a picture their source carries (an
//      EPS file's preview), and leave the placing to the drawer, which goes on with step 3.
//   3. GetBounds and GetNaturalRect; SetSourceRect, GetSourceRect, CanTransform; SetMatrix only when
//      the module draws through a matrix; Draw; the error codes and text once more.
// The data given to OpenData must outlive the importer. The module owns nothing of the caller's. One call
// on one thread.
#pragma once

#include "ImportExport/DecodeStatus.h"
#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>

class Bitmap;
class ImportTarget;
class Params;

class Importer {
public:
    Importer() = default;
    virtual ~Importer() = default;
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    virtual DecodeStatus OpenFile(const char* inPath) = 0;
    virtual DecodeStatus OpenData(const void* inData, int32_t inLength) = 0;
    // The bytes of the named file, read by the caller (they must outlive the importer): as OpenFile would
    // read them. The base opens them as data.
    virtual DecodeStatus OpenFileBytes(const void* inData, int32_t inLength, const char* inPath);
    virtual void SetSourceRect(const IntRect& inRect) { sourceRect = inRect; }
    virtual void SetMatrix(const AffineMatrix& inMatrix) { matrix = inMatrix, hasMatrix = 1; }
    virtual int32_t GetQTError() { return 0; }
    virtual int32_t GetWinError() { return 0; }
    virtual const char* GetErrorText() { return nullptr; }
    virtual IntRect GetSourceRect() { return sourceRect; }
    // The source's own pixel rectangle.
    virtual IntRect GetNaturalRect() = 0;
    // The rectangle the drawing will cover.
    virtual IntRect GetBounds() { return GetNaturalRect(); }
    virtual int16_t GetDepth() { return 32; }
    // Drawing paints every pixel of the bounds.
    virtual int DrawsAllPixels() { return 1; }
    // The module can draw straight onto the target through the matrix.
    virtual int CanTransform() { return 0; }
    virtual int IsRecognized() { return recognized; }
    virtual void Draw(Bitmap* inTarget, Params* inParams) = 0;

    enum class Placement { kByDrawer, kDrawn, kNotDrawn };
    // Step 2; the base keeps the target and leaves the placing to the drawer. Errors go to the target's
    // list.
    virtual Placement DrawOnto(ImportTarget& ioTarget);
    // After a failed draw: why a bound refused the picture (its size, its frames, its tracks, its index,
    // its header), a sentence the call's message ends with; null when none did.
    virtual const char* GetRefusalText() { return nullptr; }

    IntRect sourceRect;  // empty: the whole source
    int32_t hasMatrix = 0;
    AffineMatrix matrix;
    int32_t recognized = 0;  // set once the module recognises the source as its own format

protected:
    ImportTarget* mTarget = nullptr;  // the draw served, from the base's DrawOnto on
};
