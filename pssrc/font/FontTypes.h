// The font classes the factory (makeFont) builds, by font type. Each factory's font is linked into the
// current save level and owned by the caller until the caller lets it go to that level (release).
#pragma once

#include <memory>

#include "pssrc/core/PSObject.h"

class FontBase;
class PSContext;

// A FontType 1 font of the dictionary (its validity tells whether it can be drawn with).
std::unique_ptr<FontBase> makeType1Font(PSContext& ioContext, const PSObject& inDict);
// A FontType 3 font of the dictionary.
std::unique_ptr<FontBase> makeType3Font(PSContext& ioContext, const PSObject& inDict);
