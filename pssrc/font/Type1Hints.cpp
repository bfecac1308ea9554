#include "pssrc/font/Type1Hints.h"

#include "pssrc/font/Type1Font.h"

void Type1Hinter::setup(const QPSMatrix&, const PrivateHints& inHints, double inTolerance) {
    mHints = &inHints;
    mTolerance = inTolerance;
    mActive = false;
}
void Type1Hinter::resetStems() {
    mH.reset();
    mV.reset();
}
