// Operation: one call on a canvas. It carries the call's parameters (Params), collects its errors and
// context in an ErrorList, keeps the operation text (the label, "Draw File:", followed by one
// " name={value}" item per logged parameter), records a timing line and may run as another user.
//
// The caller's order: build the parameter block (the canvas defaults copied into a fresh one) -> construct
// with the label, the block and, for an engine that carries on another operation's work, its list -> the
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
#include <utility>

class CanvasTimingLog;
class ErrorList;
class Bitmap;
class Params;

class Operation {
public:
    // Whether Run may impersonate the "user" of the parameters: an operation that runs inside another
    // call already runs as that call's user.
    enum class Impersonation { Allowed, Refused };

    // With a fresh block (the parser's defaults) and an empty list.
    explicit Operation(const char* inName, Impersonation inImpersonation = Impersonation::Allowed);
    // With the caller's block, owned from now on (null: memory ran out making it, and Run refuses the
    // operation), and an empty list or the list of the operation whose work this one carries on.
    Operation(const char* inName, std::unique_ptr<Params> inParams,
              Impersonation inImpersonation = Impersonation::Allowed);
    Operation(const char* inName, std::unique_ptr<Params> inParams, std::unique_ptr<ErrorList> inError,
              Impersonation inImpersonation = Impersonation::Allowed);
    // With a borrowed block: the caller keeps it alive until the operation ends.
    Operation(const char* inName, Params& inParams);
    // Every constructor starts the timing record with the label as its type. When memory runs out the
    // operation is incomplete and Run refuses it.
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Appends " name={value}" to the operation text.
    void LogParameter(const char* inName, const char* inValue);
    // Logs the string as parameter "Parameters" (logon values shown as "****") and parses it into the
    // block; answers the parser's code. The parse error, if any, is reported by Run.
    int32_t SetParameters(std::string_view inParameters);
    ErrorList* GetError() const { return mError.get(); }
    Params* GetParams() const { return mParams; }
    std::unique_ptr<ErrorList> TakeError();
    // The owned block (null when it was borrowed); the operation keeps none.
    std::unique_ptr<Params> TakeParams();
    // The list an operation that handed its work on takes back.
    void SetError(std::unique_ptr<ErrorList> inError);

    enum class CanvasLine { Omit, Log };
    // Runs the operation on the canvas, in this order: with CanvasLine::Log the "Canvas" parameter
    // ("Width=%ld Height=%ld Depth=%ld Buffer=%ld"); the whole operation text as the list's context and
    // the parse error as its first error; nothing more when the list holds an error. Otherwise the result
    // rectangle becomes the destination rectangle of the parameters, the operation impersonates the
    // "user" of the parameters when one is given, and Do works; then the canvas timing record (when
    // given) learns the canvas's byte size and lends its ID to this operation's record. A ComError
    // becomes the list's second Windows code; any other exception "Unknown exception thrown".
    void Run(Bitmap& inCanvas, CanvasTimingLog* inCanvasLog, CanvasLine inCanvasLine);
    IntRect GetRect() const { return mRect; }

    const std::string& GetText() const { return mText; }

protected:
    // The work, on the canvas; failures go to the list. Answers what the subclass says it answers.
    virtual int32_t Do(Bitmap& inCanvas) = 0;

    OperationTimingLog& GetTimingLog() { return mTimingLog; }

    IntRect mRect;  // the result rectangle; Do may overwrite it

private:
    // Gives the operation its list (an empty one when none is given) and its label; swallows running out
    // of memory, which leaves the operation incomplete.
    void Start(const char* inName, std::unique_ptr<ErrorList> inError);
    void RunSteps(Bitmap& inCanvas, CanvasTimingLog* inCanvasLog, CanvasLine inCanvasLine);

    // Logs on as the user and impersonates: nothing when impersonation is refused for this operation or
    // the user is empty; "Impersonation is not currently enabled." while the setting EnableImpersonation
    // is 0; otherwise ReportImpersonationFailure when the logon fails.
    void Impersonate(const std::string& inUser, const std::string& inPassword, const std::string& inDomain);
    // Ends an impersonation begun by Impersonate: the result of reverting, or 0 when none was begun.
    int32_t RevertImpersonation();
    // The thread's last error as the list's Windows code, "Unable to impersonate user.", and who the
    // thread runs as instead; answers 0.
    int32_t ReportImpersonationFailure();

    std::unique_ptr<Params> mOwnedParams;
    Params* mParams = nullptr;  // mOwnedParams, or a borrowed block
    std::unique_ptr<ErrorList> mError;
    OperationTimingLog mTimingLog;
    Impersonation mImpersonation = Impersonation::Allowed;
    bool mImpersonating = false;
    Impersonator mImpersonator;
    std::string mText;
};
