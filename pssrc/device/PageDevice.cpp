/*
 * Turns device parameters into page geometry and installs an output device under it. installDevice
 * runs one of the two compute methods, chosen by geometrySource, then derives the device clip and
 * tolerance from the result, opens the device, and records in mStart what a graphics state begins
 * with. The order matters, because the later steps read pageBox, axisMatrix and defaultMatrix.
 * Both compute methods test their input before they write a member.
 */
#include "pssrc/device/PageDevice.h"

#include <cmath>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"

namespace {

struct Vec {
    double x, y;
};

// The unit vector of inV scaled by inScale; false for a vector of no (or no finite) length.
bool unitScaled(Vec inV, double inScale, Vec& outV) {
    // A NaN length fails the first test, since it is written as a negated comparison; an infinite
    // length fails the second.
    const double theLength = std::hypot(inV.x, inV.y);
    if (!(theLength > 0) || !std::isfinite(theLength)) return false;
    outV = {inV.x / theLength * inScale, inV.y / theLength * inScale};
    return true;
}

// Paints nothing; its clip path is the page device's page box.
class BlankDevice : public DeviceOutput {
public:
    // Keeps a reference to the page, not a copy of its box, so getclippath gives the box as it
    // stands at the call. The page device must outlive this one.
    BlankDevice(PSContext* inCtx, const PageDevice& inPage) : DeviceOutput("blank", inCtx, ClrDef()), mPage(inPage) {}

    PSError getclippath(ClipNode*, SubPath& ioPath) override {
        appendBoxPath(mPage.pageBox, ioPath);
        return PSError::noerror;
    }

private:
    const PageDevice& mPage;
};

bool finite(const QPSMatrix& inM) {
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(inM[i])) return false;
    }
    return true;
}

}  // namespace

PageDevice::PageDevice(PSContext* inCtx) : ctx(inCtx) {}

PageDevice::~PageDevice() = default;

bool PageDevice::orderedHalftoneOf(PSContext* inContext) {
    const PageDevice* thePage = inContext ? inContext->pageDevice() : nullptr;
    return !thePage || thePage->orderedHalftone;
}

// The minimum replaces the pair as a whole. With a minimum of 0.001, widths of 0.5 and 0.0005 stay
// as they are, because one axis is still above it; 0.0005 and 0.0005 become 0.001 and 0.001.
void PageDevice::deviceLineWidth(const double inWidth[2], double inFactor, double outWidth[2]) const {
    outWidth[0] = inWidth[0] * inFactor;
    outWidth[1] = inWidth[1] * inFactor;
    if (outWidth[0] <= minLineWidth && outWidth[1] <= minLineWidth) outWidth[0] = outWidth[1] = minLineWidth;
}

// Works from three given corners and completes the fourth as a parallelogram: UR = UL + LR - LL.
// With LL (0, 842), LR (595, 842) and UL (0, 0), UR is (595, 0). axisMatrix is not touched here.
PSError PageDevice::computeFromDeviceParams() {
    // The corners LL, LR, UR, UL; the rotation picks the origin, the end of the x axis and the end of
    // the y axis among them.
    const Vec theCorners[4] = {
        {double(pageDevLL.x), double(pageDevLL.y)},
        {double(pageDevLR.x), double(pageDevLR.y)},
        {double(pageDevUL.x) + pageDevLR.x - pageDevLL.x, double(pageDevUL.y) + pageDevLR.y - pageDevLL.y},
        {double(pageDevUL.x), double(pageDevUL.y)},
    };
    // Rows are rotations, entries are indices into theCorners. With the corners of
    // setDefaultPageGeometry at 72 dpi, rotation 0 starts at LL and gives [1 0 0 -1 0 842];
    // rotation 1 starts at UL, with x running to LL and y to UR, and gives [0 1 1 0 0 0].
    static constexpr int kPick[4][3] = {{0, 1, 3}, {3, 0, 2}, {2, 3, 1}, {1, 2, 0}};
    const int* thePick = kPick[rotation & 3];
    const Vec& theOrigin = theCorners[thePick[0]];
    Vec theX, theY;
    if (!unitScaled({theCorners[thePick[1]].x - theOrigin.x, theCorners[thePick[1]].y - theOrigin.y},
                    hwResolution.x / 72.0, theX) ||
        !unitScaled({theCorners[thePick[2]].x - theOrigin.x, theCorners[thePick[2]].y - theOrigin.y},
                    hwResolution.y / 72.0, theY)) {
        return PSError::rangecheck;
    }
    // The axes carry resolution / 72, so one point in user space becomes that many pixels: 300 dpi
    // gives axes about 4.167 long.
    const QPSMatrix theMatrix(theX.x, theX.y, theY.x, theY.y, theOrigin.x, theOrigin.y);
    // Two axes of good length can still be parallel; the matrix would then have no inverse.
    if (theMatrix.determinate() == 0) return PSError::rangecheck;
    defaultMatrix.set(&theMatrix.a);
    // The box starts at one corner and grows over all four. It is ordered by value, so pageBox[1]
    // is the smaller y even when user space y runs down the device.
    pageBox[0] = pageBox[2] = theCorners[0].x;
    pageBox[1] = pageBox[3] = theCorners[0].y;
    for (const Vec& theCorner : theCorners) {
        pageBox[0] = std::min(pageBox[0], theCorner.x);
        pageBox[1] = std::min(pageBox[1], theCorner.y);
        pageBox[2] = std::max(pageBox[2], theCorner.x);
        pageBox[3] = std::max(pageBox[3], theCorner.y);
    }
    return PSError::noerror;
}

// Scales the user page box, which is in inches, onto the page size in pixels. A page of 2550 x
// 3300 pixels over 8.5 x 11 inches gives 300 pixels per inch and a default matrix scale of 300 /
// 72. The orientation goes into axisMatrix and not into the default matrix.
PSError PageDevice::computeFromPageSize() {
    const double theWidth = pageDevSize.x, theHeight = pageDevSize.y;
    const double theBoxWidth = userPageBox[1] - userPageBox[0];
    const double theBoxHeight = userPageBox[3] - userPageBox[2];
    if (!(theWidth > 0) || !(theHeight > 0) || !(theBoxWidth > 0) || !(theBoxHeight > 0) ||
        !std::isfinite(theBoxWidth) || !std::isfinite(theBoxHeight)) {
        return PSError::rangecheck;
    }
    Vec theXAxis{double(pageDevXAxis.x), double(pageDevXAxis.y)};
    Vec theYAxis{double(pageDevYAxis.x), double(pageDevYAxis.y)};
    switch (rotation & 3) {
        case 1:
            theXAxis = {-theXAxis.y, theXAxis.x};
            theYAxis = {-theYAxis.y, theYAxis.x};
            break;
        case 2:
            theXAxis = {-theXAxis.x, theXAxis.y};
            theYAxis = {theYAxis.x, -theYAxis.y};
            break;
        case 3:
            theXAxis = {theXAxis.y, -theXAxis.x};
            theYAxis = {theYAxis.y, -theYAxis.x};
            break;
        default: break;
    }
    Vec theX, theY;
    if (!unitScaled(theXAxis, 1, theX) || !unitScaled(theYAxis, 1, theY)) return PSError::rangecheck;
    const double theSx = theWidth / theBoxWidth, theSy = theHeight / theBoxHeight;
    // The translation brings the lower-left corner of the user box to pixel (0, 0), whatever
    // inches it starts at.
    const QPSMatrix theDefault(theSx / 72, 0, 0, theSy / 72, -theSx * userPageBox[0], -theSy * userPageBox[2]);
    if (!finite(theDefault) || theDefault.determinate() == 0) return PSError::rangecheck;

    pageBox[0] = pageBox[1] = 0;
    pageBox[2] = theWidth;
    pageBox[3] = theHeight;
    pixelsPerInch[0] = theSx;
    pixelsPerInch[1] = theSy;
    defaultMatrix.set(&theDefault.a);
    // The axes keep the page on the raster: an x axis pointing left starts at the right edge, a y
    // axis pointing up starts at the bottom edge.
    const bool theXPositive = theX.x > 0 || (theX.x == 0 && theX.y >= 0);
    const bool theYNegative = theY.y < 0 || (theY.y == 0 && theY.x < 0);
    // With the default axes and rotation 2 this is [-1 0 0 -1 width height], which takes (x, y) to
    // (width - x, height - y) and so keeps the page on the raster.
    axisMatrix.set(theX.x, theX.y, theY.x, theY.y, theXPositive ? 0 : theWidth, theYNegative ? theHeight : 0);
    subsampledAxisMatrix = axisMatrix;
    subsampledAxisMatrix.scale2(pageDevSubsample.x, pageDevSubsample.y);
    return PSError::noerror;
}

PSError PageDevice::installDevice(const Ref<DeviceOutput>& inDevice) {
    if (!inDevice) return PSError::undefined;
    // Matters for the corner geometry, which does not look at pageDevSize; computeFromPageSize
    // refuses zero as well.
    if (pageDevSize.x < 0 || pageDevSize.y < 0) return PSError::rangecheck;
    MV_TRY(geometrySource == GeometrySource::DeviceCorners ? computeFromDeviceParams() : computeFromPageSize());
    const int theSize[2] = {pageDevSize.x, pageDevSize.y};
    deviceClip.set(axisMatrix, theSize);
    setDeviceToleranceForPage(pageWidth(), pageHeight());
    if (inDevice->open(axisMatrix) < 0) return PSError::VMerror;
    // The device and its starting state are replaced after the open has succeeded, so a failed
    // open leaves the earlier pair together.
    mDevice = inDevice;
    mStart.clip = inDevice->initclip();
    mStart.clrdef = ClrDef(outputColorModel, componentCount);
    mStart.flatness = 0.25;
    mStart.ctm = defaultMatrix;
    return PSError::noerror;
}

// The user box is in inches: 8.5 x 11 gives 612 x 792.
void PageDevice::pageSizeInPoints(double outSize[2]) const {
    if (geometrySource == GeometrySource::PageSize) {
        outSize[0] = (userPageBox[1] - userPageBox[0]) * 72;
        outSize[1] = (userPageBox[3] - userPageBox[2]) * 72;
        return;
    }
    // The corners span the page at HWResolution; a turned page keeps its own width and height.
    const bool theTurned = rotation & 1;
    // The device page box has its sides exchanged at an odd rotation. A box 842 wide and 595 high
    // at rotation 1 and 72 dpi gives 595 x 842 points. A resolution of zero leaves the size in
    // pixels instead of dividing by it.
    const double theWidth = theTurned ? pageHeight() : pageWidth(), theHeight = theTurned ? pageWidth() : pageHeight();
    outSize[0] = hwResolution.x > 0 ? theWidth * 72 / hwResolution.x : theWidth;
    outSize[1] = hwResolution.y > 0 ? theHeight * 72 / hwResolution.y : theHeight;
}

// The rectangle is built in a path of its own and then joined to ioPath, whose flags gain the
// builder's and lose none.
void appendBoxPath(const double inBox[4], SubPath& ioPath) {
    PSPath theBuilder(ioPath.ctx);
    const double theCorners[4][2] = {{inBox[0], inBox[1]}, {inBox[0], inBox[3]}, {inBox[2], inBox[3]}, {inBox[2], inBox[1]}};
    theBuilder.moveto(theCorners[0]);
    for (int i = 1; i < 4; ++i) theBuilder.lineto(theCorners[i]);
    theBuilder.closepath();
    ioPath.elems.concat(theBuilder.root->elems);
    ioPath.flags = static_cast<uint16_t>(ioPath.flags | theBuilder.root->flags);
}

DeviceOutput& PageDevice::nullDevice() {
    if (!mNullDevice) mNullDevice = makeRef<DeviceOutput>("null", ctx, ClrDef());
    return *mNullDevice;
}

DeviceOutput& PageDevice::blankDevice() {
    if (!mBlankDevice) mBlankDevice = makeRef<DeviceOutput, BlankDevice>(ctx, *this);
    return *mBlankDevice;
}

void setDefaultPageGeometry(PageDevice& ioPage) {
    ioPage.geometrySource = PageDevice::GeometrySource::DeviceCorners;
    ioPage.pageDevLL = {0, 842};
    ioPage.pageDevLR = {595, 842};
    ioPage.pageDevUL = {0, 0};
    ioPage.hwResolution = {72, 72};
    ioPage.pageDevSize = {595, 842};
    ioPage.rotation = 0;
    ioPage.outputColorModel = CS_DeviceGray;
    ioPage.componentCount = 1;
    ioPage.bitsPerComponent = 8;
}
