/*
 * Keeps the interpreter's graphics state in step with the output device and paints paths and
 * cached glyphs with its colours. Copies share the path and the DevGState, so changes to those go
 * through uniquePath and uniqueDev, which copy a shared object first. Painting runs from paintPath
 * to paintSubPath, which reads the converted colours from the DevGState, adds shapes to clipPath
 * when one is set, and fills and strokes inside a group if the colour blends. The setup methods
 * take clip, matrix and colour target from the page device, and applyColorProcs puts the stored
 * procedures back into the colour chains.
 */
#include "pssrc/gstate/GraphicsState.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/gstate/DevGStateOperands.h"
#include "pssrc/paint/DeviceQueries.h"
#include "pssrc/paint/PaintGlyph.h"
#include "pssrc/paint/PaintGroup.h"
#include "pssrc/paint/PaintPath.h"

PSPath& GStatePath::makeUnique(Ref<PSPath>& ioHolder) {
    // When two states share the path, the caller gets a copy and the other state keeps the old
    // object. A reference taken from this holder earlier may therefore refer to the old path.
    if (ioHolder->isShared()) ioHolder = makeRef<PSPath>(*ioHolder);
    return *ioHolder;
}

namespace {

// The transparency group a blending paint goes through: knockout (2) and isolated (4 and 16).
constexpr int kGroupFlags = 22;

}  // namespace

QPSMatrix pageDefaultMatrix(PSContext& ioContext) {
    const PageDevice* thePage = ioContext.pageDevice();
    // Identity serves until a page device with a device behind it exists, so that a state can be
    // built before then.
    return thePage && thePage->device() ? thePage->start().ctm : QPSMatrix(MATINIT_Ident);
}

GraphicsState::GraphicsState(PSContext& ioContext, int32_t inLevel)
    : ExtObject(ioContext, ExtLink::No, "GraphicsState"), level(inLevel) {
    initFromDevice();
}

GraphicsState::GraphicsState(const GraphicsState& inOther)
    : ExtObject(inOther.context(), ExtLink::No, "GraphicsState"),
      flags(inOther.flags & ~kSaveMark),
      softMaskId(inOther.softMaskId),
      undercolorRemoval(inOther.undercolorRemoval),
      blackGeneration(inOther.blackGeneration),
      clipPath(inOther.clipPath),
      path(inOther.path),
      level(inOther.level),
      ctm(inOther.ctm),
      beginPage(inOther.beginPage),
      endPage(inOther.endPage),
      install(inOther.install),
      dev(inOther.dev),
      screen(inOther.screen),
      font(inOther.font),
      fontObject(inOther.fontObject),
      rootFont(inOther.rootFont) {
    for (int i = 0; i <= kGraySlot; ++i) slots[i] = inOther.slots[i];
}

GraphicsState::~GraphicsState() = default;

void GraphicsState::assign(const GraphicsState& inOther) {
    // The mark bit comes from this state and the other bits from inOther: flags 1 here and 0 there
    // give 1, while 0 here and 1 there give 0.
    flags = (inOther.flags & ~kSaveMark) | (flags & kSaveMark);
    level = inOther.level;
    ctm = inOther.ctm;
    softMaskId = inOther.softMaskId;
    path = inOther.path;
    clipPath = inOther.clipPath;
    dev = inOther.dev;
    screen = inOther.screen;
    font = inOther.font;
    fontObject = inOther.fontObject;
    rootFont = inOther.rootFont;
}

void GraphicsState::initFromDevice() {
    softMaskId = -1;
    DeviceOutput* theDevice = device();
    const Ref<ClipNode> theClip = theDevice ? initialClip(*theDevice) : Ref<ClipNode>();
    // Before a page device is installed: gray and unclipped.
    const PageDevice* thePage = context().pageDevice();
    const bool theInstalled = thePage && thePage->device();
    const ClrDef theTarget = theInstalled ? thePage->start().clrdef : ClrDef(CS_DeviceGray);
    // An existing DevGState is reset in place of being rebuilt, and the stored procedures go back
    // into its chains. Without one, as in a new state or after refreshDevice, the screen operands
    // return to their defaults too.
    if (dev) {
        DevGState& theDev = uniqueDev();
        theDev.target = theTarget;
        theDev.reset(theClip.get());
        applyColorProcs();
    } else {
        screen = ScreenOperands();
        dev = makeRef<DevGState>(&context(), theInstalled ? thePage->start().flatness : DeviceStart().flatness,
                                 theClip.get(), theTarget);
    }
    path = makeRef<PSPath>(&context());
    clipPath.reset();
    ctm = pageDefaultMatrix(context());
    // This comes last because it is handed the whole state, with path, matrix and DevGState
    // already in place.
    if (theDevice) prepareGState(*theDevice, *this);
}

void GraphicsState::followPageDevice() {
    softMaskId = -1;
    // The soft mask id is held both here and in the DevGState, so both are cleared.
    uniqueDev().softMaskId = -1;
    initclip();
    ctm = pageDefaultMatrix(context());
    if (DeviceOutput* theDevice = device()) prepareGState(*theDevice, *this);
}

// A null path asks setClip for the device's initial clip.
void GraphicsState::initclip() { uniqueDev().setClip(device(), nullptr, false); }

void GraphicsState::clip(bool inEvenOdd) { uniqueDev().setClip(device(), uniquePath().root.get(), inEvenOdd); }

void GraphicsState::clipWithPath(SubPath& inPath, bool inEvenOdd) { uniqueDev().setClip(device(), &inPath, inEvenOdd); }

void GraphicsState::paintPath(int inFlags, bool inNewPathAfter) {
    if (!path->hasCurrentPoint()) return;
    PSPath& thePath = uniquePath();
    if (inFlags & kPaintClose) thePath.closepath();
    paintSubPath(*thePath.root, inFlags, ctm);
    if (inFlags & (kPaintClip | kPaintEoClip)) {
        // The subpath is closed for the clip only after painting, so that an open subpath is
        // stroked without a closing segment unless kPaintClose asked for one.
        thePath.closepath();
        clip(inFlags & kPaintEoClip);
    }
    // thePath must not be used past this point: the holder may have kept the old path alive alone.
    if (inNewPathAfter) path = makeRef<PSPath>(&context());
}

void GraphicsState::paintSubPath(SubPath& ioPath, int inFlags, const QPSMatrix& inStrokeMatrix) {
    DeviceOutput* theDevice = device();
    const bool theFilling = inFlags & (kPaintFill | kPaintEoFill);
    const bool theStroking = inFlags & kPaintStroke;
    // Shapes are collected before the device test, so a clipping show gets them even when there is
    // no device. keepShape empties what it is given, hence the copies: ioPath is still needed for
    // painting below.
    if (clipPath && ioPath.elems.count > 0) {
        if (theFilling) {
            SubPath theArea(ioPath);
            keepShape(theArea);
        }
        if (theStroking) {
            SubPath theOutline(ioPath);
            // A stroke clips by the area it covers, so the copy is first turned into its outline.
            theOutline.strokepath(inStrokeMatrix, strokeParamsOf(*dev));
            keepShape(theOutline);
        }
    }
    if (!theDevice || !(theFilling || theStroking) || ioPath.elems.count == 0) return;
    // These are copies, so clearing their blends below leaves the colours in the DevGState as they
    // were.
    ClrComp theFill = dev->paint[DevGState::kFill].chain.converted;
    ClrComp theStroke = dev->paint[DevGState::kStroke].chain.converted;
    // With both fill and stroke (flags 6), a translucent stroke puts both into one group, while an
    // opaque stroke over a translucent fill makes no group and the fill keeps its own blend.
    const ClrComp theExamined = theStroking ? theStroke : theFill;
    const bool theGroup = theExamined.mBlend.hasAlpha() || theExamined.mBlend.blendMode() != BM_Normal;
    if (theGroup) {
        theFill.mBlend = ClrBlend();
        theStroke.mBlend = ClrBlend();
        // The group takes the space of the level it is painted in (a page or form group may have a
        // space other than the device's); it is composited with the paint's blend.
        beginGroup(*theDevice, kGroupFlags, nullptr);
    }
    if (theFilling) fillPath(*theDevice, ioPath, inFlags, theFill, dev.get());
    if (theStroking) strokePath(*theDevice, ioPath, inStrokeMatrix, inFlags, theStroke, dev.get());
    // theExamined was copied before the blends were cleared, so it still holds the one to
    // composite with.
    if (theGroup) endGroup(*theDevice, &theExamined, dev.get(), nullptr, nullptr, -1);
}

// A shape made of subpaths gives its children straight to the root, while a single subpath is
// wrapped in a new leaf, so the root holds subpaths in both cases.
void GraphicsState::keepShape(SubPath& ioShape) {
    SubPath& theRoot = *clipPath->root;
    if (ioShape.holdsSubpaths()) {
        theRoot.elems.concat(ioShape.elems);
        theRoot.flags |= SubPath::kOfSubpaths;
        // The box no longer covers the added elements, so it is marked invalid.
        theRoot.box.valid = 0;
    } else {
        auto* theLeaf = new SubPath(ioShape, SubPath::Empty::Yes);
        theLeaf->elems.concat(ioShape.elems);
        theRoot.append(theLeaf);
    }
    clipPath->geometryChanged();
}

bool GraphicsState::paintCachedItem(CachedItem& ioItem, const QPSPnt& inPosition) {
    if (!paintsCachedItem(ioItem)) return false;
    // The device can be dereferenced because paintsCachedItem answers false without one.
    paintGlyph(*device(), ioItem, inPosition, dev->paint[DevGState::kFill].chain.converted, dev.get());
    return true;
}

bool GraphicsState::paintsCachedItem(const CachedItem& inItem) const {
    const DeviceOutput* theDevice = device();
    return theDevice && paintsGlyphRaster(*theDevice, inItem) && fillPaintsCachedItems();
}

bool GraphicsState::fillPaintsCachedItems() const {
    const ClrComp& theFill = dev->paint[DevGState::kFill].chain.converted;
    // This is the opposite of the group test in paintSubPath, applied to the fill colour.
    return !theFill.mBlend.hasAlpha() && theFill.mBlend.blendMode() == BM_Normal;
}

void GraphicsState::applyColorProcs() {
    DevGState& theDev = uniqueDev();
    if (!blackGeneration.isNull()) setBlackGeneration(theDev, blackGeneration);
    if (!undercolorRemoval.isNull()) setUCR(theDev, undercolorRemoval);
    bool theTransferMissing = false;
    for (const PaintState& thePaint : theDev.paint)
        theTransferMissing |= thePaint.chain.stage(ClrStage::kTransferPlace) == nullptr;
    // One chain without a transfer is enough to install the stored transfers again; null slots are
    // passed over.
    if (theTransferMissing) {
        for (int i = 0; i <= kGraySlot; ++i) {
            if (!slots[i].isNull()) setTransferStage(theDev, i, slots[i]);
        }
    }
    // Painting reads the converted colours, so they are computed again once the chain stages have
    // changed.
    theDev.reconvertColors();
}

DeviceOutput* GraphicsState::device() const { return context().device(); }

PSError GraphicsState::filled(PSObject& ioSlot, PSObject& outValue) {
    if (ioSlot.isNull()) {
        // The array is made in the slot itself, which is why later queries answer the same object.
        // If it can't be made, the error returns and outValue is left alone.
        MV_TRY(PSObject::newArray(context(), 0, ioSlot));
        ioSlot.setExec(true);
    }
    outValue = ioSlot;
    return PSError::noerror;
}

// inIndex runs from 0 to kSlotCount - 1, which is 32.
PSError GraphicsState::getSlot(int inIndex, PSObject& outValue) { return filled(slots[inIndex], outValue); }

// Each PSObject member is marked here, directly or through the screen operands; a new one has to
// be added, or a reclaim could take what it refers to.
void GraphicsState::mark(int inMode) {
    ExtObject::mark(inMode);
    PSContext& theContext = context();
    undercolorRemoval.mark(theContext, inMode);
    blackGeneration.mark(theContext, inMode);
    for (const PSObject& theSlot : slots) theSlot.mark(theContext, inMode);
    for (const PSObject* theProc : {&beginPage, &endPage, &install}) theProc->mark(theContext, inMode);
    markVM(*dev, theContext, inMode);
    for (const PSObject& theProcedure : screen.procedure) theProcedure.mark(theContext, inMode);
    screen.dictionary.mark(theContext, inMode);
    font.mark(theContext, inMode);
    rootFont.mark(theContext, inMode);
    if (fontObject) fontObject->mark(inMode);
}
