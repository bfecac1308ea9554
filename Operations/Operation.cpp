/*
 * Takes one call on a canvas from its parameter block to its error report. Construction and the
 * setters build up the operation text and the block; Run then checks both, switches user if asked,
 * calls the subclass's Do and switches back. The error list links the steps: an entry made by one
 * keeps the later ones from starting. Without a list Run does no work at all, so the list must be
 * in place before it.
 */
#include "Operations/Operation.h"

#include "Utilities/Errors/ComError.h"
#include "Graphics/Bitmap.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/CanvasTimingLog.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

Operation::Operation(const char* inName, Impersonation inImpersonation) : mImpersonation(inImpersonation) {
    try {
        mOwnedParams = std::make_unique<Params>();
        mParams = mOwnedParams.get();
    } catch (...) {
        return;  // incomplete: Run refuses an operation without its list
    }
    Start(inName, nullptr);
}

Operation::Operation(const char* inName, std::unique_ptr<Params> inParams, Impersonation inImpersonation)
    : Operation(inName, std::move(inParams), nullptr, inImpersonation) {}

// mParams can be read from mOwnedParams here because the class declares mOwnedParams first, and
// members are initialised in declaration order.
Operation::Operation(const char* inName, std::unique_ptr<Params> inParams, std::unique_ptr<ErrorList> inError,
                     Impersonation inImpersonation)
    : mOwnedParams(std::move(inParams)), mParams(mOwnedParams.get()), mImpersonation(inImpersonation) {
    Start(inName, std::move(inError));
}

Operation::Operation(const char* inName, Params& inParams) : mParams(&inParams) { Start(inName, nullptr); }

void Operation::Start(const char* inName, std::unique_ptr<ErrorList> inError) {
    try {
        // The list comes first, so if a later line throws, Run still has somewhere to report.
        mError = inError ? std::move(inError) : std::make_unique<ErrorList>();
        mTimingLog.SetType(inName);
        mText = inName;
    } catch (...) {
        // Incomplete: Run refuses an operation without its list.
    }
}

Operation::~Operation() { mTimingLog.Finish(); }

// With the label "Draw File:", name "Page" and value "2" the text becomes "Draw File: Page={2}".
// Running out of memory leaves the text cut short but does not fail the call.
void Operation::LogParameter(const char* inName, const char* inValue) {
    try {
        mText += ' ';
        mText += inName;
        mText += "={";
        mText += inValue;
        mText += '}';
    } catch (...) {
    }
}

int32_t Operation::SetParameters(std::string_view inParameters) {
    // The text names the call's arguments in error reports and events: a logon value never shows.
    LogParameter("Parameters", HideLogonValues(inParameters).c_str());
    return mParams ? mParams->Parse(inParameters) : kParamNoError;
}

std::unique_ptr<ErrorList> Operation::TakeError() { return std::move(mError); }

// mParams is cleared too, so no pointer to a block that now belongs to the caller remains. A later
// Run would end with ERROR_NOT_ENOUGH_MEMORY.
std::unique_ptr<Params> Operation::TakeParams() {
    mParams = nullptr;
    return std::move(mOwnedParams);
}

void Operation::SetError(std::unique_ptr<ErrorList> inError) { mError = std::move(inError); }

// Turns exceptions from the steps into list entries. One thrown by Do also skips the canvas timing
// record, but not the return to the thread's own user.
void Operation::Run(Bitmap& inCanvas, CanvasTimingLog* inCanvasLog, CanvasLine inCanvasLine) {
    if (!mError) {
        ReportAssertion(__FILE_NAME__, __LINE__, "mError");
        return;
    }
    try {
        RunSteps(inCanvas, inCanvasLog, inCanvasLine);
    } catch (const ComError& inError) {
        mError->mWinError2 = inError.Error();
    } catch (...) {
        mError->AddError("Unknown exception thrown");
    }
}

void Operation::RunSteps(Bitmap& inCanvas, CanvasTimingLog* inCanvasLog, CanvasLine inCanvasLine) {
    if (inCanvasLine == CanvasLine::Log) {
        char theLine[128];
        std::snprintf(theLine, sizeof theLine, "Width=%" PRId32 " Height=%" PRId32 " Depth=%" PRId32 " Buffer=%" PRId32,
                      inCanvas.mWidth, inCanvas.mHeight, inCanvas.mDepth,
                      static_cast<int32_t>(inCanvas.GetHBITMAP().value));
        // Logged before the text is added to the list, so the context includes the canvas line.
        LogParameter("Canvas", theLine);
        mError->AddString(mText.c_str());
        std::string theParseError;
        if (mParams && mParams->GetErrorText(theParseError)) mError->AddError(theParseError.c_str());
    }
    if (!mParams) mError->mWinError = ERROR_NOT_ENOUGH_MEMORY;  // the block could not be made
    // A list handed over with errors in it stops the operation here, before any logon.
    if (mError->HasErrors()) return;
    // Set before Do, which may overwrite it; after a failed logon it still holds the requested
    // destination.
    mRect = mParams->GetDestRect();
    Impersonate(mParams->mUser, mParams->mPassword, mParams->mDomain);
    if (!mError->HasErrors()) {
        // The thread is itself again before anything else runs, also when the work throws: the error
        // report and the timing line are never made as the other user.
        struct RevertOnLeaving {
            Operation& mOperation;
            ~RevertOnLeaving() { mOperation.RevertImpersonation(); }
        } theRevert{*this};
        // Clears what the logon or earlier calls left, so Do does not mistake an old code for its
        // own.
        SetLastError(0);
        // The result is dropped: a failure that Do does not put in the list goes unnoticed.
        Do(inCanvas);
    }
    if (inCanvasLog) {
        // The size is capped, not wrapped: 5,000,000,000 bytes are noted as 4,294,967,295.
        inCanvasLog->NoteMemory(static_cast<uint32_t>(std::min<uint64_t>(inCanvas.GetByteSize(), UINT32_MAX)));
        mTimingLog.SetCanvasID(inCanvasLog->GetID());
    }
}

// Failure is signalled only through the list, which RunSteps tests before calling Do.
void Operation::Impersonate(const std::string& inUser, const std::string& inPassword, const std::string& inDomain) {
    if (mImpersonation == Impersonation::Refused || inUser.empty()) return;
    if (ReadSetting(Setting::EnableImpersonation) == 0) {
        mError->AddError("Impersonation is not currently enabled.");
        return;
    }
    // The flag is set only after a successful logon, so RevertImpersonation has nothing to undo
    // otherwise.
    if (mImpersonator.Logon(inUser.c_str(), inPassword.c_str(), inDomain.c_str())) mImpersonating = true;
    else ReportImpersonationFailure();
}

int32_t Operation::RevertImpersonation() {
    if (!mImpersonating) return 0;
    // Cleared before reverting, so a second call answers 0 and does not revert again.
    mImpersonating = false;
    return mImpersonator.Revert();
}

int32_t Operation::ReportImpersonationFailure() {
    // Read before anything else, because later calls may overwrite the thread's last error. A zero
    // leaves the list's code as it was.
    if (const int32_t theError = GetLastError(); theError != 0) mError->mWinError = theError;
    mError->AddError("Unable to impersonate user.");
    std::string theName;
    std::string theDomain;
    int32_t theIsProcess = 0;
    if (!GetThreadUserName(theName, theDomain, theIsProcess)) {
        mError->AddError("Unable to get current client name");
        return 0;
    }
    // The pieces together read " Current client thread running as 'USER' on 'DOMAIN'."
    mError->AddError(theIsProcess ? " Current client process running as '" : " Current client thread running as '");
    mError->AddError(theName.c_str());
    mError->AddError("' on '");
    mError->AddError(theDomain.c_str());
    mError->AddError("'.");
    return 0;
}
