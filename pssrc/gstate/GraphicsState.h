// The interpreter's graphics state: what gsave copies and grestore brings back. It holds the
// PostScript-level parts (the operands the queries return, the current path, the CTM, the page
// procedures) and shares the device-level part, a DevGState, with its copies.
//
// Copy on write: a copy shares the current path, the clip-path holder's path and the DevGState, each
// copied only when it is about to change (GStatePath::makeUnique, DevGState::makeUnique); queries
// never copy. Owned by the graphics-state stack of its context (GStateStack) or by whoever built it;
// used by the thread of its context.
#pragma once

#include <cstdint>

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/ExtObject.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/gstate/ScreenOperands.h"

class CachedItem;
class DeviceOutput;

// The copy-on-write discipline of a shared current path.
namespace GStatePath {
// The held path when the holder has it alone; else a copy put in its place.
PSPath& makeUnique(Ref<PSPath>& ioHolder);
}  // namespace GStatePath

class GraphicsState : public ExtObject {
public:
    // What paintPath does, in this order.
    enum PaintFlag : int {
        kPaintClose = 1,     // close the current subpath first
        kPaintStroke = 2,
        kPaintFill = 4,      // by the non-zero rule
        kPaintEoFill = 8,    // by the even-odd rule
        kPaintClip = 0x10,   // then intersect the clip by the non-zero rule
        kPaintEoClip = 0x20, // or by the even-odd rule
        kPaintGlyph = 0x40,  // the path is a shown glyph's outline (the device's glyph sampling)
    };
    static constexpr uint32_t kSaveMark = 1;  // pushed by save: grestore does not pop it
    static constexpr int kSlotCount = 33;
    static constexpr int kGraySlot = 3;       // transfer: red, green, blue, gray in slots 0 to 3
    static constexpr int kRenderingSlot = 32; // the colour-rendering dictionary last installed

    uint32_t flags = 0;
    int32_t saveLevel = 0;  // with kSaveMark: the level of the save that pushed it
    int16_t softMaskId = -1;
    PSObject undercolorRemoval, blackGeneration;
    PSObject slots[kSlotCount];
    // While a glyph procedure of a clipping show runs (charpath, the clipping text modes): the shapes
    // its fills and strokes paint, added here (device space) for the show to clip with. Shared by the
    // states the procedure saves, so that what it paints inside them is kept too; null otherwise.
    Ref<PSPath> clipPath;
    Ref<PSPath> path;      // the current path, device space
    int32_t level = 0;
    QPSMatrix ctm;
    PSObject beginPage, endPage, install;
    Ref<DevGState> dev;
    ScreenOperands screen;  // the halftone operators' operands; dev holds the halftone built from them
    // The current font: its dictionary, and the font object the font layer built from it (an
    // ExtObject of the save level it was made in; null while no font is set). rootFont is the font
    // whose glyph is being shown while a glyph procedure runs with a descendant (null otherwise).
    PSObject font;
    ExtObject* fontObject = nullptr;
    PSObject rootFont;

    // The state of a fresh page of the context's device (initFromDevice).
    GraphicsState(PSContext& ioContext, int32_t inLevel);
    // Shares path, clip path and DevGState; keeps the transfer, black generation and undercolour
    // removal operands and the page procedures (a gsave does not change the page device, so a page
    // shown inside one still runs EndPage); the save mark and the other slots start clear.
    GraphicsState(const GraphicsState& inOther);
    ~GraphicsState() override;

    // What grestore and setgstate take from another state: flags, level, CTM, soft mask, the font, the
    // screen operands, and the shared path, clip path and DevGState. The operand slots stay, and so does this state's save
    // mark, so that the restore of its save still finds it.
    void assign(const GraphicsState& inOther);
    // initgraphics: a fresh page's defaults, an empty path, the device's default matrix and clip.
    void initFromDevice();
    // A device was installed: a fresh DevGState in its colours with its clip and flatness, then
    // initgraphics.
    void refreshDevice() {
        dev.reset();
        initFromDevice();
    }
    // The page device was made again under this state (a page size came back with it): the matrix and
    // the clip become the new page's defaults and the soft mask, the old device's, goes; every other
    // member stays as it is.
    void followPageDevice();

    // The device this state paints on (the context's; null without one).
    DeviceOutput* device() const;
    // The current path, for changing it.
    PSPath& uniquePath() { return GStatePath::makeUnique(path); }
    // The DevGState, for changing it.
    DevGState& uniqueDev() { return DevGState::makeUnique(dev); }
    // Slot inIndex; a null slot is first filled with an executable empty array, so that a query never
    // answers null and answers the same object the next time.
    PSError getSlot(int inIndex, PSObject& outValue);
    PSError currentBlackGeneration(PSObject& outValue) { return filled(blackGeneration, outValue); }
    PSError currentUCR(PSObject& outValue) { return filled(undercolorRemoval, outValue); }
    // Installs the black generation and undercolour removal, and the transfers where a chain lacks
    // them, in the colour chains: after a chain was built afresh for a new colour space or page.
    void applyColorProcs();

    // Clipping never consumes the current path: the device's initial clip; the current path by the
    // non-zero or the even-odd rule; a given path (device space).
    void initclip();
    // Applies an ExtGState dictionary (a name answers undefined: the gs operator looks names up in the
    // PDF resources); indirect values are resolved; a value of the wrong type or range answers
    // typecheck or rangecheck, the keys before it applied. An SMask dictionary is handed back in
    // outSMask for the caller to paint (the mask is a group run by the interpreter).
    PSError applyExtGState(const PSObject& inOperand, PSObject* outSMask = nullptr);
    void clip(bool inEvenOdd);
    void clipWithPath(SubPath& inPath, bool inEvenOdd);

    // Paints the current path as inFlags (PaintFlag) say: fill first, then stroke, with the fill and
    // stroke colours; when the colour examined last (the stroke's when stroking) blends, both paint
    // opaque into a transparency group that carries the blending. Then the clip, and with
    // inNewPathAfter a new empty path. Nothing is painted without a current point.
    void paintPath(int inFlags, bool inNewPathAfter);
    // Paints another path (device space) as paintPath paints the current one, fill and stroke only,
    // stroking under inStrokeMatrix; a path without elements paints nothing.
    void paintSubPath(SubPath& ioPath, int inFlags, const QPSMatrix& inStrokeMatrix);
    // Paints a cached glyph raster in the fill colour at inPosition (device space) when the device
    // paints such rasters and the colour needs no transparency group; false when it did not paint.
    bool paintCachedItem(CachedItem& ioItem, const QPSPnt& inPosition);
    // Whether paintCachedItem paints the item.
    bool paintsCachedItem(const CachedItem& inItem) const;
    // Whether the fill colour needs no transparency group, so that cached glyph rasters carry it.
    bool fillPaintsCachedItems() const;

    // Marks the operands the state keeps for VM reclaim.
    void mark(int inMode) override;

private:
    PSError filled(PSObject& ioSlot, PSObject& outValue);
    // Moves the shape's elements to clipPath.
    void keepShape(SubPath& ioShape);
};

// The device's default matrix: the CTM of a fresh page.
QPSMatrix pageDefaultMatrix(PSContext& ioContext);
