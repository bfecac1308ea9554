// Array and packed-array objects.
#include <algorithm>
#include <cstring>

#include "pssrc/core/ObjStack.h"
#include "pssrc/core/PSContext.h"

namespace {

constexpr const char* kArrayTag = "CPSarray";
// Nesting levels 0 to 8 are compared; anything deeper counts as unequal. This also ends the
// recursion for an array that contains itself.
constexpr int kMaxStructuralDepth = 9;

// The length field holds at most 65535 elements; a longer array is refused rather than cut short.
PSError checkCount(PSContext& inContext, int32_t inCount) {
    // The two limits give different errors: a negative count or one above kMaxArrayElements is a
    // rangecheck with a message, while a count that passes here but exceeds kMaxArrayLength is a
    // limitcheck.
    if (inCount < 0 || inCount > kMaxArrayElements) {
        inContext.message("ARRAY: to many elements: %d\n", inCount);
        return PSError::rangecheck;
    }
    return inCount > kMaxArrayLength ? PSError::limitcheck : PSError::noerror;
}

// An element as an integer, truncated as cvi does; the element itself stays as it is.
PSError elementInt(const PSObject& inElement, int32_t& outValue) {
    if (!inElement.isNumber()) return PSError::typecheck;
    PSObject theCopy = inElement;
    MV_TRY(theCopy.toInteger());
    outValue = theCopy.mValue.i;
    return PSError::noerror;
}

bool structurallyEqual(const PSObject& inA, const PSObject& inB, int inDepth) {
    if (inDepth >= kMaxStructuralDepth || !inA.checkAccess(Access::ReadOnly)) return false;
    if (!inA.mValue.elems && !inB.mValue.elems) return true;
    // This comes before the loop because the loop runs to the length of inA and would otherwise
    // read past a shorter inB.
    if (inA.mLen != inB.mLen) return false;
    for (int32_t i = 0; i < inA.mLen; ++i) {
        const PSObject& theA = inA.mValue.elems[i];
        const PSObject& theB = inB.mValue.elems[i];
        if (theA.type() != theB.type()) return false;
        // Only OT_ARRAY elements are followed here, one level deeper; every other type is left to
        // equals.
        if (theA.type() == OT_ARRAY ? !structurallyEqual(theA, theB, inDepth + 1) : !theA.equals(theB)) return false;
    }
    return true;
}

// Stores what fits from inIndex on; rangecheck unless the values fill the array to its end exactly.
template <typename Value, typename Make>
PSError setNumbers(PSObject& ioArray, const Value* inValues, int32_t inCount, int32_t inIndex, Make inMake) {
    if (!ioArray.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    // With 6 elements and index 2 the room is 4: four values succeed, three are stored but give
    // rangecheck, and of five the first four are stored before rangecheck. An error therefore does
    // not mean that the array is unchanged.
    const int32_t theRoom = std::max(0, ioArray.mLen - inIndex);
    const int32_t theStored = std::min(inCount, theRoom);
    for (int32_t i = 0; i < theStored; ++i) ioArray.mValue.elems[inIndex + i] = inMake(inValues[i]);
    return inCount != theRoom ? PSError::rangecheck : PSError::noerror;
}

}  // namespace

PSError PSObject::newArray(PSContext& inContext, int32_t inCount, PSObject& outArray) {
    MV_TRY(checkCount(inContext, inCount));
    outArray = makeOfType(OT_ARRAY);
    // An empty array gets no storage, so code that reads elements must go by the length first.
    if (inCount == 0) return PSError::noerror;
    outArray.mValue.bytes = inContext.currentVM().alloc(sizeof(PSObject) * static_cast<size_t>(inCount), SaveTracking::Yes,
                                                        kArrayTag);
    outArray.mLen = static_cast<uint16_t>(inCount);
    if (inContext.globalAllocation()) outArray.mFlags |= kObjGlobal;
    return PSError::noerror;
}

PSError PSObject::newArrayFrom(PSContext& inContext, const PSObject* inObjects, int32_t inCount, PSObject& outArray) {
    // The contents are checked against the VM the new array will live in before anything is
    // allocated, so a refused store costs no memory.
    MV_TRY(checkStores(inContext.globalAllocation(), inObjects, inCount));
    const PSError theError = newArray(inContext, inCount, outArray);
    if (theError == PSError::noerror && inCount > 0)
        std::memcpy(static_cast<void*>(outArray.mValue.elems), inObjects, sizeof(PSObject) * static_cast<size_t>(inCount));
    return theError;
}

PSError PSObject::copyArray(PSContext& inContext, PSObject& outTarget) const {
    // The copy is made in the VM current now, which need not be the one that holds this array.
    // Only the element objects are copied, so nested arrays stay shared between both.
    return newArrayFrom(inContext, mValue.elems, mLen, outTarget);
}

PSError PSObject::resizeArray(PSContext& inContext, int32_t inCount) {
    MV_TRY(checkCount(inContext, inCount));
    // Unlike a copy, the new storage comes from the VM this array already belongs to. Other
    // objects that refer to the old elements keep them and do not see the new ones.
    VMemory& theVM = inContext.vmOf(*this);
    auto* theElems = reinterpret_cast<PSObject*>(theVM.alloc(sizeof(PSObject) * static_cast<size_t>(inCount), SaveTracking::Yes, kArrayTag));
    const int32_t theKept = std::min<int32_t>(mLen, inCount);
    if (theKept > 0) std::memcpy(static_cast<void*>(theElems), mValue.elems, sizeof(PSObject) * static_cast<size_t>(theKept));
    mValue.elems = theElems;
    // The elements now begin at the start of their own block, so an offset and interior flag left
    // from a sub-array no longer apply.
    mOffset = 0;
    mFlags &= ~kObjInterior;
    mLen = static_cast<uint16_t>(inCount);
    return PSError::noerror;
}

PSObject PSObject::makeSubArray(const PSObject& inSource, int32_t inOffset, int32_t inLength) {
    // The result shares the source's elements, so a write through one shows in the other. The
    // caller must keep offset plus length within the source, as nothing is checked here.
    PSObject theArray = inSource;
    if (inOffset > 0) {
        theArray.mValue.elems += inOffset;
        // The offset counts bytes and adds up over nested sub-arrays: taking one at 2 and then
        // another at 3 within it leaves 5 * sizeof(PSObject).
        theArray.mOffset += static_cast<uint32_t>(inOffset) * sizeof(PSObject);
        theArray.mFlags |= kObjInterior;
    }
    theArray.mLen = static_cast<uint16_t>(inLength);
    return theArray;
}

// The readers below only read: the array may be read-only, global or kept for restore.
PSError PSObject::getReals(double* outValues, int32_t inCount, int32_t inIndex) const {
    if (type() != OT_ARRAY) return PSError::typecheck;
    // Reading 3 values at index 3 of a 4-element array finds one available; it is delivered and
    // rangecheck follows. An index past the end gives zero rather than a negative count.
    const int32_t theAvailable = std::max(0, std::min(inCount, mLen - inIndex));
    for (int32_t i = 0; i < theAvailable; ++i) {
        const PSObject& theElement = mValue.elems[inIndex + i];
        if (!theElement.isNumber()) return PSError::typecheck;
        outValues[i] = static_cast<float>(theElement.numberValue());  // a real's precision, as stored
    }
    return theAvailable < inCount ? PSError::rangecheck : PSError::noerror;
}

PSError PSObject::getInts(int32_t* outValues, int32_t inCount, int32_t inIndex) const {
    if (type() != OT_ARRAY) return PSError::typecheck;
    if (!checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    const int32_t theAvailable = std::max(0, std::min(inCount, mLen - inIndex));
    for (int32_t i = 0; i < theAvailable; ++i) {
        // A failing element ends the call with its error, leaving the integers before it already
        // written to outValues.
        MV_TRY(elementInt(mValue.elems[inIndex + i], outValues[i]));
    }
    return theAvailable < inCount ? PSError::rangecheck : PSError::noerror;
}

PSError PSObject::getIntAt(int32_t inIndex, int32_t& outValue) const {
    if (inIndex < 0 || inIndex >= mLen) return PSError::rangecheck;
    return elementInt(mValue.elems[inIndex], outValue);
}

PSError PSObject::setReals(const double* inValues, int32_t inCount, int32_t inIndex) {
    return setNumbers(*this, inValues, inCount, inIndex, [](double inValue) { return makeReal(inValue); });
}

PSError PSObject::setInts(const int32_t* inValues, int32_t inCount, int32_t inIndex) {
    return setNumbers(*this, inValues, inCount, inIndex, [](int32_t inValue) { return makeInt(inValue); });
}

PSError PSObject::setIntAt(int32_t inIndex, int32_t inValue) {
    if (!checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    if (inIndex < 0 || inIndex >= mLen) return PSError::rangecheck;
    mValue.elems[inIndex] = makeInt(inValue);
    return PSError::noerror;
}

PSError PSObject::aload(ObjStack& ioStack) const {
    if (!checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    if (ioStack.reserve(mLen) != PSError::noerror) return PSError::stackoverflow;
    // Element 0 goes first, so the last element ends up on top.
    for (int32_t i = 0; i < mLen; ++i) ioStack.push(mValue.elems[i]);
    return PSError::noerror;
}

PSError PSObject::astore(PSContext& inContext, const ObjStack& inStack, int32_t inCount) {
    // A negative count, or one above the depth, means the whole stack.
    if (inCount < 0 || inCount > inStack.depth()) inCount = inStack.depth();
    if (!checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    if (inCount > mLen) return PSError::rangecheck;
    if (inCount > 0) {
        // The deepest of the objects has the lowest address, so this pointer starts a run of
        // inCount objects in array order.
        MV_TRY(checkStores(isGlobal(), &inStack.top(inCount - 1), inCount));
    }
    // The write is noted after the last check and before the first element changes, so a refused
    // store notes nothing.
    noteWrite(inContext);
    // With a b c on the stack and c on top, element 0 takes top(2), which is a. The stack is only
    // read, so removing the objects is up to the caller.
    for (int32_t i = 0; i < inCount; ++i) mValue.elems[i] = inStack.top(inCount - 1 - i);
    // The array shrinks to what was stored: two objects put into a five-element array leave a
    // length of 2 in this object, while other objects sharing the elements keep their own length.
    mLen = static_cast<uint16_t>(inCount);
    return PSError::noerror;
}

PSError PSObject::astoreFromStack(PSContext& inContext, const ObjStack& inStack) {
    if (!checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    // Here the array's length sets the count, so too few objects is an underflow and the length
    // stays as it is.
    if (inStack.depth() < mLen) return PSError::stackunderflow;
    if (mLen > 0) {
        MV_TRY(checkStores(isGlobal(), &inStack.top(mLen - 1), mLen));
    }
    noteWrite(inContext);
    for (int32_t i = 0; i < mLen; ++i) mValue.elems[i] = inStack.top(mLen - 1 - i);
    return PSError::noerror;
}

bool PSObject::arraysEqual(const PSObject& inOther) const { return structurallyEqual(*this, inOther, 0); }

PSError PSObject::newPackedArray(PSContext& inContext, const PSObject* inObjects, int32_t inCount, PSObject& outArray) {
    if (inCount < 0 || inCount > 65535) return PSError::rangecheck;
    size_t theBytes = 0;
    // The sizes are summed first because the block is allocated once; pack must write exactly as
    // many bytes as packedSize reports, or the loop below would overrun it.
    for (int32_t i = 0; i < inCount; ++i) theBytes += inObjects[i].packedSize();
    outArray = makeOfType(OT_PACKEDARRAY);
    outArray.mLen = static_cast<uint16_t>(inCount);
    // Access is set before the early return, so an empty packed array is read-only too.
    outArray.setAccess(Access::ReadOnly);
    if (inCount == 0) return PSError::noerror;
    uint8_t* theStream = inContext.currentVM().alloc(theBytes, SaveTracking::No, "packedarray");
    outArray.mValue.bytes = theStream;
    if (inContext.globalAllocation()) outArray.mFlags |= kObjGlobal;
    // pack returns the position after the bytes it wrote, where the next object begins; the array
    // keeps the start, which was stored before this loop moves the pointer.
    for (int32_t i = 0; i < inCount; ++i) theStream = inObjects[i].pack(theStream);
    return PSError::noerror;
}
