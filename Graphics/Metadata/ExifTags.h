// The Exif tag tables (image directory, Exif directory, GPS directory, Olympus maker note) and the value
// formatters behind their rows. Names and value texts are the system's own and are shown to users as
// they stand. Every formatter reads only the bytes its entry holds: a value too short for what the
// formatter needs writes nothing. Read-only tables; any thread.
#pragma once

#include "Graphics/Metadata/ExifReader.h"

#include <cstdint>
#include <span>

// The first row of the table whose key matches, or null. Keys carry their directory's key offset.
const ExifTagDescriptor* FindImageTag(int32_t inKey);
const ExifTagDescriptor* FindExifTag(int32_t inKey);
const ExifTagDescriptor* FindGPSTag(int32_t inKey);
const ExifTagDescriptor* FindOlympusTag(int32_t inKey);

// The tables themselves, in row order.
std::span<const ExifTagDescriptor> ImageTagTable();
std::span<const ExifTagDescriptor> ExifTagTable();
std::span<const ExifTagDescriptor> GPSTagTable();
std::span<const ExifTagDescriptor> OlympusTagTable();
