// Ellipses as the unit circle under a matrix: their ranges and the span they cover on a row, including
// sheared and stretched ones whose x range is wider than the chord through the centre; and the order
// of crossing records.
#include <gtest/gtest.h>

#include "pssrc/geom/CrossingElem.h"
#include "pssrc/raster/LineGeom.h"

TEST(LineGeom, RangesAndRowSpans) {
    struct Case {
        double m[6];
        double x[2], y[2];
    };
    const Case kCases[] = {
        {{1, 0, 0, 1, 0, 0}, {-1, 1}, {-1, 1}},
        {{2, 0, 0, 2, 10, 5}, {8, 12}, {3, 7}},
        // Sheared: the widest point is off the centre row, sqrt(a^2 + c^2) from the centre.
        {{1, 1, 0, 1, 0, 0}, {-1, 1}, {-1.4142135623730951, 1.4142135623730951}},
        {{1, 0, 1, 1, 0, 0}, {-1.4142135623730951, 1.4142135623730951}, {-1, 1}},
        {{3, 0, 0, 0.5, 0, 0}, {-3, 3}, {-0.5, 0.5}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.m[0] << ' ' << c.m[1] << ' ' << c.m[2] << ' ' << c.m[3]);
        LineGeom theEllipse;
        ASSERT_EQ(theEllipse.set(QPSMatrix(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5])), 1);
        double theX[2], theY[2];
        theEllipse.xRange(theX);
        theEllipse.yRange(theY);
        EXPECT_NEAR(theX[0], c.x[0], 1e-9);
        EXPECT_NEAR(theX[1], c.x[1], 1e-9);
        EXPECT_NEAR(theY[0], c.y[0], 1e-9);
        EXPECT_NEAR(theY[1], c.y[1], 1e-9);
        // Every row inside the y range meets the ellipse within the x range; rows outside miss it.
        for (int i = 1; i < 20; ++i) {
            const double y = theY[0] + (theY[1] - theY[0]) * i / 20;
            double theSpan[2];
            ASSERT_TRUE(theEllipse.intersect(y, theSpan)) << y;
            EXPECT_LE(theSpan[0], theSpan[1]);
            EXPECT_GE(theSpan[0], theX[0] - 1e-9);
            EXPECT_LE(theSpan[1], theX[1] + 1e-9);
        }
        double theSpan[2];
        EXPECT_FALSE(theEllipse.intersect(theY[1] + 0.01, theSpan));
        EXPECT_FALSE(theEllipse.intersect(theY[0] - 0.01, theSpan));
    }
}

TEST(LineGeom, UnitCircleRows) {
    LineGeom theCircle;
    ASSERT_EQ(theCircle.set(QPSMatrix(MATINIT_Ident)), 1);
    double theSpan[2];
    ASSERT_TRUE(theCircle.intersect(0, theSpan));
    EXPECT_NEAR(theSpan[0], -1, 1e-12);
    EXPECT_NEAR(theSpan[1], 1, 1e-12);
    ASSERT_TRUE(theCircle.intersect(1, theSpan));
    EXPECT_NEAR(theSpan[0], 0, 1e-12);
    EXPECT_NEAR(theSpan[1], 0, 1e-12);
    EXPECT_FALSE(theCircle.intersect(1.5, theSpan));
    // A singular matrix makes no ellipse.
    EXPECT_EQ(theCircle.set(QPSMatrix(1, 1, 1, 1, 0, 0)), 0);
}

TEST(CrossingElem, OrdersByParameter) {
    ElemList theList;
    CrossingElem* a = CrossingElem::appendNew(theList);
    CrossingElem* b = CrossingElem::appendNew(theList);
    a->t = 0.25;
    b->t = 0.25;
    EXPECT_EQ(a->compare(*b), 0);
    b->t = 0.5;
    EXPECT_EQ(a->compare(*b), -1);
    EXPECT_EQ(b->compare(*a), 1);
    CrossingElem* theCopy = b->dup();
    EXPECT_EQ(theCopy->t, 0.5);
    EXPECT_EQ(theCopy->compare(*b), 0);
    delete theCopy;
}
