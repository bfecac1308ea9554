/*
 * Gives the path source interface its out-of-line virtual destructor.
 */
#include "pssrc/host/QPSPolyCB.h"

QPSPolyCB::~QPSPolyCB() = default;
