// printf-style formatting in the C locale, whatever locale the host process has chosen.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// vsnprintf into inCapacity bytes with the calling thread switched to the C locale for the call; answers
// what vsnprintf answers. Pass texts from outside as arguments, never as the format.
int FormatCLocale(char* outText, size_t inCapacity, const char* inFormat, va_list inArguments)
    __attribute__((format(printf, 3, 0)));

// The same into a new text of at most 127 characters (numbers for command lines and PostScript).
std::string FormatCLocaleText(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));
