/*
 * Composes failure texts for COM callers and converts text between BSTR and UTF-8. The list
 * reporter builds no report of its own: it passes its composed text to the text reporter, so
 * logging and error information are handled in one place.
 */
#include "COM_Object/AutomationReport.h"

#include "Utilities/Errors/ComError.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Errors/EventLog.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/BStr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Utf16.h"

HRESULT ReportAutomationError(REFCLSID inClass, REFIID inInterface, std::string_view inText, HRESULT inResult) noexcept {
    try {
        if (ReadSetting(Setting::LogErrors) != 0) LogEvent(inText, EventType::Warning);
        platform::com::ReportErrorInfo(inResult, inClass, inInterface, platform::com::Utf8ToUtf16(inText));
    } catch (...) {
        // The report is lost; the failure itself still reaches the caller.
    }
    // The status comes back unchanged, so a caller can report and answer in a single return
    // statement.
    return inResult;
}

HRESULT ReportAutomationErrorList(REFCLSID inClass, REFIID inInterface, std::unique_ptr<ErrorList> inList,
                                  HRESULT inResult) noexcept {
    ErrorList theEmpty;
    // Both possible lists live until the function returns, so this reference stays valid while the
    // text is composed.
    ErrorList& theList = inList ? *inList : theEmpty;
    return ReportAutomationError(inClass, inInterface, theList.GetText(), inResult);
}

BSTR NewResultText(std::string_view inText) {
    BSTR theText = platform::com::AllocBStrUtf8(inText);
    if (!theText) throw ComError(E_OUTOFMEMORY);
    return theText;
}

std::string TextOf(BSTR inText) { return platform::com::BStrToUtf8(inText); }
