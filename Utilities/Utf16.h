// Wide (UTF-16) texts and names into narrow (UTF-8) ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view inText);
