/*
 * Keeps head, tail and count in step while elements are linked, moved, copied and deleted.
 * Appending and joining work through tail without a walk, whereas finding a predecessor starts at
 * head, because elements link forward only. Copying and searching call pollJobStep, which may
 * throw when the job must end.
 */
#include "pssrc/base/ElemList.h"

#include <cstdio>

#include "pssrc/base/JobEnvironment.h"

ListElem* ListElem::dup() {
    std::fputs("ListElem::dup()\n", stdout);
    return new ListElem(*this);
}

void ElemList::clear() {
    for (ListElem* theElem = head; theElem;) {
        ListElem* theNext = theElem->next;
        delete theElem;
        theElem = theNext;
    }
    head = tail = nullptr;
    count = 0;
}

void ElemList::copy(const ElemList& inOther) {
    clear();
    for (ListElem* theElem = inOther.head; theElem; theElem = theElem->next) {
        // Polling before the dup means a throw here leaks nothing: the elements copied so far are
        // already linked and owned.
        pollJobStep();
        append(theElem->dup());
    }
}

void ElemList::append(ListElem* inElem) {
    inElem->next = nullptr;
    if (tail) {
        tail->next = inElem;
    } else {
        head = inElem;
    }
    tail = inElem;
    ++count;
}

void ElemList::concat(ElemList& inOther) {
    if (!inOther.head) return;
    if (tail) {
        tail->next = inOther.head;
    } else {
        head = inOther.head;
    }
    tail = inOther.tail;
    count += inOther.count;
    inOther.head = inOther.tail = nullptr;
    inOther.count = 0;
}

ListElem* ElemList::unlink(ListElem* inElem) {
    ListElem* thePrev = nullptr;
    for (ListElem* theElem = head; theElem; thePrev = theElem, theElem = theElem->next) {
        if (theElem != inElem) {
            // No link has changed yet, so a throw leaves the list whole.
            pollJobStep();  // a long walk to the element (the tail of a long path) is polled
            continue;
        }
        (thePrev ? thePrev->next : head) = theElem->next;
        // Removing the last element makes its predecessor the tail, or null if it was the only
        // one.
        if (tail == theElem) tail = thePrev;
        theElem->next = nullptr;
        --count;
        break;
    }
    return inElem;
}

void ElemList::remove(ListElem* inElem) { delete unlink(inElem); }

ListElem* ElemList::findPrev(const ListElem* inElem) const {
    if (inElem == head) return tail;
    for (ListElem* theElem = head; theElem; theElem = theElem->next) {
        pollJobStep();
        if (theElem->next == inElem) return theElem;
    }
    return nullptr;
}

void ElemList::reverse() {
    ListElem* thePrev = nullptr;
    // The old head ends up last, so it is recorded before the loop turns the links round.
    tail = head;
    for (ListElem* theElem = head; theElem;) {
        ListElem* theNext = theElem->next;
        theElem->next = thePrev;
        theElem->reverse();
        thePrev = theElem;
        theElem = theNext;
    }
    head = thePrev;
}
