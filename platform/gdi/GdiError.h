// How the layer records a failure as the calling thread's last error (platform/kernel/Win32Error.h),
// and the guard that keeps exceptions inside the layer.
#pragma once

#include "platform/kernel/Win32Error.h"

#include <cstdint>

namespace platform::gdi {

// Records inError (a Win32 error code) as the calling thread's last error (SetLastError).
void SetLastGdiError(uint32_t inError);

// Records inError and answers inResult: the layer's one way of failing a call.
template <class Result>
Result Fail(uint32_t inError, Result inResult) {
    SetLastGdiError(inError);
    return inResult;
}

// inCall's answer; inFailure with ERROR_NOT_ENOUGH_MEMORY recorded when it throws.
template <class Result, class Call>
Result GuardedCall(Result inFailure, Call&& inCall) noexcept {
    try {
        return inCall();
    } catch (...) {  // only allocation failures are thrown inside the layer
        SetLastGdiError(ERROR_NOT_ENOUGH_MEMORY);
        return inFailure;
    }
}

}  // namespace platform::gdi
