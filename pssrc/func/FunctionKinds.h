// The pieces the function dictionary kinds share: reading their entries, and the makers of the kinds
// that live in files of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "pssrc/func/PSFunction.h"

// The numbers of a dictionary's array entry: undefined when missing (and inRequired), typecheck for
// another type or a non-number element, rangecheck for more than inMax of them; empty when missing and
// optional.
PSError functionNumbers(PSContext& ioContext, const PSObject& inDict, const char* inKey, bool inRequired,
                        size_t inMax, std::vector<double>& outNumbers);

// FunctionType 0 and 4 of a dictionary whose data is its DataSource entry.
PSError makeSampledFunction(PSContext& ioContext, const PSObject& inDict, Ref<PSFunction>& outFunction);
PSError makeCalculatorFunction(PSContext& ioContext, const PSObject& inDict, Ref<PSFunction>& outFunction);
