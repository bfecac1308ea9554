// DIB sections whose pixels live in a temporary file, so that large pictures take file-backed pages
// rather than anonymous memory. With the setting MappedBitmap on, each DIB of a bitmap back end is
// made this way when it can be.
//
// The file ("mv5<number>.dib" in the temporary folder, removed from the folder at once) starts with a
// 36-byte header, MappedDIBHeader; the pixel rows follow at offset 36. The file stays open while the
// DIB lives and is closed by FreeMappedDIB. Any thread.
#pragma once

#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>

// The first 36 bytes of a mapped DIB's file.
struct MappedDIBHeader {
    char tag[20];    // "Morvellan DIBSection", without a terminating NUL
    uint32_t end;    // 0: ends the text
    uint32_t zero;   // 0
    int32_t file;    // the descriptor of the open file
    int32_t map;     // the descriptor the pixels are mapped from (the same file here)
};
static_assert(sizeof(MappedDIBHeader) == 36);

constexpr char kMappedDIBTag[] = "Morvellan DIBSection";
constexpr uint64_t kMappedDIBOffset = sizeof(MappedDIBHeader);

// A DIB section as platform::gdi::CreateDIBSection makes it: in a temporary file when the setting
// MappedBitmap is on and that succeeds, else in memory. Null (with the thread's last error) on failure.
platform::gdi::HBITMAP UseMappedBitmaps(const platform::gdi::BITMAPINFO& inInfo, void** outBits);
// Only in a temporary file: null when the bit count is not 1..32 (reported), the file cannot be made
// or the DIB cannot be mapped onto it; nothing is left behind then.
platform::gdi::HBITMAP CreateMappedDIB(const platform::gdi::BITMAPINFO& inInfo, void** outBits);
// Deletes a DIB section made either way, and closes the file of a mapped one. False (and nothing
// closed) when the bitmap cannot be deleted, for instance while it is selected into a context.
bool FreeMappedDIB(platform::gdi::HBITMAP inBitmap);
