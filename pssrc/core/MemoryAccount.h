// The memory a job may use, counted in bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"

// One account per interpreter context (one job). Everything the job's PostScript can make grow is
// charged here before it is allocated: VM blocks of both VMs, the copies that save levels keep, stack
// storage beyond the inline blocks, name records and their texts. A charge that would pass the cap
// throws PSException{VMerror}; nothing is allocated then, so the job ends through the normal error
// path instead of exhausting the server. Not thread-safe: a context runs on one thread at a time.
class QPS_EXPORT MemoryAccount {
public:
    // A cap of 0 means no cap.
    explicit MemoryAccount(int64_t inCap) : mCap(inCap) {}

    // Counts inBytes; throws PSException{VMerror} when the total would pass the cap.
    void charge(size_t inBytes);
    void release(size_t inBytes) { mUsed -= static_cast<int64_t>(inBytes); }

    int64_t used() const { return mUsed; }
    int64_t cap() const { return mCap; }
    void setCap(int64_t inCap) { mCap = inCap; }

    // A hook called (with its data) by the charge that brings the total to the watermark or past it;
    // the owner moves the watermark on. The hook must not throw.
    using WatermarkHook = void (*)(void*);
    void setWatermark(int64_t inBytes, WatermarkHook inHook, void* inData) {
        mWatermark = inBytes;
        mHook = inHook;
        mHookData = inData;
    }

private:
    int64_t mCap;
    int64_t mUsed = 0;
    int64_t mWatermark = INT64_MAX;
    WatermarkHook mHook = nullptr;
    void* mHookData = nullptr;
};
