// The token scanner's pieces that other parts of the interpreter reuse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/core/PSError.h"

class CPSStream;
class PSContext;

// The longest string literal or hexadecimal string the scanner reads: the longest string the language
// allows (documents split embedded fonts into strings of up to 65535 bytes): the context's scratch
// area (PSContext::kScratchSize), where names and comments are read too, is as large.
inline constexpr size_t kLongestString = 65535;

// The mark kind of an open procedure on the operand stack while the scanner builds it.
inline constexpr int32_t kProcedureMark = 3;

// The body of a string literal after its "(", up to the matching ")", into the buffer; ioLength is the
// capacity in and the length out. syntaxerror when the data ends or the buffer is full.
PSError scanStringLiteral(PSContext& inContext, CPSStream& ioStream, uint8_t* outBuffer, size_t& ioLength);
// A hexadecimal string after its "<", up to ">".
PSError scanHexString(CPSStream& ioStream, uint8_t* outBuffer, size_t& ioLength);
// An ASCII85 string after its "<~", up to "~>".
PSError scanAscii85String(PSContext& inContext, CPSStream& ioStream, uint8_t* outBuffer, size_t& ioLength);
