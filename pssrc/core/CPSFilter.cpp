#include "pssrc/core/CPSFilter.h"

#include "pssrc/core/PSContext.h"

CPSFilter::CPSFilter(CPSStream& inSource, const PSObject& inParams, StreamMode inMode, ExtLink inLink, const char* inTag)
    : CPSStream(inSource.context(), inMode, inLink, inTag), mSource(inSource), mDepth(depthOver(inSource)) {
    if (inParams.type() != OT_DICT) return;
    mParams = inParams;
    PSObject theFlag;
    if (inParams.dictGetByName(context(), "CloseTarget", theFlag) == PSError::noerror ||
        inParams.dictGetByName(context(), "CloseSource", theFlag) == PSError::noerror) {
        mCloseSource = theFlag.type() == OT_NUMBER && theFlag.mValue.i != 0;
    }
}

int CPSFilter::depthOver(CPSStream& inSource) {
    const auto* theFilter = dynamic_cast<const CPSFilter*>(&inSource);
    return theFilter ? theFilter->mDepth + 1 : 1;
}

void CPSFilter::markOwn(int inMode) {
    CPSStream::mark(inMode);
    mParams.mark(context(), inMode);
}

void CPSFilter::mark(int inMode) {
    CPSStream* theStream = this;
    while (auto* theFilter = dynamic_cast<CPSFilter*>(theStream)) {
        // A linked filter already marked in this pass has had its sources marked too (reclaim clears
        // the marks of linked objects only, so an inner filter a wrapper owns is always walked).
        constexpr uint8_t kDone = kExtMarked | kExtLinked;
        if (theFilter != this && (theFilter->flags() & kDone) == kDone) return;
        theFilter->markOwn(inMode);
        theStream = &theFilter->mSource;
    }
    theStream->mark(inMode);
}

void CPSFilter::close() {
    const bool theWasOpen = mStatus != StreamStatus::Closed;
    CPSStream::close();
    if (theWasOpen && (mCloseSource || mSource.closedWithFilter())) mSource.close();
}
