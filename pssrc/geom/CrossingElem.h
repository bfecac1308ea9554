// One place where a curve or segment crosses a coordinate line: the curve parameter and the point.
// Lists of crossings are kept in order of the parameter.
#pragma once

#include "pssrc/base/ElemList.h"

class CrossingElem : public ListElem {
public:
    double t = 0;
    double x = 0;
    double y = 0;

    // A new record (zeroed) appended at the tail of ioList.
    static CrossingElem* appendNew(ElemList& ioList);
    CrossingElem* dup() override { return new CrossingElem(*this); }
    // −1, 0 or 1 as t is below, equal to or above the other's.
    int compare(const CrossingElem& inOther) const { return t < inOther.t ? -1 : t > inOther.t ? 1 : 0; }
};
