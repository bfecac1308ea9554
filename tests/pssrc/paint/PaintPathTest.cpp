// The device's fill as a path reaches it through the paint layer: the call it receives, and the
// pixels a device painting through a raster device's painters makes of it.
#include <gtest/gtest.h>

#include <memory>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/paint/PaintPath.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/RasPainters.h"
#include "tests/pssrc/support/RasterRender.h"

namespace {

using namespace rastertest;

struct FillCall {
    SubPath* path;
    int flags;
    ClrComp colour;
    DevGState* gstate;
};

class RecordingDevice : public DeviceOutput {
public:
    RecordingDevice() : DeviceOutput("RecordingDevice", nullptr, ClrDef(CS_DeviceGray)) {}
    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override {
        calls.push_back({&inPath, inFlags, inColour, inGState});
    }
    std::vector<FillCall> calls;
};

// Fills in black on a white gray page through the painters a raster device holds for its window.
class PaintingDevice : public DeviceOutput {
public:
    PaintingDevice(int inWidth, int inHeight, Smoothing inSmoothing)
        : DeviceOutput("PaintingDevice", nullptr, ClrDef(CS_DeviceGray)),
          mSize{inWidth, inHeight},
          mPage(mSize, ClrDef(CS_DeviceGray)) {
        mWindow.setIdent(mSize);
        mPainters = std::make_unique<RasPainters>(
            &mWindow, inSmoothing == Smoothing::AntiAliased ? RasPainters::kAntiAliasVector : 0, 8);
        mPage.erase(nullptr, nullptr, nullptr);
    }
    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState*) override {
        ClrComp theColour(inColour);
        mPage.setcolor(&theColour);
        mPainters->setSink(&mPage);
        const bool theEvenOdd = inFlags & kEvenOdd;
        FillTraverse* thePainter = mPainters->painterFor(inPath.flags & SubPath::kGlyph, theEvenOdd);
        thePainter->setMatrix(QPSMatrix(MATINIT_Ident));
        SubPath::traversePath(inPath, thePainter, theEvenOdd ? 1 : 0);
    }
    GrayPage page() const {
        GrayPage thePage{mSize[0], mSize[1], {}};
        thePage.pixels.assign(mPage.plane(0), mPage.plane(0) + size_t(mSize[0]) * mSize[1]);
        return thePage;
    }

private:
    int mSize[2];
    DevClipRect mWindow;
    PageBuffer8 mPage;
    std::unique_ptr<RasPainters> mPainters;
};

void build(PSPath& ioPath, const std::vector<PathOp>& inOps) {
    for (const PathOp& op : inOps) {
        if (op.kind == PathOp::Move) ioPath.moveto(op.p);
        if (op.kind == PathOp::Line) ioPath.lineto(op.p);
        if (op.kind == PathOp::Curve) ioPath.curveto(op.p);
        if (op.kind == PathOp::Close) ioPath.closepath();
    }
}

ClrComp black() {
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    return theBlack;
}

TEST(PaintPath, HandsThePathItsFlagsColourAndStateToTheDevice) {
    PSPath thePath(nullptr);
    build(thePath, {move(1, 1), line(9, 1), line(9, 9), close()});
    RecordingDevice theDevice;
    const ClrComp theColour(ClrDef(CS_DeviceGray), ClrBlend(), 0.25);
    auto* theGState = reinterpret_cast<DevGState*>(&theDevice);  // opaque here: passed through untouched
    fillPath(theDevice, *thePath.root, 4, theColour, theGState);
    fillPath(theDevice, *thePath.root, DeviceOutput::kEvenOdd, theColour, nullptr);
    ASSERT_EQ(theDevice.calls.size(), 2u);
    const FillCall& theCall = theDevice.calls[0];
    EXPECT_EQ(theCall.path, thePath.root.get());
    EXPECT_EQ(theCall.flags, 4);
    EXPECT_EQ(theCall.colour, theColour);
    EXPECT_EQ(theCall.gstate, theGState);
    EXPECT_EQ(theDevice.calls[1].flags, DeviceOutput::kEvenOdd);
    EXPECT_EQ(theDevice.calls[1].gstate, nullptr);
    EXPECT_EQ(thePath.root->count(), 2);  // the path is handed over as it is

    DeviceOutput theNull("null", nullptr, ClrDef());
    fillPath(theNull, *thePath.root, 4, theColour, nullptr);
    EXPECT_EQ(theNull.flags, 0);
}

// A star whose centre only the winding rule fills, and a curved piece: painted, the path gives the
// pixels of the filler it is walked into under the winding rule, aliased and anti-aliased.
TEST(PaintPath, PaintedPathsMatchTheFillersPixels) {
    const int n = 80;
    std::vector<PathOp> theOps = {move(40, 4), line(61.2, 69.1), line(5.8, 28.9), line(74.2, 28.9), line(18.8, 69.1),
                                  close(), move(50, 60), curve(70, 60, 78, 70, 78, 78), line(50, 78), close()};
    for (const Smoothing s : {Smoothing::Aliased, Smoothing::AntiAliased}) {
        SCOPED_TRACE(s == Smoothing::Aliased ? "aliased" : "anti-aliased");
        PSPath thePath(nullptr);
        build(thePath, theOps);
        PaintingDevice theDevice(n, n, s);
        fillPath(theDevice, *thePath.root, 0, black(), nullptr);
        const GrayPage thePainted = theDevice.page();
        const GrayPage theFilled = renderOurs(
            [&](FillTraverse& f) {
                f.setpolybit(ScanTraverse::kEvenOddBit, 0);
                SubPath::traversePath(*thePath.root, &f, 0);
            },
            n, n, s);
        EXPECT_EQ(countDifferent(thePainted, theFilled), 0);
        EXPECT_EQ(thePainted.pixels[size_t(40) * n + 40], 0);  // the star's centre
        const GrayPage theEvenOdd = renderOurs({Shape{"even-odd", true, theOps}}, n, n, s);
        EXPECT_EQ(theEvenOdd.pixels[size_t(40) * n + 40], 255);
    }
}

}  // namespace
