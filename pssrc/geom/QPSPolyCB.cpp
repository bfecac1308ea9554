/*
 * Holds the out-of-line destructor, the key function that anchors the vtable.
 */
#include "pssrc/geom/QPSPolyCB.h"

QPSPolyCB::~QPSPolyCB() = default;
