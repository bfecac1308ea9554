// The font classes the factory (makeFont) builds, by font type.
#pragma once

#include "pssrc/core/PSObject.h"

class FontBase;
class PSContext;

// A FontType 1 font of the dictionary (its validity tells whether it can be drawn with).
FontBase* makeType1Font(PSContext& ioContext, const PSObject& inDict);
// A FontType 3 font of the dictionary.
FontBase* makeType3Font(PSContext& ioContext, const PSObject& inDict);
