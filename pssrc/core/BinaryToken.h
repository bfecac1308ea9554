// The binary encoding of the language: single binary tokens (token bytes 132 to 149) and binary object
// sequences (128 to 131) as the scanner reads them, and binary object sequences as printobject,
// writeobject and the binary error report write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/core/PSObject.h"

class CPSStream;

// Reads the binary token that inByte (128-159) starts from the stream into outObject; outExecute says
// whether it is executable as a token (an executable system name). A real that is infinite or not a
// number is undefinedresult; any other failure (data ending early, an unsupported token byte, a
// malformed sequence) is syntaxerror, which the scanner reports as undefined.
PSError readBinaryToken(PSContext& ioContext, CPSStream& ioStream, int inByte, PSObject& outObject, bool& outExecute);

// Decodes a string holding one homogeneous number array token (149: the header, then its count of
// numbers) into numbers: typecheck when the first byte is not 149 or the representation holds no
// numbers, rangecheck when the string is shorter than the count says, undefinedresult for a real that is
// infinite or not a number. Bytes after the last number are
// not read; outUsed (when given) receives the token's length.
PSError decodeNumberString(const uint8_t* inBytes, size_t inSize, std::vector<double>& outNumbers,
                           size_t* outUsed = nullptr);

// The object formats of setobjectformat: None makes printobject and writeobject undefined; the others
// write binary object sequences high- or low-order first, with IEEE or native reals (native reals are
// IEEE here, so the two differ only in the token byte).
enum class ObjectFormat : int16_t { None = 0, HighIEEE = 1, LowIEEE = 2, HighNative = 3, LowNative = 4 };

// Writes a binary object sequence whose top-level objects are the inCount objects, with inTag in byte
// 1 of the first record, to the stream in one write. The records of nested arrays follow the top level
// in the order the arrays are met, level by level; the text of strings and names follows the records.
// Allowed objects: null, numbers, booleans, strings, names, marks, arrays and packed arrays; any other
// type (nested ones too) is typecheck, an unreadable string or array invalidaccess, arrays nested
// deeper than 20 levels (an array that contains itself) or a sequence over 16 MiB limitcheck; nothing
// is written then. inFormat is not None.
PSError writeBinaryObjectSequence(PSContext& ioContext, CPSStream& ioStream, const PSObject* inObjects, int32_t inCount,
                                  uint8_t inTag, ObjectFormat inFormat);
