// ComError: the exception that carries a failure status out of engine code into the automation wrapper
// of the current call (an allocation of a BSTR or SAFEARRAY that failed, E_OUTOFMEMORY, or a status an
// engine passes on). It never leaves the library: every automation method catches it.
#pragma once

#include "platform/com/HResult.h"

#include <string>

// The system's sentence for a status, without a trailing line break; when there is none, "IDispatch error
// #%d" (the code less 0x80040200) for 0x80040200 to 0x8004FFFF, else "Unknown error 0x%0lX".
std::string StatusSentence(HRESULT inResult);

class ComError {
public:
    explicit ComError(HRESULT inResult) : mResult(inResult) {}

    HRESULT Error() const { return mResult; }
    // The status's sentence (StatusSentence).
    std::string ErrorMessage() const { return StatusSentence(mResult); }

private:
    HRESULT mResult;
};
