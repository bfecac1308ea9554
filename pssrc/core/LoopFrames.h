// Building the loop frames that the execution loop runs (see LoopFrames.cpp for their layout).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/PSObject.h"

class Interpreter;

// loop, repeat (inCount repetitions) and forall (inContainer, position 0): mark, [container,]
// procedure, control. execstackoverflow when the stack cannot take them.
PSError pushLoopFrame(Interpreter& ioInterp, const PSObject& inProcedure, ObjType inControl, int64_t inCount,
                      const PSObject* inContainer);
// for: inCount iterations from inInitial by inIncrement (both integers, or both reals when inReal).
PSError pushForFrame(Interpreter& ioInterp, const PSObject& inInitial, const PSObject& inIncrement,
                     const PSObject& inLimit, const PSObject& inProcedure, bool inReal, int64_t inCount);

// What an enumeration loop (filenameforall and its kin) walks: each round asks for the next item.
class Enumerator : public ExtObject {
public:
    using ExtObject::ExtObject;
    // The next item, or false at the end.
    virtual bool next(PSObject& outItem) = 0;
};

// An enumeration loop: mark, the enumerator (an extended object), procedure, control; each round pushes
// the next item and runs the procedure. execstackoverflow when the stack cannot take them.
PSError pushEnumFrame(Interpreter& ioInterp, const PSObject& inProcedure, Enumerator& inEnumerator);

// An enumeration loop over names found beforehand (filenameforall, resourceforall): each round copies
// the next name into inScratch, cut to the string's length, and pushes that part of it; inOperator
// names the loop's enumerator. execstackoverflow when the stack cannot take the frame.
PSError pushNameEnumFrame(Interpreter& ioInterp, const PSObject& inProcedure, const PSObject& inScratch,
                          std::vector<std::string> inNames, const char* inOperator);
