/*
 * Gives the row painter interface its out-of-line virtual destructor.
 */
#include "pssrc/host/QPSRenderScan.h"

QPSRenderScan::~QPSRenderScan() = default;
