// GraphicDrawer: turns one picture source (a file path or a block of bytes) into pixels on a canvas.
//
// It asks the decoder factory for a decoder that recognises the data and, when that decoder draws,
// decodes through a DrawCodec (reduced while decoding when the destination is smaller) and places the
// result. Otherwise, or when that fails, it walks the "modules" list and tries the import module of
// each (the module table's importer) whose machine-wide setting is on. Every route applies the pixel
// limit MaxSize x MaxSize, sizes a canvas without pixels to the transformed picture, and places the
// picture through the drawing transform of the parameters: resampled by IPLWarp when "ipl" and the IPL
// rule allow, else by the transformed GDI copy. A MacBinary source is read from its data fork by
// decoders and modules alike. A canvas that had no pixels and on which nothing was drawn is given back
// without pixels. Decoders and modules borrow the source's bytes, so a file is read once per draw,
// whatever tries it. The call's deadline ("timeout" from the call's start, Params::mDeadline) bounds every
// decoder, module and helper it reaches; none starts once it has passed.
//
// Life: construct with the picture source, the error list, the parameters and the result rectangle
// (all borrowed, kept alive by the caller for the whole call); DrawWithDecoder once; destroy. Failures
// go to the ErrorList, never as exceptions. One thread.
#pragma once

#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class Bitmap;
class ErrorList;
class ImageDecoder;
class Importer;
class Params;
class PictureSource;
enum class ImporterHint : int32_t;

class GraphicDrawer {
public:
    GraphicDrawer(PictureSource& inSource, ErrorList& inErrors, Params& inParams, IntRect& outResultRect);
    ~GraphicDrawer();
    GraphicDrawer(const GraphicDrawer&) = delete;
    GraphicDrawer& operator=(const GraphicDrawer&) = delete;

    // The entry point. A decoder given is used unchanged (and deleted); without one the factory
    // chooses from the source.
    void DrawWithDecoder(Bitmap& ioCanvas, std::unique_ptr<ImageDecoder> inDecoder);

    // The steps, in the order DrawWithDecoder takes them.
    void DrawWithImporters(Bitmap& ioCanvas, int64_t inMaxPixels, ImporterHint inHint);
    // The modules that read the picture itself get a MacBinary file's data fork from here on ("Unable to
    // open file." or "Insufficient data supplied." when there is none); ShowWholeSource gives the others
    // the source as it came (a file as a whole, the caller's bytes).
    void ShowPicture();
    void ShowWholeSource();
    int DrawWithCodec(ImageDecoder& inDecoder, Bitmap& ioCanvas, int64_t inMaxPixels);
    // Drives one import module: opens it on the source; lets it place its picture itself (DrawOnto) or
    // measures, sizes an empty canvas, lets it draw into a bitmap of its own (or straight onto the
    // canvas) and places that; 1 when drawn. A module that recognised the data stops the loop.
    int DrawImported(Importer& ioImporter, Bitmap& ioCanvas, int64_t inMaxPixels);
    // Places the source's pixels of inSourceRect (inPictureRect being the whole source) through the
    // drawing transform onto inDestRect; false with the error added.
    bool Transform(Bitmap& ioDest, Bitmap& inSource, const IntRect& inSourceRect, const IntRect& inDestRect,
                   const IntRect& inPictureRect);
    // Whether Transform would copy the source's pixels of inSourceRect unchanged onto the canvas at its
    // top-left corner (ImportTarget::PlacesUnchanged): a 32-bit canvas that had no pixels when the call
    // began, the whole picture from its origin, a placement that is the identity, and IPL's copy (mode copy,
    // IPL on, an interpolation that keeps a pixel that is not moved: every one but cubic).
    bool PlacesUnchanged(const Bitmap& inCanvas, const IntRect& inSourceRect, const IntRect& inDestRect,
                         const IntRect& inPictureRect) const;
    // Sizes a canvas that has no pixels yet for a picture of inWidth x inHeight; 0 or a Windows code.
    int32_t TransformMatrix(Bitmap& ioCanvas, int32_t inWidth, int32_t inHeight, int64_t inMaxPixels, int32_t inDepth);
    void ReportTooBig();
    void ReportTooSmall();
    // The call's deadline passed: no other module starts, and the call fails with a time-out unless it
    // already has a code.
    void ReportTimedOut();

    // "mode" copy, IPLTransform on, and a source rectangle at the origin at least 2 x 2 pixels.
    bool UseIPLTransform(const IntRect& inSourceRect) const;
    // The pixel limit: the setting MaxSize squared.
    static int64_t MaxPixels();

private:
    class Target;

    void Draw(Bitmap& ioCanvas, std::unique_ptr<ImageDecoder> inDecoder, int64_t inMaxPixels);
    // The factory's decoder for the source, when its module is in the list. A decoder that took the source
    // as its own and refused the request (a page the document lacks) leaves its words in the list and
    // stops every module.
    std::unique_ptr<ImageDecoder> ChooseDecoder();
    // The drawer's own part of DrawImported, for modules that leave the placing to it.
    int PlaceImported(Importer& ioImporter, Bitmap& ioCanvas, int64_t inMaxPixels);
    // 1 when a 1-bit picture that the module draws straight onto the canvas makes or meets a canvas worth
    // keeping at one bit (ReduceDepth, ReduceDepthSize); else -1, the canvas's own depth.
    int32_t TargetDepth(Importer& inImporter, const Bitmap& inCanvas) const;
    // A module that draws through a matrix still leaves resampling to IPLWarp when the IPL rule holds,
    // its picture has 24 bits or more and the placement moves or scales it.
    bool WarpsImported(Importer& inImporter, const IntRect& inSourceRect, const IntRect& inDestRect,
                       const IntRect& inNaturalRect) const;
    bool InModuleList(int32_t inId) const;
    // Whether the modules get bytes (else a path): the caller's bytes always, a file's once ShowPicture
    // succeeded. Bytes are the picture's after ShowPicture, else the caller's.
    bool HasBytes() const;
    std::span<const uint8_t> Bytes() const;
    // Copies the importer's codes and error text into the list.
    void TakeImporterErrors(Importer& inImporter);
    // The drawing transform from the picture rectangle to the destination rectangle, with a rotation
    // given without its centre pinned at the destination on a canvas that had pixels.
    AffineMatrix PlacementTransform(const IntRect& inDestRect, const IntRect& inPictureRect, bool inInclusive) const;

    PictureSource& mSource;
    bool mShowingPicture = false;  // ShowPicture ran since the last ShowWholeSource
    bool mPictureShown = false;    // and the picture bytes are what the modules get
    bool mStop = false;     // a module recognised or refused the data: no other module may try
    std::string mRefusal;   // why a module's bound refused the picture (the first), for the call's message
    bool mCanvasHadPixels = false;  // the canvas had pixels when the call began
    ErrorList* mError;
    Params* mParams;
    IntRect* mResultRect;
};
