// The reference count of a plain COM object made with new: the object starts with one reference (its
// creator's), AddRef and Release are safe on any thread, and the last Release deletes it. Derived
// (which implements QueryInterface and its interfaces' methods) keeps its destructor private and
// befriends RefCounted, so nothing but the last Release ends it.
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>

namespace platform::com {

template <class Derived, class... Interfaces>
class RefCounted : public Interfaces... {
public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        const ULONG theRefs = --mRefs;
        if (theRefs == 0) delete static_cast<Derived*>(this);
        return theRefs;
    }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    std::atomic<ULONG> mRefs{1};
};

}  // namespace platform::com
