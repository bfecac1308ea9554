// The device tolerance: the epsilon of every geometric test of paths and curves, and of
// QPSMatrix::isSameScale. Installing a page device sets it to 2.5e-6 times the diagonal of the page
// box; it is 0 until then. It belongs to the job running on the calling thread (one per thread), so
// contexts rendering on different threads never see each other's value.
#pragma once

#include "pssrc/base/PSCEExport.h"

QPS_EXPORT double deviceTolerance();
QPS_EXPORT void setDeviceTolerance(double inTolerance);
// 2.5e-6 × hypot(width, height) of the page box, as a page-device installation sets it.
QPS_EXPORT void setDeviceToleranceForPage(double inWidth, double inHeight);
