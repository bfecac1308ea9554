// The interpreter's owning singly linked list of polymorphic elements (path segments and the like).
#pragma once

#include <cstdint>

#include "pssrc/MemoryPool.h"
#include "pssrc/PSCEExport.h"

// An element of an ElemList: derived classes add their data and may override dup and reverse.
class QPS_EXPORT ListElem : public PoolObject {
public:
    ListElem() = default;
    virtual ~ListElem() = default;
    // A new element equal to this one (derived elements copy themselves).
    virtual ListElem* dup() const = 0;
    // Reverses the element in place (a segment's direction); nothing by default.
    virtual void reverse() {}

    ListElem* next() const { return mNext; }

protected:
    ListElem(const ListElem&) : mNext(nullptr) {}
    ListElem& operator=(const ListElem&) = delete;

private:
    friend class ElemList;
    ListElem* mNext = nullptr;
};

// Owns its elements and deletes them through their virtual destructor. Not thread-safe.
class QPS_EXPORT ElemList {
public:
    ElemList() = default;
    ~ElemList() { clear(); }
    ElemList(const ElemList&) = delete;
    ElemList& operator=(const ElemList&) = delete;

    ListElem* first() const { return mFirst; }
    ListElem* last() const { return mLast; }
    int32_t count() const { return mCount; }

    void clear();
    // This list becomes a chain of copies (dup) of the other list's elements, in order.
    void copy(const ElemList& inOther);
    // Links the element at the end; the list owns it from now on.
    void append(ListElem* inElement);
    // Moves every element of the other list to this list's end; the other list ends empty.
    void concat(ElemList& ioOther);
    // Takes the element out of the chain without deleting it (the caller owns it again); an element not
    // in the list leaves the list unchanged. Returns the element.
    ListElem* unlink(ListElem* inElement);
    void remove(ListElem* inElement);
    // The element before the given one; for the first element, the last (the list seen as a ring).
    ListElem* findPrev(const ListElem* inElement) const;
    // Reverses the chain and every element.
    void reverse();

private:
    ListElem* mFirst = nullptr;
    ListElem* mLast = nullptr;
    int32_t mCount = 0;
};
