/*
 * Turns entries of a parameter dictionary into C++ values: paramInt and paramFlag go through
 * paramValue, which answers null for a missing dictionary or key, and null fails their number
 * test. MemoryCharge keeps the job's account in step with the storage a filter holds.
 */
#include "pssrc/filter/FilterParams.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/PSContext.h"

PSObject paramValue(PSContext& inContext, const PSObject& inParams, const char* inKey) {
    PSObject theValue;
    if (inParams.type() != OT_DICT || inParams.dictGetByName(inContext, inKey, theValue) != PSError::noerror) return {};
    return theValue;
}

int32_t paramInt(PSContext& inContext, const PSObject& inParams, const char* inKey, int32_t inDefault, int32_t inMin,
                 int32_t inMax) {
    const PSObject theValue = paramValue(inContext, inParams, inKey);
    if (theValue.type() != OT_NUMBER) return inDefault;
    double theNumber = theValue.isReal() ? std::trunc(static_cast<double>(theValue.mValue.r)) : theValue.mValue.i;
    if (std::isnan(theNumber)) theNumber = inDefault;
    // Clamped as a double before the cast, so a real such as 1e20 becomes inMax instead of
    // overflowing.
    return static_cast<int32_t>(std::clamp(theNumber, static_cast<double>(inMin), static_cast<double>(inMax)));
}

bool paramFlag(PSContext& inContext, const PSObject& inParams, const char* inKey, bool inDefault) {
    const PSObject theValue = paramValue(inContext, inParams, inKey);
    if (theValue.type() != OT_NUMBER) return inDefault;
    return theValue.isReal() ? theValue.mValue.r != 0.0f : theValue.mValue.i != 0;
}

void MemoryCharge::set(size_t inBytes) {
    MemoryAccount& theAccount = mContext.memory();
    if (inBytes > mBytes) {
        theAccount.charge(inBytes - mBytes);
    } else {
        theAccount.release(mBytes - inBytes);
    }
    // Recorded last: if charge throws, the destructor still releases only the old amount.
    mBytes = inBytes;
}
