#include "Utilities/Errors/SException.h"

#include "platform/kernel/FaultTrap.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

SException::SException(const platform::kernel::FaultRecord& inFault) : mCode(inFault.code), mAddress(inFault.address) {
    if (mCode == platform::kernel::kExceptionAccessViolation) {
        mAccess = inFault.access;
        mTarget = inFault.target;
        mRead = mAccess == platform::kernel::kAccessRead ? 1 : 0;
    }
}

const char* SException::Describe() {
    if (mRead)
        snprintf(mText, sizeof mText, "Code at 0x%08" PRIxPTR " attempted to read from 0x%08" PRIxPTR ". ", mAddress,
                 mTarget);
    else if (mAccess != 0)
        snprintf(mText, sizeof mText, "Code at 0x%08" PRIxPTR " attempted to write to 0x%08" PRIxPTR ". ", mAddress,
                 mTarget);
    else
        snprintf(mText, sizeof mText, "Code at 0x%08" PRIxPTR " caused a System Exception 0x%08" PRIx32 ". ", mAddress,
                 mCode);
    return mText;
}

const char* SException::AddLocation(const char* inFile, int32_t inLine) {
    Describe();
    char theLocation[512];
    int theLength = snprintf(theLocation, sizeof theLocation,
                             "System Error caught at line %" PRId32 " of %s. Base at 0x%08" PRIxPTR ".", inLine,
                             inFile ? inFile : "", mBase);
    size_t theUsed = strlen(mText);
    if (theLength > 0 && static_cast<size_t>(theLength) < sizeof theLocation &&
        theUsed + static_cast<size_t>(theLength) <= sizeof mText - 1)
        memcpy(mText + theUsed, theLocation, static_cast<size_t>(theLength) + 1);
    return mText;
}
