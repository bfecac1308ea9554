// Helpers for the automation tests: objects made as a class factory makes them, and the error
// information a failed call left on the thread.
#pragma once

#include "COM_Object/ObjectMap.h"
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchObject.h"
#include "platform/com/ErrorInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace automationtest {

// A new object of class T, asked for its own dual interface I.
template <class T, class I>
platform::com::ComPtr<I> Make() {
    platform::com::ComPtr<I> theObject;
    EXPECT_EQ(platform::com::CreateDispatchObject<T>(&gModule, nullptr, I::kIID, theObject.putVoid()), S_OK);
    return theObject;
}

struct ErrorDetails {
    bool present = false;
    std::string source;
    std::string description;
    GUID guid;
};

// Takes the calling thread's error information (the slot is empty afterwards).
inline ErrorDetails TakeErrorDetails() {
    ErrorDetails theDetails;
    platform::com::ComPtr<IErrorInfo> theInfo;
    if (GetErrorInfo(0, theInfo.put()) != S_OK || !theInfo) return theDetails;
    theDetails.present = true;
    platform::com::UniqueBStr theText;
    theInfo->GetSource(theText.out());
    theDetails.source = theText.utf8();
    theInfo->GetDescription(theText.out());
    theDetails.description = theText.utf8();
    theInfo->GetGUID(&theDetails.guid);
    return theDetails;
}

// The text of an [out] BSTR, freed.
inline std::string Text(BSTR inText) {
    platform::com::UniqueBStr theText(inText);
    return theText.utf8();
}

}  // namespace automationtest
