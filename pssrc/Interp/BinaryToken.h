// The binary encoding of the language as the scanner reads it: single binary tokens (token bytes 132
// to 149) and binary object sequences (128 to 131).
#pragma once

#include "pssrc/Interp/PSObject.h"

class CPSStream;

// Reads the binary token that inByte (128-159) starts from the stream into outObject; outExecute says
// whether it is executable as a token (an executable system name). Any failure (data ending early, an
// unsupported token byte, a malformed sequence) is syntaxerror; the scanner reports it as undefined.
PSError readBinaryToken(PSContext& ioContext, CPSStream& ioStream, int inByte, PSObject& outObject, bool& outExecute);
