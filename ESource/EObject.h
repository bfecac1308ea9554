// EObject: the base of every engine object behind an automation class. It keeps the error list of the
// last failed call, so that an engine method fails by answering 1 and leaving the list for the
// automation wrapper to take and report (which leaves the engine without one).
//
// Lives inside its automation object and is used by that object's calls, one at a time.
#pragma once

#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>

class ErrorList;

class EObject {
public:
    EObject();
    ~EObject();
    EObject(const EObject&) = delete;
    EObject& operator=(const EObject&) = delete;

    // Each of these replaces any list the object holds with a new one and answers 1.
    // "Set", the label, " = ", the value as "%ld", and the nonzero codes ("Unable to set property" when
    // both are 0).
    int32_t SetPropertyError(const char* inLabel, int32_t inValue, int32_t inQTError, int32_t inWinError);
    // The same with the value as text.
    int32_t SetPropertyTextError(const char* inLabel, const char* inValue, int32_t inQTError, int32_t inWinError);
    // "Get" and the label, and the nonzero codes ("Unable to get property" when both are 0).
    int32_t GetPropertyError(const char* inLabel, int32_t inQTError, int32_t inWinError);
    // A list whose only error is the message.
    int32_t ReportError(const char* inMessage);
    // A list holding only the failed status that ends the call (ErrorList::SetStatus).
    int32_t ReportStatus(HRESULT inStatus);

    // The list of the last failed call, or null; still owned by the engine.
    ErrorList* GetError() const { return mError.get(); }
    // Hands the list to the caller; the engine keeps none.
    std::unique_ptr<ErrorList> TakeError();

protected:
    // Replaces the held list with a new, empty one and answers it.
    ErrorList& NewError();

    std::unique_ptr<ErrorList> mError;
};
