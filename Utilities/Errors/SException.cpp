/*
 * Copies a hardware fault into plain fields and composes its description in the fixed buffer
 * mText. The SETranslator fault handler builds the object and calls AddLocation, which runs
 * Describe first and then appends.
 */
#include "Utilities/Errors/SException.h"

#include "platform/kernel/FaultTrap.h"
#include "platform/kernel/SignalSafeText.h"

#include <cstring>

using platform::kernel::SignalSafeText;

SException::SException(const platform::kernel::FaultRecord& inFault) : mCode(inFault.code), mAddress(inFault.address) {
    // For other faults mRead and mAccess stay 0, which is how Describe comes to print the
    // exception code instead of a target address.
    if (mCode == platform::kernel::kExceptionAccessViolation) {
        mAccess = inFault.access;
        mTarget = inFault.target;
        mRead = mAccess == platform::kernel::kAccessRead ? 1 : 0;
    }
}

// Formatted without printf (which may allocate and takes the locale), so a crash handler can describe
// the fault; hexadecimal numbers have at least eight digits.
const char* SException::Describe() {
    SignalSafeText<sizeof mText> theText;
    theText.Append("Code at 0x").AppendUnsigned(mAddress, 16, 8);
    if (mRead)
        theText.Append(" attempted to read from 0x").AppendUnsigned(mTarget, 16, 8);
    else if (mAccess != 0)
        theText.Append(" attempted to write to 0x").AppendUnsigned(mTarget, 16, 8);
    else
        theText.Append(" caused a System Exception 0x").AppendUnsigned(mCode, 16, 8);
    theText.Append(". ");
    memcpy(mText, theText.c_str(), theText.size() + 1);
    return mText;
}

const char* SException::AddLocation(const char* inFile, int32_t inLine) {
    // Rewrites mText from its start, so repeated calls do not pile up locations.
    Describe();
    SignalSafeText<512> theLocation;
    theLocation.Append("System Error caught at line ").AppendSigned(inLine).Append(" of ").Append(inFile ? inFile : "");
    theLocation.Append(". Base at 0x").AppendUnsigned(mBase, 16, 8).Append(".");
    const size_t theUsed = strlen(mText);
    // The location is added whole or not at all. A 54-character description leaves room for 201
    // more, as 54 + 201 = 255 plus the terminator fills mText.
    if (theLocation.size() < 511 && theUsed + theLocation.size() <= sizeof mText - 1)
        memcpy(mText + theUsed, theLocation.c_str(), theLocation.size() + 1);
    return mText;
}
