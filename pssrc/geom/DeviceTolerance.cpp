#include "pssrc/geom/DeviceTolerance.h"

#include <cmath>

namespace {

thread_local double tTolerance = 0;

}  // namespace

double deviceTolerance() { return tTolerance; }

void setDeviceTolerance(double inTolerance) { tTolerance = inTolerance; }

void setDeviceToleranceForPage(double inWidth, double inHeight) {
    tTolerance = 2.5e-6 * std::hypot(inWidth, inHeight);
}
