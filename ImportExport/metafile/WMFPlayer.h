// Playing Windows metafiles (with or without the placeable header) and enhanced metafiles into a device
// context of the GDI stand-in, onto a target rectangle. Records whose lengths or counts reach past the
// data end the playback; unknown records are skipped. Any thread, one playback per context at a time.
#pragma once

#include "platform/gdi/GdiHandles.h"
#include "Utilities/Geometry/IntRect.h"

#include <chrono>
#include <cstdint>
#include <span>

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;  // the first little-endian word of a placeable metafile
constexpr size_t kPlaceableHeaderSize = 22;
constexpr uint32_t kEMFSignature = 0x464D4520;  // " EMF" at offset 40 of the header record

enum class MetafileKind { kNone, kWindows, kPlaceable, kEnhanced };

// What the bytes are: placeable only above 21 bytes with the key; enhanced when the first record is an
// enhanced header with its signature; a Windows metafile when its header is plausible.
MetafileKind IdentifyMetafile(std::span<const uint8_t> inData);

// The picture's size in pixels of a 96-dpi reference device: the placeable box, the enhanced header's
// bounds, or the window extent a Windows metafile sets (empty when it sets none).
IntSize MetafileSize(std::span<const uint8_t> inData);

// When a playback must end: records repeat their work, each on the whole target.
using MetafileStop = std::chrono::steady_clock::time_point;
constexpr MetafileStop kNoMetafileStop = MetafileStop::max();

// Plays the metafile so that its picture fills inTarget (device pixels). False when the bytes are no
// metafile, or when the playback was still running at inStopAt (checked between records); a damaged
// record ends the playback with what was drawn so far, and answers true.
bool PlayMetafile(platform::gdi::HDC inDC, std::span<const uint8_t> inData, const IntRect& inTarget,
                  MetafileStop inStopAt = kNoMetafileStop);
