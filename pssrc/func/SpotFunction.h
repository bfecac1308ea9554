// The built-in spot functions of halftone screens: a name from SimpleDot to Diamond chooses one of 21
// routines of (x, y) in [-1, 1] that give the dot's shape; screens evaluate them through the same
// eval as procedures. The double dots answer to DoubeDot and InvertedDoubeDot, and to the common
// spellings DoubleDot and InvertedDoubleDot. A name outside the set gives SimpleDot.
#pragma once

#include "pssrc/func/PSFunction.h"

class SpotFunction : public PSFunction {
public:
    using Routine = double (*)(double inX, double inY);

    // The routine of the name; inName need not be a name.
    explicit SpotFunction(const PSObject& inName);
    // The routine of a system name index (SimpleDot outside the set).
    static Routine routineOf(int inNameIndex);

    // Inputs are not clamped; always succeeds.
    bool eval(const double* inValues, double* outValues) override;

private:
    Routine mRoutine;
};
