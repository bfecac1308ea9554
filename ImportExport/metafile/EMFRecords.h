// Enhanced metafiles: the record types the player knows and its entry point (see WMFPlayer.h).
#pragma once

#include "ImportExport/metafile/WMFPlayer.h"
#include "platform/gdi/GdiHandles.h"
#include "Utilities/Geometry/IntRect.h"

#include <cstdint>
#include <span>

constexpr uint32_t kEMRHeader = 1;

// Plays an enhanced metafile whose frame fills inTarget; false when its header is damaged or the playback
// was still running at inStopAt.
bool PlayEnhancedMetafile(platform::gdi::HDC inDC, std::span<const uint8_t> inData, const IntRect& inTarget,
                          MetafileStop inStopAt);
