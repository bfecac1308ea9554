// The streams of a page's Contents array read as one stream, as the peers read them: a line end stands
// between each two, and a string begun in one stream goes on in the next.
#pragma once

#include <vector>

#include "pssrc/filter/ReusableStream.h"

// Copies the parts' decoded data when made (charged to the job's account: VMerror past its cap) and
// keeps nothing of them but the first, its source. Linked to the outermost save level like the PDF
// streams it joins; reclaim frees it once nothing reaches it. Reads as PDF syntax.
class ContentSequence final : public ReusableStreamSrc {
public:
    // inParts: at least one stream, each read from its start.
    ContentSequence(PSContext& ioContext, const std::vector<CPSStream*>& inParts);
};
