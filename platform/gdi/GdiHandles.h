// Handles of the GDI stand-in: ids from the process-wide handle table (platform/kernel/HandleTable.h),
// 0 for none.
//
// Each kind is its own type, so a device context cannot be passed where a bitmap is wanted by mistake;
// every kind converts to HGDIOBJ, and HGDIOBJ converts back only explicitly (as a cast does in GDI).
// A number from outside (a 32-bit field, a script's I4) becomes a handle through the explicit
// constructor and is checked at its first use: an id that is stale or names another kind is refused.
#pragma once

#include <cstdint>

namespace platform::gdi {

struct HGDIOBJ {
    uint32_t value = 0;

    constexpr HGDIOBJ() = default;
    constexpr explicit HGDIOBJ(uint32_t inValue) : value(inValue) {}
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HGDIOBJ, HGDIOBJ) = default;
};

template <class Tag>
struct GdiHandle {
    uint32_t value = 0;

    constexpr GdiHandle() = default;
    constexpr explicit GdiHandle(uint32_t inValue) : value(inValue) {}
    constexpr explicit GdiHandle(HGDIOBJ inObject) : value(inObject.value) {}
    constexpr operator HGDIOBJ() const { return HGDIOBJ(value); }
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(GdiHandle, GdiHandle) = default;
};

struct DeviceContextTag;
struct BitmapTag;
struct PaletteTag;

using HDC = GdiHandle<DeviceContextTag>;
using HBITMAP = GdiHandle<BitmapTag>;
using HPALETTE = GdiHandle<PaletteTag>;

}  // namespace platform::gdi
