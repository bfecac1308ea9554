/*
 * Gives the host's raster row source its out-of-line virtual destructor.
 */
#include "pssrc/host/QPSPixmap.h"

QPSPixmap::~QPSPixmap() = default;
