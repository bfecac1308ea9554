/*
 * Moves one position through the block in both directions, copying each line out without its end.
 */
#include "pssrc/base/TextLines.h"

bool TextLines::next(std::string& outLine, size_t inLimit) {
    if (mPosition >= mSize) return false;
    const size_t theStart = mPosition;
    // A cut line leaves its rest unread, while one of exactly inLimit bytes still has its line end
    // consumed below, so no empty line follows.
    while (mPosition < mSize && mPosition - theStart < inLimit && mData[mPosition] != '\r' && mData[mPosition] != '\n')
        ++mPosition;
    outLine.assign(reinterpret_cast<const char*>(mData + theStart), mPosition - theStart);
    if (mPosition < mSize && mData[mPosition] == '\r') {
        ++mPosition;
        if (mPosition < mSize && mData[mPosition] == '\n') ++mPosition;
    } else if (mPosition < mSize && mData[mPosition] == '\n') {
        ++mPosition;
    }
    return true;
}

bool TextLines::previous(std::string& outLine, size_t inLimit) {
    if (mPosition == 0) return false;
    size_t theEnd = mPosition;
    // Step over the end of the line before the position.
    if (theEnd > 0 && mData[theEnd - 1] == '\n') --theEnd;
    // LF goes before CR, so CR LF counts as one end. Limits count from the line's end here: ten
    // bytes with limit 4 come as 4, 4, 2.
    if (theEnd > 0 && mData[theEnd - 1] == '\r') --theEnd;
    size_t theStart = theEnd;
    while (theStart > 0 && theEnd - theStart < inLimit && mData[theStart - 1] != '\r' && mData[theStart - 1] != '\n')
        --theStart;
    outLine.assign(reinterpret_cast<const char*>(mData + theStart), theEnd - theStart);
    mPosition = theStart;
    return true;
}
