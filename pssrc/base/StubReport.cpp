#include "pssrc/base/StubReport.h"

#include <cstdarg>
#include <cstdio>

#include "pssrc/base/JobEnvironment.h"

void psMessagef(const char* inFormat, ...) {
    char theText[500];
    va_list theArgs;
    va_start(theArgs, inFormat);
    std::vsnprintf(theText, sizeof theText, inFormat, theArgs);
    va_end(theArgs);
    JobEnvironment::current().report(theText);
}

void reportStubbed(const char* inOperation, const char* inFile, int inLine) {
    psMessagef("STUBBED %s %s:%d\n", inOperation, inFile, inLine);
}
