/*
 * Links an object into the local VM on request, unlinks it on destruction and sets its reclaim
 * flags.
 */
#include "pssrc/core/ExtObject.h"

#include "pssrc/core/PSContext.h"

ExtObject::ExtObject(PSContext& inContext, ExtLink inLink, const char* inName)
    : mContext(inContext), mName(inName ? inName : "") {
    if (inLink == ExtLink::Yes) inContext.localVM().linkExt(this);
}

ExtObject::~ExtObject() {
    if (mFlags & kExtLinked) mContext.localVM().unlinkExt(this);
}

void ExtObject::mark(int inMode) {
    mFlags |= kExtMarked;
    // A later mark in another mode leaves this flag set.
    if (inMode == 1) mFlags |= kExtPermanent;
}
