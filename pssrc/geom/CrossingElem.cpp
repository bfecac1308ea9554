/*
 * Appends zeroed crossings unsorted, so parameter order rests on call order.
 */
#include "pssrc/geom/CrossingElem.h"

CrossingElem* CrossingElem::appendNew(ElemList& ioList) {
    CrossingElem* theElem = new CrossingElem;
    ioList.append(theElem);
    return theElem;
}
