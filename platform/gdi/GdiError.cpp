#include "platform/gdi/GdiError.h"

#include "platform/gdi/Gdi.h"

namespace platform::gdi {
namespace {

thread_local uint32_t tLastError = 0;

}  // namespace

void SetLastGdiError(uint32_t inError) { tLastError = inError; }

uint32_t LastError() { return tLastError; }

}  // namespace platform::gdi
