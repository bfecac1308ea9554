// The glyph-cache device of the callback device when glyphs are cached as outlines: it gathers the
// device-space outline of what a glyph paints into a PathItem instead of pixels: its fills, and its
// strokes as their stroke outlines, all under the winding rule, relative to the glyph's origin. A glyph
// that paints what one such outline cannot hold (an image, a shading, a cached glyph, a clip, a group,
// an even-odd fill, fills that overlap) is refused: detachRaster then gives nothing and the glyph is
// drawn without the cache. Used by the thread of its context.
#pragma once

#include <vector>

#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/SubPath.h"

class PolyDevice : public DeviceOutput {
public:
    PolyDevice(PSContext* inCtx, ClrDef inClrDef, Ref<PathItem> inItem);

    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                DevGState* inGState) override;
    void fillCPoly(CPoly& inPoly, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void strokeCPoly(CPoly& inPoly, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                     DevGState* inGState) override;
    void paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                        DevGState* inGState) override;
    void paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) override;
    void paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) override;
    void paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) override;
    int pushTrStack(int inGroupFlags, const ClrComp* inGroupColour) override;
    Ref<ClipNode> rectclip(PSContext& ioContext, const QPSPnt inRect[2], ClipNode* inCurrent,
                           DevGState* inGState) override;
    Ref<ClipNode> clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) override;
    // The item with the outline gathered, handed over once: the device keeps it no longer. Null for a
    // refused glyph.
    Ref<CachedItem> detachRaster() override;

private:
    // Adds a piece filled by the winding rule; a piece whose box meets an earlier one's refuses the
    // glyph (their windings could cancel where they overlap).
    void add(const SubPath& inPiece);
    void refuse();

    Ref<PathItem> mItem;
    SubPath mShapes;
    std::vector<PathBBox> mBoxes;
    bool mRefused = false;
};
