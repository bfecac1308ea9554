/*
 * Keeps the epsilon in the current job's environment; a 300 by 400 page gives 2.5e-6 × 500 =
 * 0.00125.
 */
#include "pssrc/geom/DeviceTolerance.h"

#include <cmath>

#include "pssrc/base/JobEnvironment.h"

double deviceTolerance() { return JobEnvironment::current().deviceTolerance; }

void setDeviceTolerance(double inTolerance) { JobEnvironment::current().deviceTolerance = inTolerance; }

void setDeviceToleranceForPage(double inWidth, double inHeight) {
    setDeviceTolerance(2.5e-6 * std::hypot(inWidth, inHeight));
}
