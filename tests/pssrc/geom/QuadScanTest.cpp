/*
 * Checks how an image placed by a matrix is cut into runs of device pixels, and the rectangles
 * used for clipping and bounds. An ImageMap is set up first; a QuadScan over it then answers one
 * row at a time with the first and last column and a stepper through the source. A pixel belongs
 * to a run when its centre lies inside the image. The clip and box tests cover the edge offsets,
 * empty intersections and the rounding to integers.
 */
#include "pssrc/geom/QuadScan.h"

#include <gtest/gtest.h>

#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PathBBox.h"

namespace {

TEST(QuadScan, IdentityMapPaintsEverySourceRowAtPixelCentres) {
    ImageMap theMap;
    theMap.setup(QPSMatrix(MATINIT_Ident), 4, 3);
    QuadScan theScan(&theMap);
    // Both limits are columns that may be painted, so the run can reach 3 and the count is 3 - 0 +
    // 1 = 4.
    const int theRange[2] = {0, 3};
    for (int y = 0; y < 3; ++y) {
        int theRun[2];
        PixelStepper theStep;
        ASSERT_EQ(theScan.scanSpan(y, theRange, theRun, &theStep), 1) << y;
        EXPECT_EQ(theRun[0], 0);
        EXPECT_EQ(theRun[1], 3);
        EXPECT_EQ(theStep.row(), y);
        EXPECT_EQ(theStep.column(), 0);
        EXPECT_EQ(theStep.du, 4096);
        EXPECT_EQ(theStep.count, 4);
    }
    int theRun[2];
    PixelStepper theStep;
    // Row centres lie at y + 0.5: 3.5 and -0.5 both miss an image that covers 0 to 3, so scanSpan
    // returns 0.
    EXPECT_EQ(theScan.scanSpan(3, theRange, theRun, &theStep), 0);
    EXPECT_EQ(theScan.scanSpan(-1, theRange, theRun, &theStep), 0);
}

TEST(QuadScan, StepsFollowTheScale) {
    ImageMap theMap;
    QPSMatrix theM(MATINIT_Ident);
    theM.scale(2, 1);
    theMap.setup(theM, 4, 3);
    QuadScan theScan(&theMap);
    // The range is wider than the image, so the image's own edge at 8 ends the run: centre 7.5 is
    // in, 8.5 is out.
    const int theRange[2] = {0, 20};
    int theRun[2];
    PixelStepper theStep;
    ASSERT_EQ(theScan.scanSpan(1, theRange, theRun, &theStep), 1);
    EXPECT_EQ(theStep.du, 2048);  // half a sample per pixel
    EXPECT_EQ(theRun[1], 7);      // centres beyond 8 lie outside
}

TEST(QuadScan, RowsThroughOnlyAVertexAndRunsBetweenCentres) {
    ImageMap theMap;
    QPSMatrix theM(MATINIT_Ident);
    theM.rotate(45.0);
    theM.translate(0, 0);
    theMap.setup(theM, 10, 10);
    // The rotated square reaches from x = -7.07 to 7.07; moving it by 20 brings all of it into the
    // range, which starts at 0.
    theMap.setupConcat(QPSMatrix(1.0, 0.0, 0.0, 1.0, 20.0, 0.0, 0));
    QuadScan theScan(&theMap);
    const int theRange[2] = {0, 40};
    int theRun[2];
    PixelStepper theStep;
    EXPECT_EQ(theScan.scanSpan(-1, theRange, theRun, &theStep), 0);  // above the top vertex
    // At centre 5.5 the 45 degree edges are 5.5 away on either side of x = 20, so the run must lie
    // within 14.5 to 25.5.
    ASSERT_EQ(theScan.scanSpan(5, theRange, theRun, &theStep), 1);
    EXPECT_GE(theRun[0] + 0.5, 20 - 5.5);  // only pixels whose centres lie inside
    EXPECT_LE(theRun[1] + 0.5, 20 + 5.5);
    int theBox[4];
    theMap.deviceBBox(theBox);
    // The last two values are the y bounds; the lowest corner, at 10 * sqrt(2) = 14.14, rounds out
    // to 15.
    EXPECT_EQ(theBox[2], 0);
    EXPECT_EQ(theBox[3], 15);
}

TEST(DevClipRect, WindowBounds) {
    const int theSize[2] = {640, 480};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    EXPECT_DOUBLE_EQ(theWindow.x0, -0.05);
    EXPECT_DOUBLE_EQ(theWindow.x1, 639.95);
    EXPECT_DOUBLE_EQ(theWindow.y1, 479.95);
    // The order is first and last column, then first and last row, with the last ones included: 20
    // + 1 - 0.05 = 20.95.
    const int theRect[4] = {10, 20, 5, 8};
    const DevClipRect thePart(theWindow, theRect);
    EXPECT_DOUBLE_EQ(thePart.x0, 9.95);
    EXPECT_DOUBLE_EQ(thePart.y0, 4.95);
    EXPECT_DOUBLE_EQ(thePart.x1, 20.95);
    EXPECT_DOUBLE_EQ(thePart.y1, 8.95);
    const int theSmall[2] = {100, 50};
    DevClipRect theScaled;
    theScaled.setIdent(theSmall);
    // The bounds are those of the scaled size, 400 - 0.05, not the old bound times four (99.95 * 4
    // = 399.8).
    theScaled.scaleBy(4);
    EXPECT_EQ(theScaled.width, 400);
    EXPECT_EQ(theScaled.height, 200);
    EXPECT_DOUBLE_EQ(theScaled.x1, 399.95);
    EXPECT_DOUBLE_EQ(theScaled.y1, 199.95);
}

TEST(PathBBox, AddIntersectAndIntegerRect) {
    PathBBox theBox;
    theBox.clear();
    theBox.addPoint(QPSPnt(3, 7));
    EXPECT_EQ(theBox.valid, 1);
    EXPECT_EQ(theBox.x0, 3);
    EXPECT_EQ(theBox.y1, 7);
    PathBBox a, b, c;
    a.setPoints(QPSPnt(0, 0), QPSPnt(10, 10));
    b.setPoints(QPSPnt(5, 5), QPSPnt(20, 20));
    c.setPoints(QPSPnt(20, 20), QPSPnt(30, 30));
    // intersect changes the box it is called on, so the cut works on a copy and is reset before
    // the disjoint case.
    PathBBox theCut = a;
    theCut.intersect(b);
    EXPECT_EQ(theCut.valid, 1);
    EXPECT_EQ(theCut.x0, 5);
    EXPECT_EQ(theCut.x1, 10);
    theCut = a;
    theCut.intersect(c);
    EXPECT_EQ(theCut.valid, 0);
    PathBBox theInt;
    theInt.setPoints(QPSPnt(0.5, 0.5), QPSPnt(2.2, 3.0));
    // Lower bounds round down and upper ones up: 2.2 becomes 3, while 3.0 stays 3.
    int theRect[4];
    theInt.getIntRect(theRect);
    EXPECT_EQ(theRect[0], 0);
    EXPECT_EQ(theRect[1], 3);
    EXPECT_EQ(theRect[2], 0);
    EXPECT_EQ(theRect[3], 3);
    PathBBox theHuge;
    theHuge.setPoints(QPSPnt(-1e300, 0), QPSPnt(1e300, 1));
    theHuge.getIntRect(theRect);  // kept within int, no undefined conversion
    EXPECT_EQ(theRect[0], INT32_MIN);
    EXPECT_EQ(theRect[1], INT32_MAX);
}

}  // namespace
