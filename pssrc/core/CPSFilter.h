// The base of every decode and encode filter.
#pragma once

#include "pssrc/core/CPSStream.h"

// A filter reads from its source (decoders) or writes to its target (encoders), both called the
// source here. It borrows the source, which must outlive it: a filter made by PostScript marks its
// source for reclaim, and restore and reclaim delete the newest objects first, so the filter goes
// before the stream it reads. The parameter object (a dictionary or null) is kept reachable.
// Closing the filter closes the source too when the parameters ask for it (CloseTarget, or CloseSource
// when CloseTarget is absent). Destroying a filter never touches its source or target, which may be gone
// already (the context's standard streams go before its VM): an encoder writes its end on close only.
class QPS_EXPORT CPSFilter : public CPSStream {
public:
    CPSFilter(CPSStream& inSource, const PSObject& inParams, StreamMode inMode, ExtLink inLink, const char* inTag);

    void mark(int inMode) override;
    bool flush() override { return mSource.flush() && !hasError(); }
    void close() override;

    CPSStream& source() { return mSource; }
    const PSObject& params() const { return mParams; }
    bool closesSource() const { return mCloseSource; }

    // Reading or writing through a chain of filters nests a call for each, so where filters are made
    // a chain is kept to this many (limitcheck past it).
    static constexpr int kMaxDepth = 1000;
    // The filters from this one to the stream at the chain's end, this one included.
    int depth() const { return mDepth; }
    // The depth a filter over the stream would have.
    static int depthOver(CPSStream& inSource);

protected:
    // Marks what this filter alone keeps alive (the stream itself and its parameters); mark walks the
    // chain of sources with it, without recursion, however long the chain.
    virtual void markOwn(int inMode);

    CPSStream& mSource;
    PSObject mParams;
    bool mCloseSource = false;
    int mDepth;
};
