#include "pssrc/core/CPSFilter.h"

#include "pssrc/core/PSContext.h"

CPSFilter::CPSFilter(CPSStream& inSource, const PSObject& inParams, StreamMode inMode, ExtLink inLink, const char* inTag)
    : CPSStream(inSource.context(), inMode, inLink, inTag), mSource(inSource) {
    if (inParams.type() != OT_DICT) return;
    mParams = inParams;
    PSObject theFlag;
    if (inParams.dictGetByName(context(), "CloseTarget", theFlag) == PSError::noerror ||
        inParams.dictGetByName(context(), "CloseSource", theFlag) == PSError::noerror) {
        mCloseSource = theFlag.type() == OT_NUMBER && theFlag.mValue.i != 0;
    }
}

void CPSFilter::mark(int inMode) {
    const bool theMarked = (flags() & kExtMarked) != 0;
    CPSStream::mark(inMode);
    mParams.mark(context(), inMode);
    if (!theMarked) mSource.mark(inMode);
}

void CPSFilter::close() {
    const bool theWasOpen = mStatus != StreamStatus::Closed;
    CPSStream::close();
    if (theWasOpen && mCloseSource) mSource.close();
}
