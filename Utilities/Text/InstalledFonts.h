// Choosing an installed font family from a list of names, through the system's font configuration.
// Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends to ioList the installed font families that serve the Windows character set inCharset (1, the
// default set, and 255, OEM, take every family; 2, symbol, the families without Latin letters; an
// unknown set none), each family name once, in alphabetical order. A non-empty inFaceName limits the
// list to that family. inPitchAndFamily is accepted for the caller's sake and has no effect.
void EnumFontFamiliesForCharset(int32_t inCharset, const char* inFaceName, int32_t inPitchAndFamily,
                                std::vector<std::string>& ioList);

// The first name of inNames (split at ',', leading blanks skipped, at most 255 characters each, empty
// names ignored) that names an installed family of inCharset, written with the family's own spelling.
// False, with outName left as it was, when none does.
bool ChooseInstalledFont(int32_t inCharset, const char* inNames, std::string& outName);

// A family equal to inName without regard to case, else the first whose beginning is; false when none.
bool FindNameInList(const std::vector<std::string>& inList, const std::string& inName, std::string& outFamily);

// Copies a font name of at most 255 characters; false (out unchanged) for a longer one.
bool CopyFontName(const char* inText, std::string& outName);
