// UTF-8 <-> UTF-16 for the automation texts. Malformed input never fails: an invalid byte sequence or a
// lone surrogate becomes U+FFFD, so a text always converts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::com {

std::u16string Utf8ToUtf16(std::string_view inText);
std::string Utf16ToUtf8(std::u16string_view inText);
// Nothing when the text holds an unpaired surrogate: for names, where a replaced unit would name
// another file.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view inText);
// Whether the bytes are well-formed UTF-8 (no overlong form, surrogate or value beyond U+10FFFF).
bool IsValidUtf8(std::string_view inText);

}  // namespace platform::com
