// The errors of one call: context strings and error messages, and the QuickTime, Windows and OpenGL
// codes that the call met, composed into the text the automation layer reports; or the failed status
// that ended the call.
//
// Owned by value by the operation or object whose call it collects; used by one thread at a time, no
// lock. Nothing here throws: when a text cannot grow, the list keeps what it had.
#pragma once

#include "platform/com/HResult.h"

#include <cstdint>
#include <string>

class ErrorList {
public:
    ErrorList() = default;
    virtual ~ErrorList() = default;

    // Appends a context string (which does not count as an error). From the 21st on, each is followed by
    // "Too many strings.".
    void AddString(const char* inText);
    // Appends an error message, with a "." behind it unless it is empty or already ends in punctuation or
    // white space. From the 21st on, each is followed by "Too many errors.".
    void AddError(const char* inText);
    // Appends the other list's error messages (as one) and takes its non-zero codes and its status; its
    // context strings stay behind.
    void AddErrorsOf(const ErrorList& inOther);
    // Records the failed status that ended the call (a result BSTR or SAFEARRAY that could not be
    // allocated): the list's text is then the status's sentence alone (StatusSentence), as an automation
    // error carrying the status reads.
    void SetStatus(HRESULT inStatus);

    // Record a failed property set, property get or operation: the context strings ("Set", name, " = ",
    // value / "Get", name / "Do", operation, detail), the non-zero codes, and, when both codes are 0, the
    // error "Unable to set property" / "Unable to get property" / "Unable to complete the operation".
    void LogSet(const char* inName, const char* inValue, int32_t inQTError, int32_t inWinError);
    void LogGet(const char* inName, int32_t inQTError, int32_t inWinError);
    void LogDo(const char* inOperation, const char* inDetail, int32_t inQTError, int32_t inWinError);

    enum class KeepStrings { No, Yes };
    // Clears the errors, the four codes, the status and the composed text, and the context strings unless
    // kept.
    void Reset(KeepStrings inKeepStrings);

    // True when an error message was added, any of the four codes is set or a status was recorded.
    bool HasErrors() const;

    // The composed text ("No errors occurred" when the list holds no errors, the status's sentence when it
    // holds a status). Owned by the list and valid until the list next changes.
    const char* GetText();

    // Codes that callers store directly when a call into QuickTime, Windows or OpenGL fails; 0 when none.
    int32_t mQTError = 0;
    int32_t mWinError = 0;
    int32_t mWinError2 = 0;
    uint32_t mGLError = 0;

private:
    void AppendQTError(int32_t inCode);
    void AppendWinError(int32_t inCode);
    void AppendGLError(uint32_t inCode);
    void LogCodes(int32_t inQTError, int32_t inWinError, const char* inError);

    HRESULT mStatus = S_OK;
    int32_t mStringCount = 0;
    std::string mStrings;
    int32_t mErrorCount = 0;
    std::string mErrors;
    std::string mText;
};

// The message the automation methods are about to report, passed through unchanged.
const char* GetLastErrorText(const char* inMessage);

// GLU's error-string function, once OpenGL has been loaded; null (the default) while it is not, when the
// OpenGL sentence carries no text from GLU. Safe on any thread.
using GLUErrorStringProc = const char* (*)(uint32_t inCode);
void SetGLUErrorString(GLUErrorStringProc inProc);
