// shfill (a shading dictionary) and the PDF sh (the name of one), painted through the current clip.
#pragma once

#include "pssrc/core/PSError.h"

class Interpreter;

// Sub-code 0 shfill, 1 sh.
PSError opShfill(Interpreter& ioInterp, int inSubCode);
