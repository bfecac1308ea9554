// Reading filter parameters from a parameter dictionary (or null).
#pragma once

#include <cstdint>

#include "pssrc/core/PSObject.h"

class PSContext;

// The integer of a key, clamped to [inMin, inMax]; inDefault when the dictionary lacks the key (or is
// null) or the value is no number. Booleans count as 0 and 1.
int32_t paramInt(PSContext& inContext, const PSObject& inParams, const char* inKey, int32_t inDefault, int32_t inMin,
                 int32_t inMax);
// Whether the key is present with a value other than false or 0.
bool paramFlag(PSContext& inContext, const PSObject& inParams, const char* inKey, bool inDefault);
// The value of a key, or null.
PSObject paramValue(PSContext& inContext, const PSObject& inParams, const char* inKey);

// Held storage charged to the job's memory account for as long as it lives (rows, held streams):
// charge throws PSException{VMerror} over the cap, before anything is allocated.
class MemoryCharge {
public:
    explicit MemoryCharge(PSContext& inContext) : mContext(inContext) {}
    ~MemoryCharge() { set(0); }
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    // Changes the charge to inBytes.
    void set(size_t inBytes);

private:
    PSContext& mContext;
    size_t mBytes = 0;
};
