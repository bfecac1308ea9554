// Texts between duktape and the automation types. Duktape keeps a string as CESU-8 bytes (a UTF-16
// surrogate is three bytes of its own), so a JS string's length counts UTF-16 units as JScript does;
// a 4-byte UTF-8 sequence written straight into a script's source is accepted as well.
#pragma once

#include <duktape.h>

#include <string>
#include <string_view>

namespace mvscript {

std::u16string DukToUtf16(std::string_view inBytes);
// The string at inIndex (which must be a string), as UTF-16 and as UTF-8 for printing.
std::u16string DukStringToUtf16(duk_context* inContext, duk_idx_t inIndex);
std::string DukStringToUtf8(duk_context* inContext, duk_idx_t inIndex);
// Pushes a UTF-16 text as a JS string (only an allocation failure can throw).
void PushUtf16(duk_context* inContext, std::u16string_view inText);

}  // namespace mvscript
