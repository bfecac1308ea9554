#include "ImportExport/quicktime/QTMovieLoader.h"

#include "ImportExport/FormatNames.h"
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/EventLog.h"
#include "platform/kernel/Win32Error.h"
#include "platform/quicktime/QTErrors.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The movie time, in units of the scale, of a time in seconds given as a float. The float stands for
// every decimal within half its step of it (0.04 is kept as 0.03999999911), so a unit that lies less
// than that above the float is the unit meant: the frame starting there is the one shown.
int32_t MovieUnitsAt(float inSeconds, int32_t inScale) {
    if (!(inSeconds > 0) || inScale <= 0) return 0;
    const double theHalfStep = (double(std::nextafter(inSeconds, INFINITY)) - double(inSeconds)) / 2;
    const double theUnits = std::floor((double(inSeconds) + theHalfStep) * inScale);
    return int32_t(std::min(theUnits, double(INT32_MAX)));
}

}  // namespace

QTMovieLoader::~QTMovieLoader() { Reset(); }

void QTMovieLoader::Reset() {
    if (mMovie && HasEngine()) QT().disposeMovie(mMovie);
    mMovie = nullptr;
    if (mTempFile) mFilePath.clear();
    mTempFile.reset();
}

void QTMovieLoader::SetBytes(const void* inData, int32_t inLength, const char* inType) {
    mData = inData, mLength = inLength;
    mType = inType ? inType : "";
}

void QTMovieLoader::WriteDataToTempFile() {
    if (HasError() || !mData || mLength <= 0 || !mFilePath.empty()) return;
    // Only letters and digits of the type's extension name the file, so that no type text reaches
    // outside the temporary folder.
    std::string theExtension;
    for (const char c : TypeExtension(mType))
        if (std::isalnum(static_cast<unsigned char>(c)) && theExtension.size() < 16) theExtension += c;
    FileHandle theFile;
    std::string thePath;
    if (!WriteTempFile(DeleteOnClose::No, theExtension.c_str(), mData, uint64_t(mLength), theFile, thePath)) {
        winErr = GetLastError();
        MV_ASSERT(winErr);
        if (!winErr) winErr = ERROR_INVALID_PARAMETER;
        return;
    }
    theFile.Close();
    mFilePath = thePath;
    mTempFile = std::make_unique<TempFile>(thePath);
}

bool QTMovieLoader::MovieStepTook() {
    if (const qt::OSErr theError = QT().moviesError()) osErr = theError;
    return !HasError();
}

bool QTMovieLoader::LoadMovie(float inSeconds) {
    if (HasError()) return false;
    if (mMovie) return true;
    WriteDataToTempFile();
    if (HasError()) return false;
    osErr = OpenMovie(&mMovie, mFilePath.c_str());
    if (osErr == qt::kFileNotFound && mTempFile)
        LogEventFormat("QuickTime unable to read temporary file \"%s\". Please adjust security settings.",
                       EventType::Error, mFilePath.c_str());
    if (HasError()) return false;
    MV_ASSERT(mMovie);
    if (!mMovie) {
        osErr = qt::kNoMovieFound;
        return false;
    }
    QT().setMovieTime(mMovie, MovieUnitsAt(inSeconds, QT().movieTimeScale(mMovie)));
    if (!MovieStepTook()) return false;
    if (const qt::OSErr theError = QT().updateMovie(mMovie)) osErr = theError;
    if (!MovieStepTook()) return false;
    qt::QDRect theBox;
    QT().movieBox(mMovie, &theBox);
    if (!MovieStepTook()) return false;
    mMovieRect = FromQDRect(theBox);
    return true;
}
