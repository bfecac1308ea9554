/*
 * Implements two devices that take the interpreter's paint calls. One turns a call into a log line
 * and hands out numbers cast to pointers as clips; the other keeps clip regions behind its handles
 * and paints into a page buffer. In both, colour, clip and line settings are not arguments but
 * fields set on the device beforehand, so they are read at the moment of painting. Painted pixels
 * stay in the page buffer until showpage copies them into the rows a test reads.
 */
#include "tests/pssrc/support/PaintingHost.h"

#include <algorithm>
#include <cstdio>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/QPSPolyCB.h"
#include "pssrc/host/QPSCachedItem.h"
#include "pssrc/host/QPSPixmap.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/QPSStrokePath.h"
#include "pssrc/raster/RasPainters.h"

namespace cbtest {

namespace {

// snprintf cuts the result at 255 characters, so text of open length, such as a pixel row, is
// built by appending many short pieces.
std::string format(const char* inFormat, auto... inArgs) {
    char theText[256];
    std::snprintf(theText, sizeof theText, inFormat, inArgs...);
    return theText;
}

std::string colourText(const ClrComp& inColour) {
    std::string theText = "[";
    // No blank precedes the first component: components 1, 0 and 0.5 give "[1 0 0.5]".
    for (int i = 0; i < inColour.ncomp(); ++i) theText += format(i ? " %g" : "%g", inColour[i]);
    return theText + format("] shape %g opacity %g", inColour.mBlend.shape(), inColour.mBlend.opacity());
}

// Hands every call on to a target, and the rule start was given as the target's even-odd bit.
class RuleForward : public QPSPolyTraverse {
public:
    explicit RuleForward(QPSPolyTraverse* inTarget) : mTarget(inTarget) {}
    bool evenOdd = false;

    void start(int inEvenOdd) override {
        // The rule is noted before the null check, so an object without a target still learns it;
        // pathText and intersectclip use it as such a probe.
        evenOdd = inEvenOdd;
        if (!mTarget) return;
        // The target gets the rule as a bit before its start is called, the same order that
        // Shape::walk keeps.
        mTarget->setpolybit(1, inEvenOdd);
        mTarget->start(inEvenOdd);
    }
    void mto(const double* inP, int inClosed) override {
        if (mTarget) mTarget->mto(inP, inClosed);
    }
    void lto(const double* inP) override {
        if (mTarget) mTarget->lto(inP);
    }
    void b2to(const double* inC, const double* inP) override {
        if (mTarget) mTarget->b2to(inC, inP);
    }
    void b3to(const double* inC1, const double* inC2, const double* inP) override {
        if (mTarget) mTarget->b3to(inC1, inC2, inP);
    }
    void finish() override {
        if (mTarget) mTarget->finish();
    }

private:
    // Not owned; null makes the object a mere probe for the fill rule.
    QPSPolyTraverse* mTarget;
};

}  // namespace

// Both host constructors call this. The colour and dash fields are not touched here.
void clearFields(QPSDeviceCB& ioHost) {
    ioHost.miterLimit = 10;
    ioHost.flatness = 1;
    ioHost.lineWidth = 1;
    ioHost.reserved = 0;
    ioHost.lineCap = 0;
    ioHost.lineJoin = 0;
    ioHost.clip = nullptr;
    ioHost.renderer = nullptr;
}

// RecordingHost

void* RecordingHost::newHandle() const { return reinterpret_cast<void*>(static_cast<intptr_t>(++handlesMade)); }

std::string RecordingHost::fields() const {
    return format("clip h%d width %g cap %d join %d miter %g colour ", static_cast<int>(reinterpret_cast<intptr_t>(clip)),
                  lineWidth, lineCap, lineJoin, miterLimit) +
           colourText(colour);
}

// The path is walked once with no target, just to learn its fill rule, which then prints as "eo"
// or "nz".
std::string RecordingHost::pathText(const QPSPolyCB& inPath) const {
    RuleForward theProbe(nullptr);
    inPath.traverse(&theProbe, 0);
    double theBox[2][2];
    inPath.bbox(theBox);
    return format("%s %d points box %g %g %g %g", theProbe.evenOdd ? "eo" : "nz", inPath.vtxcount(), theBox[0][0],
                  theBox[0][1], theBox[1][0], theBox[1][1]);
}

int RecordingHost::open() const {
    log.push_back("open");
    return openAnswer;
}

// The handle is a running count cast to a pointer, so it must not be dereferenced. Counting starts
// at 1, which leaves h0 in the log to mean a null clip.
void* RecordingHost::initclip() {
    void* theHandle = newHandle();
    log.push_back(format("initclip -> h%d", handlesMade));
    return theHandle;
}

void* RecordingHost::intersectclip(const QPSPolyCB& inPath, const void* inClip) const {
    // The handle is made before the line is built, so handlesMade is already its number: cutting
    // h1 first logs "with h1 -> h2". The outer handle stays valid and needs its own recycleclip.
    void* theHandle = newHandle();
    log.push_back(format("intersectclip %s with h%d -> h%d", pathText(inPath).c_str(),
                         static_cast<int>(reinterpret_cast<intptr_t>(inClip)), handlesMade));
    return theHandle;
}

void RecordingHost::getclippath(const void* inClip, QPSPolyTraverse* inOut) const {
    log.push_back(format("getclippath h%d", static_cast<int>(reinterpret_cast<intptr_t>(inClip))));
    // The answer is the same 10 by 20 rectangle at corner (1, 2) whatever handle is asked about,
    // so a test knows what to expect.
    const double theSize[2] = {10, 20}, theCorner[2] = {1, 2};
    inOut->rect(theCorner, theSize);
}

// Nothing is freed, as the handles are plain numbers; a test compares this count with handlesMade.
void RecordingHost::recycleclip(void* inClip) const {
    ++handlesRecycled;
    log.push_back(format("recycleclip h%d", static_cast<int>(reinterpret_cast<intptr_t>(inClip))));
}

void RecordingHost::paintpoly(const QPSPolyCB& inPath) const {
    log.push_back("paintpoly " + pathText(inPath) + " " + fields());
}

void RecordingHost::paintstroke(const QPSPolyCB& inPath, const QPSMatrix& inM) const {
    std::string theDash = format("dash %g [", dash.offset);
    for (int i = 0; i < dash.count; ++i) theDash += format(i ? " %g" : "%g", dash.lengths[i]);
    log.push_back("paintstroke " + pathText(inPath) + format(" matrix %g %g %g %g ", inM.a, inM.b, inM.c, inM.d) +
                  theDash + "] " + fields());
}

void visitCoverage(const QPSPixmap& inRaster, const std::function<void(int, int)>& inVisit) {
    ScanAlClr8 theGray;
    theGray.init(inRaster.def, inRaster.width, RowAlloc::Yes);
    const bool theOneBit = inRaster.bits == 1;
    for (int y = 0; y < inRaster.height; ++y) {
        ScanAlClrBW theBits;
        theBits.mY = y, theBits.mFirst = 0, theBits.mLast = inRaster.width - 1;
        // The cover is set anew for each row, because the scan line is reused and must carry the
        // number of the row to fetch.
        theGray.setcover(0, inRaster.width - 1, y);
        // A row that delivers nothing is skipped as uncovered; for one-bit rasters a null data
        // pointer counts as nothing too.
        if (theOneBit ? !inRaster.getscanline(&theBits) || !theBits.mData : !inRaster.getscanline(&theGray)) continue;
        for (int x = 0; x < inRaster.width; ++x) {
            // One-bit rows keep the leftmost pixel in the highest bit: column 10 is byte 1, mask
            // 0x80 >> 2 = 0x20. In eight-bit rows any value but 0 counts as covered.
            if (theOneBit ? (theBits.mData[x >> 3] & (0x80 >> (x & 7))) != 0 : theGray.mData[x] != 0) inVisit(x, y);
        }
    }
}

void RecordingHost::paintcacheitem(const QPSCachedItem& inGlyph, const int inPos[2]) const {
    std::string theRaster;
    if (const QPSPixmap* thePixmap = inGlyph.raster) {
        // The raster's size and depth and the columns its coverage reaches (none: -1 -1).
        int theInk[2] = {-1, -1};
        visitCoverage(*thePixmap, [&theInk](int x, int) {
            // The first covered column replaces the -1, which std::min would otherwise keep for
            // good. Columns 5, 3 and 7 end as 3 and 7.
            theInk[0] = theInk[0] < 0 ? x : std::min(theInk[0], x);
            theInk[1] = std::max(theInk[1], x);
        });
        theRaster = format(" %dx%d bits %d ink %d %d", thePixmap->width, thePixmap->height, thePixmap->bits, theInk[0], theInk[1]);
    }
    // An outline wins the label even when a raster is there as well, and the raster's size and ink
    // are still printed after it.
    log.push_back(format("paintcacheitem %s%s value %d at %d %d", inGlyph.outline ? "outline" : "raster", theRaster.c_str(), inGlyph.value,
                         inPos[0], inPos[1]));
}

// Only row 0 is spelled out, alpha first and then the components: a 2 by 1 gray pixmap may read
// "2x1 comps 1 row0 255/0 128/64". If the row cannot be fetched, the text ends in "none".
std::string RecordingHost::pixmapText(const QPSPixmap& inPixmap) const {
    std::string theText = format("%dx%d comps %d row0", inPixmap.width, inPixmap.height, inPixmap.def.ncomp());
    ScanAlClr8 theRow;
    theRow.init(inPixmap.def, inPixmap.width, RowAlloc::Yes);
    theRow.setcover(0, inPixmap.width - 1, 0);
    if (!inPixmap.getscanline(&theRow)) return theText + " none";
    for (int x = 0; x < inPixmap.width; ++x) {
        theText += format(" %d", theRow.mData[x]);
        for (int c = 0; c < inPixmap.def.ncomp(); ++c) theText += format("/%d", theRow.mPlane[c][x]);
    }
    return theText;
}

void RecordingHost::paintpixmap(const QPSPixmap& inPixmap, const QPSMatrix& inM) const {
    log.push_back("paintpixmap " + pixmapText(inPixmap) + format(" matrix %g %g %g %g %g %g", inM.a, inM.b, inM.c, inM.d, inM.e, inM.f) +
                  " " + fields());
}

// Unlike the overload without a mask, this line leaves out the clip, line and colour fields.
void RecordingHost::paintpixmap(const QPSPixmap& inPixmap, const QPSPixmap& inMask, const QPSMatrix& inM) const {
    log.push_back("paintpixmap " + pixmapText(inPixmap) + " mask " + pixmapText(inMask) +
                  format(" matrix %g %g %g %g %g %g", inM.a, inM.b, inM.c, inM.d, inM.e, inM.f));
}

void RecordingHost::showpage() const { log.push_back("showpage"); }
void RecordingHost::copypage() const { log.push_back("copypage"); }
void RecordingHost::erasepage(const ClrComp& inColour) const { log.push_back("erasepage " + colourText(inColour)); }

// PaintingHost

struct PaintingHost::Clip {
    std::unique_ptr<ClipRegion> region;  // none: the whole page
};

// Runs a host call in the host's environment with the job's tolerance.
class PaintingHost::Call {
public:
    // The comma fixes the order: the tolerance is copied while the job's environment is still the
    // current one, and the scope then makes the host's current. The object must be a named local,
    // since a temporary would end the scope with its own statement.
    explicit Call(const PaintingHost& inHost)
        : mScope((inHost.mEnvironment->deviceTolerance = JobEnvironment::current().deviceTolerance, *inHost.mEnvironment)) {}

private:
    JobEnvironment::Scope mScope;
};

// The page and painters are made inside the host's environment. The window is set first because
// the painters keep working with its address, and the page is made before the painters that take
// it as their sink.
PaintingHost::PaintingHost(int inWidth, int inHeight, ClrDef inDef, int inAntiAliasMode, const QPSMatrix& inToRaster)
    : mEnvironment(std::make_unique<JobEnvironment>()) {
    clearFields(*this);
    const JobEnvironment::Scope theScope(*mEnvironment);
    const int theSize[2] = {inWidth, inHeight};
    mWindow.set(inToRaster, theSize);
    mPage = std::make_unique<PageBuffer8>(theSize, inDef);
    mPage->erase(nullptr, nullptr, nullptr);
    mPainters = std::make_unique<RasPainters>(&mWindow, inAntiAliasMode, 8);
    mPainters->setSink(mPage.get());
}

// The painters go before the page they paint into, and both go while the host's environment is in
// force. Left to the members' own destruction, they would be released after the scope had ended.
PaintingHost::~PaintingHost() {
    const JobEnvironment::Scope theScope(*mEnvironment);
    mPainters.reset();
    mPage.reset();
}

void PaintingHost::showpage() const {
    const int theComps = mPage->components();
    std::vector<uint8_t>& theRows = mShown;
    theRows.assign(size_t(mWindow.width) * mWindow.height * theComps, 0);
    for (int y = 0; y < mWindow.height; ++y) {
        for (int x = 0; x < mWindow.width; ++x) {
            for (int c = 0; c < theComps; ++c) {
                // Separate planes become interleaved pixels: at width 100 with 3 components, row
                // 2, column 5, component 1 comes from index 205 of plane 1 and goes to (200 + 5) *
                // 3 + 1 = 616.
                theRows[(size_t(y) * mWindow.width + x) * theComps + c] = mPage->plane(c)[size_t(y) * mWindow.width + x];
            }
        }
    }
}

// A null handle gives a null Clip, which the callers treat like a Clip without a region: no
// clipping.
const PaintingHost::Clip* PaintingHost::clipOf(const void* inHandle) const { return static_cast<const Clip*>(inHandle); }

void* PaintingHost::initclip() {
    const Call theCall(*this);
    ++mLive;
    return new Clip;
}

void* PaintingHost::intersectclip(const QPSPolyCB& inPath, const void* inClip) const {
    const Call theCall(*this);
    // The region takes the fill rule as an argument, while the path reveals it only when walked,
    // hence the probe.
    RuleForward theProbe(nullptr);
    inPath.traverse(&theProbe, 0);
    const CPoly thePoly(inPath, nullptr, 0);  // the region maps it through the window
    const Clip* theOuter = clipOf(inClip);
    auto* theClip = new Clip;
    theClip->region = std::make_unique<ClipRegion>(thePoly, &mWindow, theProbe.evenOdd, flatness,
                                                   theOuter ? theOuter->region.get() : nullptr);
    ++mLive;
    return theClip;
}

// The count drops once per call, so one initclip and two intersectclip calls need three recycles
// before liveHandles is back at 0.
void PaintingHost::recycleclip(void* inClip) const {
    const Call theCall(*this);
    --mLive;
    delete static_cast<Clip*>(inClip);
}

// Colour, clip and matrix must be in place before the walk, which is what drives the filler. The
// forwarder passes the path's own rule on, so callers need not know it.
void PaintingHost::fillPath(const QPSPolyCB& inPath, const QPSMatrix& inToPage) const {
    const Call theCall(*this);
    mPage->setcolor(&colour);
    FillTraverse* theFiller = mPainters->painterFor(false, false);
    const Clip* theClip = clipOf(clip);
    theFiller->setClip(theClip ? theClip->region.get() : nullptr);
    theFiller->setMatrix(inToPage);
    RuleForward theForward(theFiller);
    inPath.traverse(&theForward, 0);
}

void PaintingHost::paintpoly(const QPSPolyCB& inPath) const { fillPath(inPath, mWindow.matrix); }

void PaintingHost::paintcacheitem(const QPSCachedItem& inGlyph, const int inPos[2]) const {
    // A glyph that comes as a raster alone leaves the page as it is.
    if (!inGlyph.outline) return;
    QPSMatrix theAt = mWindow.matrix;
    QPSMatrix theShift(1.0, 0.0, 0.0, 1.0, inPos[0], inPos[1], 0);
    // The matrix was built from bare numbers, so its flags are worked out before it is combined
    // with the window's.
    theShift.setFlags();
    theAt.concat(theShift);
    fillPath(*inGlyph.outline, theAt);
}

// Two matrices are at work: inM goes to the stroker together with the line settings, while the
// window's matrix goes to the fill painter. The clip is set on that painter as well, not on the
// stroker.
void PaintingHost::paintstroke(const QPSPolyCB& inPath, const QPSMatrix& inM) const {
    const Call theCall(*this);
    mPage->setcolor(&colour);
    const Clip* theClip = clipOf(clip);
    mPainters->fillPainter->setClip(theClip ? theClip->region.get() : nullptr);
    QPSStrokePath* theStroker =
        mPainters->strokerFor(inM, lineWidth, 1.0, miterLimit, flatness, dash, lineJoin, lineCap);
    mPainters->fillPainter->setMatrix(mWindow.matrix);
    inPath.traverse(theStroker, 0);
}

// The colour asked for is ignored: the page is erased just as in the constructor. Rows already
// shown stay until the next showpage.
void PaintingHost::erasepage(const ClrComp&) const {
    const Call theCall(*this);
    mPage->erase(nullptr, nullptr, nullptr);
}

}  // namespace cbtest
