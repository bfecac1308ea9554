/*
 * Gives the host device interface its out-of-line virtual destructor.
 */
#include "pssrc/host/QPSDeviceCB.h"

QPSDeviceCB::~QPSDeviceCB() = default;
