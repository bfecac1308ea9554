// Importer: the base of the engines that draw a picture by themselves (Ghostscript, the EPS preview
// reader, ImageMagick, GDI+, QuickTime). A parameter holder that the drawer fills and then asks to open,
// measure and draw, always in this order:
//   1. SetResolution; OpenData (data, length), OpenFileBytes (a file's data, length, path) or OpenFile
//      (path); the error codes and text are taken.
//   2. SetPath, SetType (file name), SetType ("type"), SetPage, SetTime, SetTimeout, SetAntialias,
//      SetColorSpace, SetGraphicsMode, SetDither, SetMaxPixels.
//   3. DrawOnto: a module that measures and places its picture in its own way does it there, through
//      the drawer's steps; every other module leaves it to the drawer, which goes on with step 4.
//   4. GetBounds and GetNaturalRect; SetSourceRect, GetSourceRect, CanTransform; SetMatrix only when
//      the module draws through a matrix; Draw; the error codes and text once more.
// The data given to OpenData must outlive the importer; the path string is shared, never copied. The
// module owns nothing of the caller's. One call on one thread.
//
// A module whose source carries another picture (the EPS preview) draws it through DrawEmbedded, the
// drawer's general drawing route, which the drawer installs once with SetEmbeddedDrawing: the drawer sits
// above the modules and is reached only this way.
#pragma once

#include "ImportExport/DecodeStatus.h"
#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class Bitmap;
class ErrorList;
class ImportTarget;
class Params;

class Importer {
public:
    static constexpr size_t kTypeCapacity = 260;

    // Draws the bytes as a picture of inParams' type into the target, failures into ioErrors.
    using EmbeddedDrawing = void (*)(Bitmap& ioTarget, std::span<const uint8_t> inData, const Params& inParams,
                                     ErrorList& ioErrors);
    static void SetEmbeddedDrawing(EmbeddedDrawing inDrawing);
    // Through the installed route; without one, the error "Unable to draw the embedded picture.".
    static void DrawEmbedded(Bitmap& ioTarget, std::span<const uint8_t> inData, const Params& inParams,
                             ErrorList& ioErrors);

    Importer() = default;
    virtual ~Importer() = default;
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    virtual DecodeStatus OpenFile(const char* inPath) = 0;
    virtual DecodeStatus OpenData(const void* inData, int32_t inLength) = 0;
    // The bytes of the named file, read by the caller (they must outlive the importer): as OpenFile would
    // read them. The base opens them as data.
    virtual DecodeStatus OpenFileBytes(const void* inData, int32_t inLength, const char* inPath);
    virtual void SetPath(std::shared_ptr<const std::string> inPath) { path = std::move(inPath); }
    // Keeps a non-empty text of fewer than kTypeCapacity characters; an empty or longer text leaves
    // the type as it was.
    virtual void SetType(const char* inType);
    virtual void SetPage(int32_t inPage) { page = inPage; }
    virtual void SetTime(float inSeconds) { time = inSeconds; }
    virtual void SetOption(int32_t inOption) { option = inOption; }
    virtual void SetTimeout(int32_t inMilliseconds) { timeout = inMilliseconds; }
    virtual void SetResolution(float inResolution) { resolution = inResolution; }
    virtual void SetAntialias(int32_t inAntialias) { antialias = inAntialias; }
    virtual void SetColorSpace(int32_t inColorSpace) { colorSpace = inColorSpace; }
    virtual void SetGraphicsMode(uint16_t inMode, uint16_t inRed, uint16_t inGreen, uint16_t inBlue);
    virtual void SetDither(int32_t inDither) { dither = inDither; }
    virtual void SetSourceRect(const IntRect& inRect) { sourceRect = inRect; }
    virtual void SetMatrix(const AffineMatrix& inMatrix) { matrix = inMatrix, hasMatrix = 1; }
    virtual void SetMaxPixels(int64_t) {}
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
    virtual int32_t GetOption() { return option; }
    virtual void Draw(Bitmap* inTarget, Params* inParams) = 0;

    enum class Placement { kByDrawer, kDrawn, kNotDrawn };
    // Step 3; the base leaves the placing to the drawer. Errors go to the target's list.
    virtual Placement DrawOnto(ImportTarget& ioTarget);

    std::shared_ptr<const std::string> path;
    std::string type;
    int32_t page = 1;
    float time = 0.0f;
    int32_t timeout = 15000;   // milliseconds
    float resolution = 72.0f;  // dots per inch when the source has no pixel size of its own
    int32_t antialias = 1;
    int32_t colorSpace = 0;
    uint16_t graphicsMode = 0;
    uint16_t modeColor[3] = {0, 0, 0};  // red, green, blue
    int32_t dither = 0;
    IntRect sourceRect;  // empty: the whole source
    int32_t hasMatrix = 0;
    AffineMatrix matrix;
    int32_t option = 0;
    int32_t recognized = 0;  // set once the module recognises the source as its own format
};
