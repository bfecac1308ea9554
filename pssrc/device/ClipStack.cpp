/*
 * Bounded push and pop: push shares the current clip node, pop releases its reference.
 */
#include "pssrc/device/ClipStack.h"

bool ClipStack::push() {
    if (mCount >= kPushLimit) return false;
    mEntries[mCount] = mEntries[mCount - 1];
    ++mCount;
    return true;
}

bool ClipStack::pop() {
    if (mCount < 2) return false;
    mEntries[--mCount].reset();
    return true;
}
