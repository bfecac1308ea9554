/*
 * Messages go to a sink held per thread, so jobs on different threads do not mix their output; the
 * caller of setThreadMessageOutput can put back the previous one it gets.
 */
#include "pssrc/base/StubReport.h"

#include <cstdarg>
#include <cstdio>

namespace {

thread_local MessageOutput tOutput;

}  // namespace

MessageOutput setThreadMessageOutput(MessageOutput inOutput) {
    const MessageOutput thePrevious = tOutput;
    tOutput = inOutput;
    return thePrevious;
}

void psMessagef(const char* inFormat, ...) {
    if (!tOutput.mSink) return;
    char theText[500];
    va_list theArgs;
    va_start(theArgs, inFormat);
    // Longer text is cut to 499 characters and a zero.
    std::vsnprintf(theText, sizeof theText, inFormat, theArgs);
    va_end(theArgs);
    tOutput.mSink(tOutput.mUser, theText);
}

void reportStubbed(const char* inOperation, const char* inFile, int inLine) {
    psMessagef("STUBBED %s %s:%d\n", inOperation, inFile, inLine);
}
