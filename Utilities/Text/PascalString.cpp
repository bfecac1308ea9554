/*
 * Turns a counted text into a C string: the bytes 3, 'a', 'b', 'c' become "abc"; null arguments
 * are reported and nothing is written.
 */
#include "Utilities/Text/PascalString.h"

#include "Utilities/Errors/Assertions.h"

#include <cstring>

void PascalToCString(char* outText, const uint8_t* inPascal) {
    if (!outText || !inPascal) {
        ReportAssertion(__FILE_NAME__, __LINE__, "outCstr && inPstr");
        return;
    }
    std::memmove(outText, inPascal + 1, inPascal[0]);
    outText[inPascal[0]] = '\0';
}
