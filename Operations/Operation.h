// Operation: one call on a canvas. It carries the call's parameters (Params), collects its errors and
// context in an ErrorList, keeps the operation text (the label, "Draw File:", followed by one
// " name={value}" item per logged parameter), records a timing line and may run as another user.
//
// The caller's order: construct with the label -> copy the canvas defaults into GetParams() -> the
// subclass's setters (each logging its parameter) -> SetParameters -> Run -> GetRect or the result fields
// -> TakeError when the list holds an error -> destroy. An operation lives on the stack of one call on one
// thread; the timing line is written when it is destroyed.
#pragma once

#include "Utilities/Threads/Impersonator.h"
#include "Utilities/Geometry/IntRect.h"
#include "Utilities/Errors/OperationTimingLog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CanvasTimingLog;
class ErrorList;
class Bitmap;
class Params;

class Operation {
public:
    // Makes an empty parameter block (the parser's defaults) and an empty list, starts the timing record
    // with the label as its type. When memory runs out the operation is incomplete and Run refuses it.
    explicit Operation(const char* inName);
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Appends " name={value}" to the operation text.
    virtual void LogParameter(const char* inName, const char* inValue);
    // The block the operation reads from now on: borrowed (the caller keeps it alive until the operation
    // ends) or owned. A block the operation owned before is deleted.
    virtual void SetParams(Params& inParams);
    virtual void AdoptParams(std::unique_ptr<Params> inParams);
    // Logs the string as parameter "Parameters" (logon values shown as "****") and parses it into the
    // block; answers the parser's code. The parse error, if any, is reported by Run.
    virtual int32_t SetParameters(std::string_view inParameters);
    virtual ErrorList* GetError() const { return mError.get(); }
    virtual Params* GetParams() const { return mParams; }
    virtual std::unique_ptr<ErrorList> TakeError();
    // The owned block (null when it was borrowed); the operation keeps none.
    virtual std::unique_ptr<Params> TakeParams();
    virtual void SetError(std::unique_ptr<ErrorList> inError);
    virtual void SetImpersonationAllowed(bool inAllowed) { mAllowImpersonation = inAllowed; }

    enum class CanvasLine { Omit, Log };
    // Runs the operation on the canvas, in this order: with CanvasLine::Log the "Canvas" parameter
    // ("Width=%ld Height=%ld Depth=%ld Buffer=%ld"); the whole operation text as the list's context and
    // the parse error as its first error; nothing more when the list holds an error. Otherwise the result
    // rectangle becomes the destination rectangle of the parameters, the operation impersonates the
    // "user" of the parameters when one is given, and Do works; then the canvas timing record (when
    // given) learns the canvas's byte size and lends its ID to this operation's record. A ComError
    // becomes the list's second Windows code; any other exception "Unknown exception thrown".
    virtual void Run(Bitmap& inCanvas, CanvasTimingLog* inCanvasLog, CanvasLine inCanvasLine);
    virtual IntRect GetRect() const { return mRect; }

    // Logs on as the user and impersonates: nothing when impersonation is not allowed for this operation
    // or the user is empty; "Impersonation is not currently enabled." while the setting
    // EnableImpersonation is 0; otherwise ReportImpersonationFailure when the logon fails.
    virtual void Impersonate(const std::string& inUser, const std::string& inPassword, const std::string& inDomain);
    // Ends an impersonation begun by Impersonate: the result of reverting, or 0 when none was begun.
    virtual int32_t RevertImpersonation();
    // The thread's last error as the list's Windows code, "Unable to impersonate user.", and who the
    // thread runs as instead; answers 0.
    virtual int32_t ReportImpersonationFailure();

    const std::string& GetText() const { return mText; }

protected:
    // The work, on the canvas; failures go to the list. Answers what the subclass says it answers.
    virtual int32_t Do(Bitmap& inCanvas) = 0;

    OperationTimingLog& GetTimingLog() { return mTimingLog; }

    IntRect mRect;  // the result rectangle; Do may overwrite it

private:
    void RunSteps(Bitmap& inCanvas, CanvasTimingLog* inCanvasLog, CanvasLine inCanvasLine);

    std::unique_ptr<Params> mOwnedParams;
    Params* mParams = nullptr;  // mOwnedParams, or a borrowed block
    std::unique_ptr<ErrorList> mError;
    OperationTimingLog mTimingLog;
    bool mAllowImpersonation = true;
    bool mImpersonating = false;
    Impersonator mImpersonator;
    std::string mText;
};
