// Which picture format a type text or a file name names: each matcher takes the type (the "type"
// parameter), the type's extension (the text after its last ".", or the whole type when it has none)
// and the path's extension, and compares them without regard to case. A null text never matches.
#pragma once

#include <string>
#include <string_view>

// The text after the last "." of inText, or the whole text when it has none.
std::string_view TypeExtension(std::string_view inType);
// The extension of the path's last component ("" when it has none).
std::string_view PathExtension(std::string_view inPath);

bool IsFlashPixName(const char* inType, const char* inTypeExt, const char* inPathExt);
bool IsFlashName(const char* inType, const char* inTypeExt, const char* inPathExt);
bool IsGIFName(const char* inType, const char* inTypeExt, const char* inPathExt);
bool IsTIFFName(const char* inType, const char* inTypeExt, const char* inPathExt);
bool IsJPEGName(const char* inType, const char* inTypeExt, const char* inPathExt);
bool IsPNGName(const char* inType, const char* inTypeExt, const char* inPathExt);
bool IsEPSName(const char* inType, const char* inTypeExt, const char* inPathExt);
bool IsDNGName(const char* inType, const char* inTypeExt, const char* inPathExt);
