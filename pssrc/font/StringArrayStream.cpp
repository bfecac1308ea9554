#include "pssrc/font/StringArrayStream.h"

SfntsSource::SfntsSource(PSContext& ioContext, const PSObject& inArray, ExtLink inLink)
    : CPSStream(ioContext, StreamMode::Read, inLink, "sfnts"), mArray(inArray) {}
void SfntsSource::mark(int inMode) { CPSStream::mark(inMode); }
bool SfntsSource::setPosition(int64_t) { return false; }
bool SfntsSource::refill() { return false; }
