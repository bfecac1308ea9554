/*
 * Checks the six-value matrix and the point type: classification flags, mapping, inversion,
 * products, scaling and interpolation. A matrix carries flags beside its values, and mapping picks
 * its arithmetic from them, so the tests separate calls that refresh the flags from calls that
 * leave them stale. The products are checked in both orders because the matrix product does not
 * commute. The same-scale test also depends on the device tolerance, which is shared state that it
 * sets and puts back to 0.
 */
#include "pssrc/geom/QPSMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pssrc/geom/DeviceTolerance.h"

namespace {

// EXPECT_DOUBLE_EQ allows a few units in the last place and takes -0 as equal to 0, so a negated
// zero term in an inverse still passes.
void expectValues(const QPSMatrix& inM, const double (&inSix)[6]) {
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(inM[i], inSix[i]) << "value " << i;
}

TEST(QPSMatrix, FlagsClassifyFromScratch) {
    const struct {
        double m[6];
        int flags;
        const char* what;
    } kCases[] = {
        {{1, 0, 0, 1, 0, 0}, 11, "exact identity: identity, scale, no offset"},
        {{2, 0, 0, 2, 0, 0}, 10, "scale without translation"},
        {{1, 1, 0, 1, 0, 0}, 24, "one off-diagonal term zero"},
        {{0, 1, 1, 0, 5, 5}, 0, "general with translation"},
        {{1, 0, 0, 1, 3, 0}, 2, "translated identity is only a scale"},
    };
    // The flags are a sum of bits: 1 exact identity, 2 scale only, 8 no translation, 16 exactly
    // one off-diagonal term zero. The first case is 1 + 2 + 8 = 11, the third 8 + 16 = 24.
    for (const auto& c : kCases) {
        QPSMatrix theM;
        theM.set(c.m);
        EXPECT_EQ(theM.flags, c.flags) << c.what;
    }
    // ident() gives 3, not the 11 that set() finds for the same six values: the no-translation bit
    // is left out.
    QPSMatrix theIdent;
    theIdent.ident();
    EXPECT_EQ(theIdent.flags, 3);
    EXPECT_EQ(QPSMatrix(MATINIT_Ident).flags, 3);
    EXPECT_EQ(QPSMatrix(MATINIT_Zero).flags, 0);
    EXPECT_TRUE(theIdent.isIdent() && theIdent.isScale());
}

TEST(QPSMatrix, MappingTrustsTheFlags) {
    QPSMatrix theM;
    theM.ident();
    theM.translate(5, 7);  // does not reclassify: still mapped as the identity
    QPSPnt theP(1, 2), theOut;
    theM.mul(theP, &theOut);
    EXPECT_EQ(theOut.x, 1);
    EXPECT_EQ(theOut.y, 2);
    theM.setFlags();
    theM.mul(theP, &theOut);
    EXPECT_EQ(theOut.x, 6);
    EXPECT_EQ(theOut.y, 9);
    theM.v(3) = 2;  // a written value clears the flags until setFlags
    EXPECT_EQ(theM.flags, 0);
}

TEST(QPSMatrix, InversionAndProductsMatchPostScript) {
    // Expected values are PostScript's invertmatrix and concatmatrix results.
    QPSMatrix theM(2.0, 0.0, 0.0, 4.0, 10.0, 20.0, 0), theInv;
    theM.setFlags();
    ASSERT_EQ(theInv.invert(theM), 1);
    expectValues(theInv, {0.5, 0, 0, 0.25, -5, -5});

    // A zero determinant makes invert return 0 and leave the target as it was, here still the
    // identity.
    QPSMatrix theSingular(2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0), theTarget(MATINIT_Ident);
    EXPECT_EQ(theTarget.invert(theSingular), 0);
    expectValues(theTarget, {1, 0, 0, 1, 0, 0});

    // [1 2 3 4 5 6] [7 8 9 10 11 12] concatmatrix = [25 28 57 64 100 112]
    QPSMatrix theA, theB, theProduct;
    // The first term is 1*7 + 2*9 = 25 and the fifth, a translation, is 5*7 + 6*9 + 11 = 100.
    theA.set(1, 2, 3, 4, 5, 6);
    theB.set(7, 8, 9, 10, 11, 12);
    theProduct.concat(theA, theB);
    expectValues(theProduct, {25, 28, 57, 64, 100, 112});
    QPSMatrix theLeft = theB;
    theLeft.concat(theA);  // this = m × this
    expectValues(theLeft, {25, 28, 57, 64, 100, 112});
    QPSMatrix theRight = theA;
    theRight.concat2(theB);  // this = this × m
    expectValues(theRight, {25, 28, 57, 64, 100, 112});

    QPSMatrix theGeneral, theBack;
    theGeneral.set(1, 2, 3, 4, 5, 6);
    ASSERT_EQ(theBack.invert(theGeneral), 1);
    expectValues(theBack, {-2, 1, 1.5, -0.5, 1, -2});
    // (3, -1) maps to (3 - 3 + 5, 6 - 4 + 6) = (5, 8), and ivmul must bring that back without a
    // separately inverted matrix.
    QPSPnt theP(3, -1), theMapped, theUnmapped;
    theGeneral.mul(theP, &theMapped);
    ASSERT_EQ(theGeneral.ivmul(theMapped, &theUnmapped), 1);
    EXPECT_NEAR(theUnmapped.x, 3, 1e-12);
    EXPECT_NEAR(theUnmapped.y, -1, 1e-12);
}

TEST(QPSMatrix, RotationScaleAndNorm) {
    QPSMatrix theM(MATINIT_Ident);
    theM.rotate(90.0);
    QPSPnt theOut;
    theM.mul(QPSPnt(1, 0), &theOut);
    EXPECT_NEAR(theOut.x, 0, 1e-16);
    EXPECT_EQ(theOut.y, 1);

    // norm divides the four linear terms by the value it returns, 3.5 / 4 = 0.875, and leaves the
    // translation alone.
    QPSMatrix theN(0.25, 0.0, 0.0, 3.5, 7.0, 9.0, 0);
    EXPECT_EQ(theN.norm(), 4);
    expectValues(theN, {0.0625, 0, 0, 0.875, 7, 9});

    // Scaling on the left multiplies the rows and keeps the translation; on the right it
    // multiplies the columns, translation included (5*2, 6*3). translate adds the mapped offset: 1
    // + 3 + 5 = 9.
    QPSMatrix theS;
    theS.set(1, 2, 3, 4, 5, 6);
    theS.scale(2, 3);  // S × this
    expectValues(theS, {2, 4, 9, 12, 5, 6});
    theS.set(1, 2, 3, 4, 5, 6);
    theS.scale2(2, 3);  // this × S
    expectValues(theS, {2, 6, 6, 12, 10, 18});
    theS.set(1, 2, 3, 4, 5, 6);
    theS.translate(1, 1);
    expectValues(theS, {1, 2, 3, 4, 9, 12});

    // The magnitudes are column lengths: hypot(3, 0) and hypot(4, 2).
    double theMag[2];
    QPSMatrix(3.0, 4.0, 0.0, 2.0, 0.0, 0.0, 0).mag(theMag);
    EXPECT_EQ(theMag[0], 3);
    EXPECT_EQ(theMag[1], std::hypot(4, 2));
}

TEST(QPSMatrix, SameScaleUsesTheDeviceTolerance) {
    QPSMatrix theA, theB;
    theA.set(1, 0, 0, 1, 0, 0);
    // The translations differ by 50 on purpose: only the linear terms count.
    theB.set(1 + 1e-9, 0, 0, 1, 50, 50);
    setDeviceTolerance(0);
    EXPECT_EQ(theA.isSameScale(theB), 0);
    setDeviceToleranceForPage(612, 792);  // 2.5e-6 x 1000.9
    EXPECT_EQ(theA.isSameScale(theB), 1);
    theB.v(0) = 1.001;
    EXPECT_EQ(theA.isSameScale(theB), 0);
    setDeviceTolerance(0);
}

TEST(QPSPnt, AnglesNormsAndInterpolation) {
    // The first argument acts as the sine and the second as the cosine, and the result is not
    // negative: 3π/2 here, where atan2 would give -π/2.
    EXPECT_DOUBLE_EQ(QPSPnt::angl(-1, 0), 3 * std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(QPSPnt::angl(0, -1), std::numbers::pi);
    // A zero vector has no direction: norm reports failure and length 0 and leaves the point at
    // zero instead of dividing.
    QPSPnt theZero(0.0);
    double theLen = -1;
    EXPECT_EQ(theZero.norm(&theLen), 0);
    EXPECT_EQ(theLen, 0);
    EXPECT_EQ(theZero.x, 0);
    QPSPnt theV(3, 4);
    EXPECT_EQ(theV.norm(&theLen), 1);
    EXPECT_EQ(theLen, 5);
    EXPECT_DOUBLE_EQ(theV.x, 0.6);
    const QPSPnt theMid(0.25, QPSPnt(0, 0), QPSPnt(4, 8));
    EXPECT_EQ(theMid.x, 1);
    EXPECT_EQ(theMid.y, 2);
    EXPECT_EQ(QPSPnt(2, 3).cross(QPSPnt(5, 7)), 2 * 7 - 3 * 5);
}

}  // namespace
