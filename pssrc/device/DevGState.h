// The device-level half of the graphics state: what a device needs to paint (line parameters, dash,
// fill and stroke colours, clip, halftone, rendering intent, PDF text state). Every painting call on
// a device receives one.
//
// Counted: graphics states share one (Ref<DevGState>) and copy it before changing a shared one
// (makeUnique); a device may keep one as long as it needs it. Used by the thread of its context.
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/device/ClipStack.h"
#include "pssrc/geom/QPSDashInfo.h"
#include "pssrc/geom/StrokeParams.h"
#include "pssrc/raster/PaintSource.h"
#include "pssrc/screen/Halftone.h"

class DeviceOutput;
class PSContext;
class SubPath;

// What the interpreter named a paint state's colour with (its colour-space operand, a pattern): kept
// with the paint so that copies of it carry it and a new space forgets it; read only by the graphics
// state above, which makes it.
class PaintOrigin : public RefCounted, public PoolObject {};

// One colour state (fill or stroke): the colour chain and the code of the space (a ClrSpace:
// CS_DeviceGray, CS_DeviceRGB, CS_DeviceCMYK, CS_ICCBased, CS_Pattern, CS_None for none set).
struct PaintState {
    ClrChain chain;
    Ref<const PaintOrigin> origin;  // null: the device space of the code, no pattern
    int16_t overprint = 0;
    int16_t code = CS_DeviceGray;
    double shape = 1;
    double opacity = 1;
    int32_t blendMode = BM_Normal;
    // A Pattern colour (code CS_Pattern): the pattern's paint; the chain then holds the underlying
    // space's colour an uncoloured pattern paints in.
    Ref<PaintSource> source;

    // Back to black in inSpace's device colours: no origin, overprint off, opaque, Normal.
    void clear(ClrSpace inSpace, PSContext* inCtx, ClrDef inTarget, int inIntent);
    // A device space with its initial colour (black), the origin forgotten, converted towards the
    // device's colours inTarget (copied unchanged without a context or for a target that is not a
    // device space) with the rendering intent inIntent. A transfer the chain had for inTarget stays.
    void setDeviceSpace(ClrSpace inSpace, PSContext* inCtx, ClrDef inTarget, int inIntent);
    void setShape(double inShape);
    void setOpacity(double inOpacity);
    void setBlendMode(int32_t inMode);
};

class DevGState : public RefCounted, public PoolObject {
public:
    // flags
    static constexpr uint16_t kStrokeAdjust = 1;
    static constexpr uint16_t kOverprintMode = 2;
    static constexpr uint16_t kAlphaIsShape = 0x20;
    // Set in a glyph procedure by its setcachedevice: its image masks paint as on the glyph's cache
    // device, kept or drawn where the glyph is shown.
    static constexpr uint16_t kGlyphMasks = 0x40;
    // Paint states, by the index the colour operations take; kBoth sets the fill and copies it over.
    enum Which { kFill = 0, kStroke = 1, kBoth = 3 };

    double miterLimit = 10;
    double flatness;
    double lineWidth = 1;
    double smoothness = 0.04;
    PSContext* ctx;
    uint8_t lineCap = 0;   // 0 butt, 1 round, 2 square
    uint8_t lineJoin = 0;  // 0 miter, 1 round, 2 bevel
    uint16_t flags = 0;
    QPSDashInfo dash;
    PaintState paint[2];  // kFill, kStroke
    Ref<Halftone> halftone;  // what the halftone operators built (null: the device's default)
    // PDF text state.
    double charSpacing = 0, wordSpacing = 0, horizScaling = 1, leading = 0, fontSize = 0, textRise = 0;
    int32_t renderMode = 0;
    uint16_t textKnockout = 1;
    ClrDef target;  // what colours are converted to: the device's colour model
    int32_t softMaskId = -1;
    int32_t renderingIntent = 1;  // 0 Perceptual, 1 RelativeColorimetric, 2 Saturation, 3 AbsoluteColorimetric, 5 other
    // What CIE spaces render through (setcolorrendering): a colour rendering stage, or none for the
    // colour-management output with renderingOutputIntent (-1: renderingIntent).
    Ref<ClrStage> rendering;
    int32_t renderingOutputIntent = -1;
    ClipStack clips;

    // Black, solid, thin lines in the device's colours inTarget, clipped to inClip (null: the page).
    DevGState(PSContext* inCtx, double inFlatness, ClipNode* inClip, ClrDef inTarget);
    // A copy without holders, sharing the clips.
    DevGState(const DevGState& inOther);
    DevGState& operator=(const DevGState&) = delete;

    // Copy on write: the held state when it is the holder's alone, else a copy put in its place.
    static DevGState& makeUnique(Ref<DevGState>& ioHolder);

    // Defaults again for a new page (flatness, flags and halftone stay): line width 0, caps and joins 0,
    // miter limit 10, smoothness 0.04, the clip inClip, solid, black, the text state reset.
    void reset(ClipNode* inClip);
    void setFlag(uint16_t inBits, bool inOn) {
        flags = static_cast<uint16_t>(inOn ? flags | inBits : flags & ~inBits);
    }

    // A device colour space for one or both paint states (its initial colour when it changes); true when a
    // chain was built afresh (its black generation, undercolour removal and transfers are then to be
    // installed: GraphicsState::applyColorProcs).
    bool setPaintSpaceCode(ClrSpace inSpace, Which inWhich);
    // A device space for ioPaint (one of paint), forgetting the origin, converted towards target.
    void setDeviceSpace(PaintState& ioPaint, ClrSpace inSpace);
    // The chain ioChain built for a space of definition inSpace towards target becomes ioPaint's (one of
    // paint), with the space's initial colour and the transfer ioPaint had for the same device colours,
    // the origin forgotten.
    void setSpaceChain(PaintState& ioPaint, ClrChain& ioChain, ClrDef inSpace);
    // The components (as many as the space has) for one or both paint states.
    void setColor(const double* inComps, Which inWhich);
    // Both colours converted again (after a transfer change).
    void reconvertColors();
    // The colour rendering of CIE spaces (makeRendering's stage and intent); both chains rendered
    // through it again.
    PSError setColorRendering(const Ref<ClrStage>& inStage, int inIntent);

    // The current clip becomes inPath's intersection with it as the device makes it (non-zero rule,
    // even-odd with inEvenOdd), or without a path the device's initial clip (the page without a device).
    void setClip(DeviceOutput* inDevice, SubPath* inPath, bool inEvenOdd);

    // A holder for the state while colours convert: a transfer procedure run meanwhile may make its
    // graphics state let go of it (grestore). Null for a state nothing holds.
    Ref<DevGState> keepWhileConverting();
    // The intent CIE spaces render with.
    int outputIntent() const { return renderingOutputIntent >= 0 ? renderingOutputIntent : renderingIntent; }
};

// The line parameters of a state as the stroker takes them.
StrokeParams strokeParamsOf(const DevGState& inDev);
