// PDF inline images: BI opens the key-value pairs with a mark, ID reads the image whose samples follow
// it in the content stream and paints it, EI (met after the data) does nothing.
#pragma once

#include "pssrc/core/PSError.h"

class Interpreter;

// BI (0), ID (1), EI (2). ID answers limitcheck whenever the image cannot be drawn, after taking its
// data out of the content stream.
PSError opInlineImage(Interpreter& ioInterp, int inSubCode);
