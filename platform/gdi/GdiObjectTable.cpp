/*
 * Keeps GDI objects in the process-wide handle table and owns the one lock over their shared
 * state. The typed finders go through FindOfKind, while FindObject accepts any kind. These
 * functions do not take GdiLock themselves; callers that change an object hold it around both the
 * lookup and the change.
 */
#include "platform/gdi/GdiObjectTable.h"

#include "platform/gdi/GdiError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Win32Error.h"

namespace platform::gdi {
namespace {

using platform::kernel::HandleTable;

// Constant initialisation makes the mutex usable even by code that runs during static
// initialisation.
constinit std::mutex gGdiLock;

template <class T>
std::shared_ptr<T> FindOfKind(uint32_t inId, ObjectKind inKind) {
    std::shared_ptr<GdiObject> theObject = HandleTable::Process().Lookup<GdiObject>(inId);
    // The kind is checked before the cast below, which performs no check of its own.
    if (!theObject || theObject->Kind() != inKind) {
        SetLastGdiError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(theObject);
}

StockObjects MakeStocks() {
    StockObjects theStocks;
    try {
        uint32_t theError = 0;
        if (auto theBitmap = GdiBitmap::CreateDeviceBitmap(1, 1, 1, nullptr, Stock::Yes, theError))
            theStocks.bitmapId = AddObject(std::move(theBitmap));
        theStocks.paletteId = AddObject(std::make_shared<GdiPalette>(DefaultPaletteEntries(), Stock::Yes));
    } catch (...) {  // no memory: the ids stay 0
    }
    return theStocks;
}

}  // namespace

std::mutex& GdiLock() { return gGdiLock; }

uint32_t AddObject(std::shared_ptr<GdiObject> inObject) {
    uint32_t theId = HandleTable::Process().Insert(std::move(inObject));
    if (theId == 0) SetLastGdiError(ERROR_NOT_ENOUGH_MEMORY);
    return theId;
}

std::shared_ptr<GdiObject> RemoveObject(uint32_t inId) { return HandleTable::Process().Remove<GdiObject>(inId); }

std::shared_ptr<GdiObject> FindObject(uint32_t inId) {
    std::shared_ptr<GdiObject> theObject = HandleTable::Process().Lookup<GdiObject>(inId);
    if (!theObject) SetLastGdiError(ERROR_INVALID_HANDLE);
    return theObject;
}

std::shared_ptr<GdiBitmap> FindBitmap(uint32_t inId) { return FindOfKind<GdiBitmap>(inId, ObjectKind::Bitmap); }

std::shared_ptr<DeviceContext> FindDC(uint32_t inId) { return FindOfKind<DeviceContext>(inId, ObjectKind::MemoryDC); }

std::shared_ptr<GdiPalette> FindPalette(uint32_t inId) { return FindOfKind<GdiPalette>(inId, ObjectKind::Palette); }

StockObjects Stocks() {
    // The static is initialised once, even when threads arrive together, so an id left at 0 stays
    // 0.
    static const StockObjects gStocks = MakeStocks();
    return gStocks;
}

}  // namespace platform::gdi
