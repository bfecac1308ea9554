// Whether QuickTime can be used, and the references that objects take on it while they live.
//
// QuickTime does not exist on this platform: every reference reports the start error
// kQTNotInstalledError and no availability, so each bitmap takes the DIB-section back end and the
// QuickTime modules are never made. References are still counted, so that a release without an
// acquire is reported as it would be with QuickTime present. Any thread.
#pragma once

#include "Utilities/Errors/QuickTimeErrors.h"

#include <cstdint>

// Takes a reference; outError receives the start error and outAvailable 0 (either may be null).
void AcquireQuickTime(int16_t* outError, int32_t* outAvailable);
// Gives a reference back; reports the assertion "gQTReferenceCount > 0" when none is held.
void ReleaseQuickTime();
// Always false here.
bool IsQuickTimeAvailable();
// The references taken and not yet released.
int32_t QuickTimeReferenceCount();
