// The growable stack of objects behind the operand, execution, dictionary and graphics-state stacks.
#pragma once

#include <cstdint>

#include "pssrc/core/PSObject.h"
#include "pssrc/base/PSCEExport.h"

class MemoryAccount;

// Whether a stack may grow past its capacity.
enum class StackSize { Growable, Fixed };

// Starts in an inline block that its owner provides (and keeps alive as long as the stack) and moves
// to heap storage, charged to the context's MemoryAccount, when it must grow: to capacity + n + 100
// objects or half again its capacity, whichever is more, never beyond the hard limit given at init. The push operations report a full stack by
// returning false; the caller raises stackoverflow (or execstackoverflow) with its offending object.
class QPS_EXPORT ObjStack {
public:
    ObjStack() = default;
    ~ObjStack();
    ObjStack(const ObjStack&) = delete;
    ObjStack& operator=(const ObjStack&) = delete;

    void init(MemoryAccount& inAccount, const char* inName, PSObject* inInline, int32_t inCapacity,
              int32_t inHardLimit);

    const char* name() const { return mName; }
    int32_t depth() const { return static_cast<int32_t>(mTop - mBase); }
    int32_t capacity() const { return mCapacity; }
    // The most objects the stack can hold.
    int32_t limit() const { return mFixed ? mCapacity : mHardLimit; }
    // Sets that most: never below the depth or the starting capacity (the objects then held stay), and
    // false, the limit unchanged, beyond the hard limit given at init or on a fixed stack.
    bool setLimit(int32_t inLimit);
    bool isFixed() const { return mFixed; }
    // Object n from the top (0 = topmost); the caller makes sure of the depth.
    PSObject& top(int32_t inIndex = 0) { return mTop[-1 - inIndex]; }
    const PSObject& top(int32_t inIndex = 0) const { return mTop[-1 - inIndex]; }
    // Object n from the bottom.
    const PSObject& at(int32_t inIndex) const { return mBase[inIndex]; }
    // The raw bounds, for the execution loop: it keeps the top in a register while it runs a procedure
    // and writes it back (setTopPointer, between base and end) before anything else uses the stack.
    PSObject* basePointer() const { return mBase; }
    PSObject* topPointer() const { return mTop; }
    PSObject* endPointer() const { return mEnd; }
    void setTopPointer(PSObject* inTop) { mTop = inTop; }

    // Moves the objects into storage of inCapacity objects (kept when below the depth) and sets the
    // size mode; false when the stack is fixed already.
    bool resize(int32_t inCapacity, StackSize inMode);
    bool grow(int32_t inCount);
    // stackoverflow unless inCount more objects fit (growing when needed).
    PSError reserve(int32_t inCount);

    bool push(const PSObject& inObject) {
        if (mTop == mEnd) {
            const PSObject theCopy = inObject;  // it may live in this stack (dup pushes the top), which grow moves
            if (!grow(1)) return false;
            *mTop++ = theCopy;
            return true;
        }
        *mTop++ = inObject;
        return true;
    }
    // A push that never grows the stack (and so never charges memory); false when it is full.
    bool pushIfRoom(const PSObject& inObject) {
        if (mTop == mEnd) return false;
        *mTop++ = inObject;
        return true;
    }
    PSObject* pushSlot() { return (mTop == mEnd && !grow(1)) ? nullptr : mTop++; }
    bool advance(int32_t inCount);
    bool pushInt(int32_t inValue) { return push(PSObject::makeInt(inValue)); }
    bool pushReal(double inValue) { return push(PSObject::makeReal(inValue)); }
    bool pushBool(bool inValue) { return push(PSObject::makeBool(inValue)); }
    // A mark of the kind; kind 1 (the stop mark) is executable.
    bool pushMark(int32_t inKind);
    bool pushExecutable(const PSObject& inObject);
    void pop(int32_t inCount = 1) { mTop -= inCount; }
    void pop2(PSObject& outTop, PSObject& outNext);
    void clear() { mTop = mBase; }

    // Pops inCount numbers into doubles, the topmost into outValues[inCount - 1]; stackunderflow or
    // typecheck with the stack left as it was.
    PSError popReals(double* outValues, int32_t inCount);
    PSError exch();
    PSError copyTop(int32_t inCount);
    PSError index(int32_t inIndex);
    // Rotates the inCount topmost objects by inShift places upward.
    PSError roll(int32_t inCount, int32_t inShift);
    // The objects above the topmost mark of the kind; unmatchedmark without one.
    PSError countToMark(int32_t& outCount, int32_t inKind) const;
    PSError clearToMark(int32_t inKind);
    // invalidrestore when an object's VM storage was created above the level, a stream it refers to
    // belongs to a level above it, or it is the save object of a newer save.
    PSError checkRestore(int inLevel) const;
    // Marks every object for VM reclaim.
    void markAll(PSContext& inContext) const;
    // Prints every object, topmost first, each followed by a line feed.
    void printAll(CPSStream& inStream, int inMode) const;

private:
    MemoryAccount* mAccount = nullptr;
    const char* mName = "";
    PSObject* mInline = nullptr;
    PSObject* mBase = nullptr;
    PSObject* mTop = nullptr;
    PSObject* mEnd = nullptr;
    int32_t mCapacity = 0;
    int32_t mInlineCapacity = 0;
    int32_t mHardLimit = 0;
    int32_t mCeiling = 0;  // the hard limit given at init
    bool mFixed = false;
};
