/*
 * Finds where a polynomial of degree 1 to 3 in Bernstein form crosses zero on 0..1. bernsteinRoots
 * recurses on the derivative to get the turning points, then hands the stretches between them to
 * bernsteinBisect, which evaluates with bernsteinEval. Nothing is kept between calls; the device
 * tolerance decides what counts as zero.
 */
#include "pssrc/geom/Bernstein.h"

#include <cmath>
#include <utility>

#include "pssrc/geom/DeviceTolerance.h"

double bernsteinEval(double inT, const double* inC, int inDegree) {
    // De Casteljau's steps, written out for each degree (the root finders call this in bisection loops).
    const double theS = 1 - inT;
    switch (inDegree) {
    case 1:
        return theS * inC[0] + inT * inC[1];
    case 2:
        return theS * (theS * inC[0] + inT * inC[1]) + inT * (theS * inC[1] + inT * inC[2]);
    case 3: {
        const double a = theS * inC[0] + inT * inC[1], b = theS * inC[1] + inT * inC[2], c = theS * inC[2] + inT * inC[3];
        return theS * (theS * a + inT * b) + inT * (theS * b + inT * c);
    }
    default:
        return inC[0];
    }
}

int bernsteinBisect(double inA, double inB, double inFa, double inFb, const double* inC, int inDegree,
                    double* outRoot) {
    const double theEps = deviceTolerance();
    // Ordering by value lets the loop treat rising and falling stretches alike; inA may then
    // exceed inB, which the midpoint does not mind.
    if (inFa > inFb) {
        std::swap(inA, inB);
        std::swap(inFa, inFb);
    }
    if (!(inFa < theEps && inFb > -theEps)) return 0;
    double theMid = (inA + inB) / 2;
    for (int i = 0; i < 80; ++i) {
        theMid = (inA + inB) / 2;
        // Stops on closeness in value, not in parameter. An exact zero moves both ends to the
        // midpoint, so the next pass stops here.
        if (inFb - inFa < theEps) break;
        const double theF = bernsteinEval(theMid, inC, inDegree);
        if (theF <= 0) {
            inA = theMid;
            inFa = theF;
        }
        if (theF >= 0) {
            inB = theMid;
            inFb = theF;
        }
    }
    *outRoot = theMid;
    return 1;
}

int bernsteinRoots(const double* inC, int inDegree, double outRoots[3]) {
    const double theEps = deviceTolerance();
    bool thePositive = false, theNegative = false, theNearZero = false;
    // The polynomial stays within the range of its coefficients, so all above or all below the
    // epsilon means no root.
    for (int i = 0; i <= inDegree && !(thePositive && theNegative); ++i) {
        if (inC[i] > theEps) {
            thePositive = true;
        } else if (inC[i] < -theEps) {
            theNegative = true;
        } else {
            theNearZero = true;
            break;
        }
    }
    if (!theNearZero && !(thePositive && theNegative)) return 0;
    if (inDegree == 1) {
        const double theD = inC[0] - inC[1];
        // Solves c0(1 - t) + c1 t = 0: for -1 and 3, t = -1 / -4 = 0.25.
        outRoots[0] = std::fabs(theD) < theEps ? 0 : inC[0] / theD;
        return 1;
    }
    // The turning points cut [0, 1] into intervals on which the polynomial is monotonic.
    double theDerivative[3];
    // The constant factor inDegree is left out, as it does not move the roots.
    for (int i = 0; i < inDegree; ++i) theDerivative[i] = inC[i + 1] - inC[i];
    double theCuts[5];
    int theCutCount = 0;
    theCuts[theCutCount++] = 0;
    double theTurns[3];
    const int theTurnCount = bernsteinRoots(theDerivative, inDegree - 1, theTurns);
    for (int i = 0; i < theTurnCount; ++i) {
        if (theTurns[i] > 0 && theTurns[i] < 1) theCuts[theCutCount++] = theTurns[i];
    }
    theCuts[theCutCount++] = 1;
    int theCount = 0;
    for (int i = 0; i + 1 < theCutCount && theCount < 3; ++i) {
        const double theA = theCuts[i], theB = theCuts[i + 1];
        double theRoot;
        if (!bernsteinBisect(theA, theB, bernsteinEval(theA, inC, inDegree), bernsteinEval(theB, inC, inDegree),
                             inC, inDegree, &theRoot)) {
            continue;
        }
        // A root on a cut can turn up in both neighbouring intervals; one within epsilon of the
        // last is dropped.
        if (theCount == 0 || std::fabs(theRoot - outRoots[theCount - 1]) > theEps) outRoots[theCount++] = theRoot;
    }
    return theCount;
}
