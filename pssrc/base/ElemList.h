// The interpreter's owning singly linked list of polymorphic elements: path segments, crossing
// records and other sequences. Elements come from the MemoryPool, are owned by the list they sit in
// and are deleted through their virtual destructor. A list belongs to one thread at a time.
#pragma once

#include "pssrc/base/MemoryPool.h"

class ListElem : public PoolObject {
public:
    ListElem* next = nullptr;  // the following element, null at the tail

    ListElem() = default;
    ListElem(const ListElem&) : next(nullptr) {}
    // Copies nothing: an element keeps its own place in its list.
    ListElem& operator=(const ListElem&) { return *this; }
    virtual ~ListElem() = default;
    // A new element equal to this one; the base writes "ListElem::dup()\n" to standard output and
    // returns a bare element.
    virtual ListElem* dup();
    // A small integer that derived elements define; 0 in the base.
    virtual int query() { return 0; }
    // Reverses the element in place (a segment's direction); nothing in the base.
    virtual void reverse() {}
};

class ElemList {
public:
    ListElem* head = nullptr;
    ListElem* tail = nullptr;
    int count = 0;

    ElemList() = default;
    ElemList(const ElemList&) = delete;
    ElemList& operator=(const ElemList&) = delete;
    ~ElemList() { clear(); }

    // Deletes every element and empties the list.
    void clear();
    // Replaces this list's elements by the dup of each of inOther's, in order.
    void copy(const ElemList& inOther);
    // Links inElem at the tail (its next becomes null).
    void append(ListElem* inElem);
    // Moves every element of inOther to the tail; inOther ends empty.
    void concat(ElemList& inOther);
    // Removes inElem without deleting it and answers it; an element not in the list changes nothing.
    ListElem* unlink(ListElem* inElem);
    // unlink, then delete.
    void remove(ListElem* inElem);
    // The element before inElem; for the head, the tail (the list seen as a ring).
    ListElem* findPrev(const ListElem* inElem) const;
    // Reverses the order and every element.
    void reverse();
};
