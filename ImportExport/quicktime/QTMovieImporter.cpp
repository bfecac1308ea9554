/*
 * Draws one movie frame into a bitmap. The open calls only record the path or the bytes, so a bad
 * source shows up later, when LoadMovie runs. DrawOnto has to set type, time and time limit before
 * that; GetNaturalRect and Draw both call LoadMovie, and whichever comes first opens the movie.
 * Failures are kept in osErr or winErr, as Draw returns nothing.
 */
#include "ImportExport/quicktime/QTMovieImporter.h"

#include "Graphics/Bitmap.h"
#include "ImportExport/ImportTarget.h"
#include "ImportExport/quicktime/QTLookup.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Files/PathUtilities.h"
#include "Utilities/Params/Params.h"
#include "platform/quicktime/QTErrors.h"


DecodeStatus QTMovieImporter::OpenFile(const char* inPath) {
    SetPath(inPath);
    return DecodeStatus::Ok;
}

DecodeStatus QTMovieImporter::OpenData(const void* inData, int32_t inLength) {
    // The type is left empty here; DrawOnto sets it before the bytes are written to a file.
    SetBytes(inData, inLength, "");
    return DecodeStatus::Ok;
}

Importer::Placement QTMovieImporter::DrawOnto(ImportTarget& ioTarget) {
    const Params& theParams = ioTarget.DrawParams();
    const std::string& thePath = ioTarget.SourcePath();
    if (!theParams.mType.empty() || thePath.empty())
        SetType(theParams.mType.c_str());
    else
        SetType(GetPathFileName(thePath.c_str()));
    // LoadMovie positions the movie only while opening it, so a new time has no effect on a movie
    // already open.
    mTime = theParams.mTime;
    LimitWork(theParams.CallDeadline());
    return Importer::DrawOnto(ioTarget);
}

IntRect QTMovieImporter::GetNaturalRect() {
    LoadMovie(mTime);
    return GetMovieRect();
}

void QTMovieImporter::Draw(Bitmap* inTarget, Params* inParams) {
    MV_ASSERT(inTarget && inParams);
    if (!inTarget || !inParams || !LoadMovie(mTime)) return;
    const int32_t theMode = int32_t(inParams->mMode) + (inParams->mDither ? 0 : kQTModeNoDither);
    const IntRect theNatural = GetMovieRect();
    if (!inTarget->GetHDC()) {
        if (const int32_t theError =
                inTarget->SetSize(int32_t(RectWidth(theNatural)), int32_t(RectHeight(theNatural)), 32, nullptr)) {
            winErr = theError;
            return;
        }
    }
    qt::GWorld theWorld = nullptr;
    osErr = QT().newGWorldFromBitmap(&theWorld, inTarget->GetHBITMAP(), inTarget->GetHDC(), nullptr, nullptr, 0);
    if (HasError()) return;
    const qt::Movie theMovie = GetMovie();
    QT().setMovieGWorld(theMovie, theWorld, nullptr);
    // From here on a failure clears theFine instead of returning, so that the region and the
    // GWorld are still released at the end.
    bool theFine = MovieStepTook();
    if (theFine && hasMatrix) {
        const qt::Matrix theMatrix = ToQTMatrix(matrix);
        QT().setMovieMatrix(theMovie, &theMatrix);
        theFine = MovieStepTook();
    }
    qt::Region theClip = nullptr;
    // An empty source rectangle stands for the whole movie, so neither it nor the full box needs a
    // region.
    if (theFine && !IsRectEmpty(sourceRect) && sourceRect != theNatural) {
        theClip = QT().newRegion();
        MV_ASSERT(theClip);
        if (!theClip) {
            osErr = qt::kMemFull;
            theFine = false;
        } else {
            const qt::QDRect theRect = ToQDRect(sourceRect);
            QT().rectRegion(theClip, &theRect);
            QT().setMovieDisplayClip(theMovie, theClip);
            theFine = MovieStepTook();
        }
    }
    const qt::RGB16 theColor{inParams->mModeColor.red, inParams->mModeColor.green, inParams->mModeColor.blue};
    const int32_t theTracks = theFine ? QT().movieTrackCount(theMovie) : 0;
    for (int32_t i = 1; i <= theTracks && theFine; ++i) {
        const qt::Track theTrack = QT().movieTrack(theMovie, i);
        theFine = MovieStepTook();
        if (const qt::Instance theHandler = theFine && theTrack ? QT().trackMediaHandler(theTrack) : nullptr) {
            const qt::ComponentResult theResult = QT().mediaSetGraphicsMode(theHandler, theMode, &theColor);
            // A handler without pictures (sound) does not take a mode.
            if (theResult != 0 && theResult != qt::kSelectorNotSupported) {
                // Results that do not fit 16 bits are replaced: -50 is kept, 40000 becomes
                // kParamErr.
                osErr = theResult >= INT16_MIN && theResult <= INT16_MAX ? theResult : qt::kParamErr;
                theFine = false;
            }
        }
    }
    if (theFine) {
        // With 0 milliseconds the movie is serviced once, which draws the frame; MovieStepTook is
        // called just to store an error.
        QT().moviesTask(theMovie, 0);
        MovieStepTook();
    }
    // The movie stays open in the loader after this call, so it must let go of the GWorld before
    // that is disposed.
    QT().setMovieGWorld(theMovie, nullptr, nullptr);
    if (theClip) QT().disposeRegion(theClip);
    QT().disposeGWorld(theWorld);
}
