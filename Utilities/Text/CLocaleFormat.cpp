/*
 * Formats numbers with the thread's locale switched to "C" for the call, so a host that uses a
 * decimal comma still gets "0.5".
 */
#include "Utilities/Text/CLocaleFormat.h"

#include <cstdio>
#include <locale.h>

int FormatCLocale(char* outText, size_t inCapacity, const char* inFormat, va_list inArguments) {
    static const locale_t sCLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t thePrevious = sCLocale ? uselocale(sCLocale) : nullptr;
    int theLength = vsnprintf(outText, inCapacity, inFormat, inArguments);
    // uselocale answered the locale in force before, so the host's thread gets its own back.
    if (thePrevious) uselocale(thePrevious);
    return theLength;
}

std::string FormatCLocaleText(const char* inFormat, ...) {
    char theText[128];
    va_list theArguments;
    va_start(theArguments, inFormat);
    FormatCLocale(theText, sizeof theText, inFormat, theArguments);
    va_end(theArguments);
    return theText;
}
