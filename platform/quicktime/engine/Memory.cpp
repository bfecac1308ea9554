// Handles: growable bytes owned by whoever made them.
#include "platform/quicktime/engine/EngineCalls.h"

namespace qt::engine {

namespace {

OSErr SetMemError(OSErr inError) {
    State().memError = inError;
    return inError;
}

}  // namespace

Handle NewHandle(int64_t inSize) {
    if (inSize < 0) {
        SetMemError(kParamErr);
        return nullptr;
    }
    if (inSize > kMaxHandleBytes) {
        SetMemError(kMemFull);
        return nullptr;
    }
    try {
        auto theHandle = std::make_unique<HandleRec>();
        theHandle->bytes.resize(size_t(inSize));
        SetMemError(kNoErr);
        return theHandle.release();
    } catch (const std::bad_alloc&) {
        SetMemError(kMemFull);
        return nullptr;
    }
}

void DisposeHandle(Handle inHandle) { delete inHandle; }

void* LockHandle(Handle inHandle) {
    if (inHandle == nullptr) {
        SetMemError(kNilHandle);
        return nullptr;
    }
    ++inHandle->locks;
    SetMemError(kNoErr);
    return inHandle->bytes.data();
}

void UnlockHandle(Handle inHandle) {
    if (inHandle != nullptr && inHandle->locks > 0) --inHandle->locks;
}

int64_t HandleSize(Handle inHandle) {
    if (inHandle == nullptr) {
        SetMemError(kNilHandle);
        return 0;
    }
    return int64_t(inHandle->bytes.size());
}

OSErr SetHandleSize(Handle inHandle, int64_t inSize) {
    if (inHandle == nullptr) return SetMemError(kNilHandle);
    if (inSize < 0) return SetMemError(kParamErr);
    if (inSize > kMaxHandleBytes) return SetMemError(kMemFull);
    // A locked handle keeps its bytes where they are: it may shrink, not grow.
    if (inHandle->locks > 0 && size_t(inSize) > inHandle->bytes.capacity()) return SetMemError(kMemFull);
    try {
        inHandle->bytes.resize(size_t(inSize));
    } catch (const std::bad_alloc&) {
        return SetMemError(kMemFull);
    }
    return SetMemError(kNoErr);
}

OSErr MemError() { return State().memError; }

Handle HandleFromBytes(const void* inData, size_t inSize) {
    Handle theHandle = NewHandle(int64_t(inSize));
    if (theHandle != nullptr && inSize > 0) std::memcpy(theHandle->bytes.data(), inData, inSize);
    return theHandle;
}

}  // namespace qt::engine
