#include "ImportExport/quicktime/QTMovieInfo.h"

#include "Utilities/Params/Params.h"

// An information call has no time-out of its own: the drawing default bounds it, unless the search is part
// of a call with a deadline (SetDeadline).
QTMovieInfo::QTMovieInfo() { LimitWork(Deadline::After(Params::kDefaultTimeout)); }

void QTMovieInfo::SetDeadline(const Deadline& inDeadline) { LimitWork(inDeadline); }

void QTMovieInfo::SetFile(const char* inPath) {
    Clear();
    Reset();
    SetPath(inPath);
    Fill();
}

void QTMovieInfo::SetData(const void* inData, int32_t inLength, const char* inType) {
    Clear();
    Reset();
    SetBytes(inData, inLength, inType);
    Fill();
}

bool QTMovieInfo::Fill() {
    if (!LoadMovie(0.0f)) return false;
    const int32_t theScale = QT().movieTimeScale(GetMovie());
    const int32_t theDuration = QT().movieDuration(GetMovie());
    if (!MovieStepTook()) return false;
    mName = "Movie";
    ImageInfo theInfo;
    theInfo.time = theScale > 0 ? double(theDuration) / theScale : 0.0;
    theInfo.resolution = 72.0;
    theInfo.rect = GetMovieRect();
    theInfo.colorSpace = 1;
    theInfo.hasICC = 0;
    theInfo.depth = 32;
    theInfo.rotation = 0;
    mRecords.push_back(theInfo);
    Reset();  // the movie is not kept; a temporary file goes with the module
    return true;
}
