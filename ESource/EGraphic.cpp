/*
 * Pairs one QuickTime reference with the lifetime of each object.
 */
#include "ESource/EGraphic.h"

#include "Graphics/QuickTimeAvailability.h"

EGraphic::EGraphic() { AcquireQuickTime(nullptr, nullptr); }

EGraphic::~EGraphic() { ReleaseQuickTime(); }
