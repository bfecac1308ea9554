/*
 * Passes the layer's error codes to the kernel layer's last-error functions, converting their
 * signedness.
 */
#include "platform/gdi/GdiError.h"

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

namespace platform::gdi {

void SetLastGdiError(uint32_t inError) { ::SetLastError(int32_t(inError)); }

int32_t LastError() { return ::GetLastError(); }

}  // namespace platform::gdi
