// How an automation method reports a failure, and the texts it hands back.
//
// A report sets the calling thread's error information (source: the version-dependent ProgID registered
// for the class, none when the class is not registered; description: the text; GUID: the class's
// interface) and, when the setting LogErrors is on, writes the text unchanged to the event log as a
// warning. The reporters never throw; any thread.
#pragma once

#include "platform/com/Guid.h"

#include <memory>
#include <string>
#include <string_view>

class ErrorList;

// Reports inText as the failure of the current call; answers inResult.
HRESULT ReportAutomationError(REFCLSID inClass, REFIID inInterface, std::string_view inText, HRESULT inResult) noexcept;
// The same for the composed text of the list, which is then deleted. A missing list reports the text of
// an empty one.
HRESULT ReportAutomationErrorList(REFCLSID inClass, REFIID inInterface, std::unique_ptr<ErrorList> inList,
                                  HRESULT inResult) noexcept;

// A new BSTR holding the UTF-8 text as UTF-16, for an [out] value; throws ComError(E_OUTOFMEMORY) when it
// cannot be allocated.
BSTR NewResultText(std::string_view inText);
// The UTF-8 text of an [in] BSTR; a null BSTR is the empty text.
std::string TextOf(BSTR inText);
