/*
 * Joins the decoded bytes of several streams in memory, then marks the result as PDF syntax.
 */
#include "pssrc/pdf/ContentSequence.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/core/VMemory.h"

ContentSequence::ContentSequence(PSContext& ioContext, const std::vector<CPSStream*>& inParts)
    : ReusableStreamSrc(*inParts.front(), PSObject(), ExtLink::No, "ContentSequence") {
    mLoaded = true;
    uint8_t theChunk[16384];
    for (CPSStream* thePart : inParts) {
        // Parts that are empty at the front add no line end, as nothing has been stored before
        // them yet.
        if (!mData.empty()) append(reinterpret_cast<const uint8_t*>("\n"), 1);
        if (thePart->isPositionable()) thePart->setPosition(0);
        for (size_t theCount; (theCount = thePart->readBytes(theChunk, sizeof theChunk)) > 0;) {
            append(theChunk, theCount);
            ioContext.checkDeadline();
        }
    }
    finishLoad();
    ioContext.localVM().linkExt(this, 0);
    setPdfSyntax(true);
}
