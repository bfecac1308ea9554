// One intrusive count for the objects that graphics states, devices and caches share (paths, clips,
// compiled polygons, devices). A holder keeps an object when it takes it and drops it when it lets
// go; the last drop deletes it (through the class's own operator delete). A new object has no holder
// yet: its creator's first keep is the first (Ref does both). Holders of one object are on one
// thread at a time, as everything of one interpreter context is.
#pragma once

#include <cassert>
#include <utility>

class RefCounted {
public:
    void keep() const { ++mHolders; }
    // Deletes the object when this was its last holder.
    void drop() const {
        assert(mHolders > 0);
        if (--mHolders == 0) delete this;
    }
    // More than one holder: copy before changing it.
    bool isShared() const { return mHolders > 1; }
    int holders() const { return mHolders; }

protected:
    RefCounted() = default;
    // A copy is a new object, without holders.
    RefCounted(const RefCounted&) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() = default;

private:
    mutable int mHolders = 0;
};

// A holder: keeps the object it is given or copied from, drops it when reset, reassigned or destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* inObject) : mObject(inObject) {
        if (mObject) mObject->keep();
    }
    Ref(const Ref& inOther) : Ref(inOther.mObject) {}
    Ref(Ref&& inOther) noexcept : mObject(std::exchange(inOther.mObject, nullptr)) {}
    Ref& operator=(Ref inOther) noexcept {
        std::swap(mObject, inOther.mObject);
        return *this;
    }
    ~Ref() {
        if (mObject) mObject->drop();
    }

    void reset() { *this = Ref(); }
    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    T* mObject = nullptr;
};

// A new object, held: makeRef<T>(args) makes a T from the arguments; makeRef<T, Made>(args) makes a
// Made (a class derived from T) and holds it as a T.
template <class T, class Made = T, class... Args>
Ref<T> makeRef(Args&&... inArgs) {
    return Ref<T>(new Made(std::forward<Args>(inArgs)...));
}
