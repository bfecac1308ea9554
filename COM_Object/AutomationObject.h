// AutomationObject<Self, Interface>: the base of every automation class of the library, and the one
// wrapper every automation method follows:
//
//     HRESULT Canvas::get_Width(int32_t* outWidth) {
//         MV_SE_TRANSLATOR();                       // a hardware fault from here on is a fatal report
//         if (!outWidth) return E_POINTER;          // argument checks: no error information, no event
//         return CallEngine(mEngine, [&] { return mEngine.GetWidth(*outWidth); });
//     }
//
// CallEngine makes the one engine call (answering 0, or 1 when the engine's error list holds the
// failure, or the failed status that ended it); the list is taken from the engine and reported with E_FAIL. A ComError leaving the call is
// reported with its sentence and E_FAIL; any other exception as "Unknown exception thrown" with E_FAIL.
// Classes without an engine use CallValue, whose body answers an HRESULT itself and where a ComError
// gives its own status without error information.
//
// Self provides kClassId (its CLSID) and its dispatch table; Interface is its dual interface, whose kIID
// is the GUID of every report. The base is DispatchObject: aggregation, IDispatch from the table,
// ISupportErrorInfo for the class's own interface, one module lock per live object.
#pragma once

#include "COM_Object/AutomationReport.h"
#include "Utilities/Errors/ComError.h"
#include "ESource/EObject.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Errors/SETranslator.h"
#include "platform/com/DispatchObject.h"

#include <memory>
#include <string_view>
#include <utility>

template <class Self, class Interface>
class AutomationObject : public platform::com::DispatchObject<Self, Interface> {
public:
    using platform::com::DispatchObject<Self, Interface>::DispatchObject;

    // The class's reporters: inText (or the list's composed text) as the failure of the current call.
    static HRESULT ReportError(std::string_view inText, HRESULT inResult) noexcept {
        return ReportAutomationError(Self::kClassId, Interface::kIID, inText, inResult);
    }
    static HRESULT ReportErrorList(std::unique_ptr<ErrorList> inList, HRESULT inResult) noexcept {
        return ReportAutomationErrorList(Self::kClassId, Interface::kIID, std::move(inList), inResult);
    }

protected:
    template <class Call>
    static HRESULT CallEngine(EObject& inEngine, Call&& inCall) noexcept {
        try {
            if (std::forward<Call>(inCall)() == 0) return S_OK;
            return ReportErrorList(inEngine.TakeError(), E_FAIL);
        } catch (const ComError& inError) {
            return ReportComError(inError);
        } catch (...) {
            return ReportError(kUnknownException, E_FAIL);
        }
    }

    template <class Call>
    static HRESULT CallValue(Call&& inCall) noexcept {
        try {
            return std::forward<Call>(inCall)();
        } catch (const ComError& inError) {
            return inError.Error();
        } catch (...) {
            return ReportError(kUnknownException, E_FAIL);
        }
    }

private:
    static constexpr std::string_view kUnknownException = "Unknown exception thrown";

    static HRESULT ReportComError(const ComError& inError) noexcept {
        try {
            return ReportError(inError.ErrorMessage(), E_FAIL);
        } catch (...) {
            return ReportError(kUnknownException, E_FAIL);
        }
    }
};
