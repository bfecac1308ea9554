/*
 * Keeps a singly linked chain with a pointer to its last element, so append and concat need no
 * walk, while unlink, remove and findPrev search from the start. Each change keeps mFirst, mLast
 * and mCount in step.
 */
#include "pssrc/Interp/ElemList.h"

void ElemList::clear() {
    for (ListElem* theElement = mFirst; theElement;) {
        ListElem* theNext = theElement->mNext;
        delete theElement;
        theElement = theNext;
    }
    mFirst = mLast = nullptr;
    mCount = 0;
}

// Clears first, so the source has to be a different list.
void ElemList::copy(const ElemList& inOther) {
    clear();
    for (const ListElem* theElement = inOther.mFirst; theElement; theElement = theElement->mNext) append(theElement->dup());
}

void ElemList::append(ListElem* inElement) {
    inElement->mNext = nullptr;
    if (mLast) mLast->mNext = inElement;
    else mFirst = inElement;
    mLast = inElement;
    ++mCount;
}

void ElemList::concat(ElemList& ioOther) {
    // Without this return an empty source would set mLast to null while elements remain.
    if (!ioOther.mFirst) return;
    if (mLast) mLast->mNext = ioOther.mFirst;
    else mFirst = ioOther.mFirst;
    mLast = ioOther.mLast;
    mCount += ioOther.mCount;
    ioOther.mFirst = ioOther.mLast = nullptr;
    ioOther.mCount = 0;
}

ListElem* ElemList::unlink(ListElem* inElement) {
    ListElem* thePrev = nullptr;
    for (ListElem* theElement = mFirst; theElement; thePrev = theElement, theElement = theElement->mNext) {
        if (theElement != inElement) continue;
        if (thePrev) thePrev->mNext = theElement->mNext;
        else mFirst = theElement->mNext;
        // Taking out the last element moves mLast back, to null if it was the only one.
        if (mLast == theElement) mLast = thePrev;
        theElement->mNext = nullptr;
        --mCount;
        break;
    }
    return inElement;
}

// Searches first, because unlink also returns an element that is not in this list, and that one
// must not be deleted.
void ElemList::remove(ListElem* inElement) {
    for (ListElem* theElement = mFirst; theElement; theElement = theElement->mNext) {
        if (theElement == inElement) {
            delete unlink(inElement);
            return;
        }
    }
}

ListElem* ElemList::findPrev(const ListElem* inElement) const {
    if (inElement == mFirst) return mLast;
    for (ListElem* theElement = mFirst; theElement; theElement = theElement->mNext) {
        if (theElement->mNext == inElement) return theElement;
    }
    return nullptr;
}

void ElemList::reverse() {
    ListElem* thePrev = nullptr;
    // The old first element ends up last: A B C becomes C B A.
    mLast = mFirst;
    for (ListElem* theElement = mFirst; theElement;) {
        ListElem* theNext = theElement->mNext;
        theElement->mNext = thePrev;
        theElement->reverse();
        thePrev = theElement;
        theElement = theNext;
    }
    mFirst = thePrev;
}
