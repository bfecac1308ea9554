// Narrow text in a numbered code page turned into UTF-16 and back, through the C library's converters (iconv):
// Windows code pages by their number (1250 .. 1258, 874, 932, 936, 949, 950, the DOS pages), 65001
// UTF-8, 20127 ASCII, 28591 .. 28606 ISO 8859, 20866 KOI8-R, 21866 KOI8-U. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text read in the code page; a byte sequence the page does not define becomes U+FFFD. Nothing
// when the page is unknown.
std::optional<std::u16string> CodePageToUtf16(uint32_t inCodePage, std::string_view inText);
// The UTF-16 text in the code page; nothing when the page is unknown or lacks one of its characters.
std::optional<std::string> Utf16ToCodePage(uint32_t inCodePage, std::u16string_view inText);
