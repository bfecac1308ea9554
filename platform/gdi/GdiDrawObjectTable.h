// Finding pens, brushes and fonts in the handle table, the stock drawing objects and the defaults of a
// new context. The Find functions answer null and record ERROR_INVALID_HANDLE for a handle that names
// nothing or another kind (GdiObjectTable.h).
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiDrawObjects.h"

#include <cstdint>
#include <memory>

namespace platform::gdi {

std::shared_ptr<GdiPen> FindPen(uint32_t inId);
std::shared_ptr<GdiBrush> FindBrush(uint32_t inId);
std::shared_ptr<GdiFont> FindFont(uint32_t inId);

// The id of stock object inObject (WHITE_BRUSH ... DEFAULT_GUI_FONT), made on first use; 0 for an
// unknown number or one that could not be made.
uint32_t StockDrawObject(int32_t inObject);

// Selects the black pen and the white brush into a new context's state; false when one of them could not
// be made. The system font is selected at its first use (EnsureFont), so contexts that draw no text
// never start the font machinery.
bool SelectDefaultDrawObjects(DrawState& ioState);
// Selects the system font when no font has been selected yet; false when it cannot be made.
bool EnsureFont(DrawState& ioState);

}  // namespace platform::gdi
