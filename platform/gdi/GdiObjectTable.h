// How the layer finds its objects: GDI objects in the process-wide handle table, the lock over their
// shared state, and the stock objects.
//
// The Find functions answer null and record ERROR_INVALID_HANDLE as the thread's last error when the
// handle names nothing or an object of another kind. Lock order: GdiLock() before the handle table's
// own lock (the table never calls out).
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiPalette.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::gdi {

// Guards what GDI calls change in objects: selections, colour tables, modes, transforms.
std::mutex& GdiLock();

// A new id for the object; 0 (with ERROR_NOT_ENOUGH_MEMORY recorded) when the table refuses it.
uint32_t AddObject(std::shared_ptr<GdiObject> inObject);
// Takes the object out of the table (the caller's reference may be the last).
std::shared_ptr<GdiObject> RemoveObject(uint32_t inId);

std::shared_ptr<GdiObject> FindObject(uint32_t inId);
std::shared_ptr<GdiBitmap> FindBitmap(uint32_t inId);
std::shared_ptr<DeviceContext> FindDC(uint32_t inId);
std::shared_ptr<GdiPalette> FindPalette(uint32_t inId);

// The ids of the stock objects, made on first use and never deleted; 0 for one that could not be made.
struct StockObjects {
    uint32_t bitmapId = 0;   // the 1 x 1 black-and-white bitmap of a new context
    uint32_t paletteId = 0;  // the default palette
};
StockObjects Stocks();

}  // namespace platform::gdi
