// Movies: opened from a movie file or a URL, with a time in their own scale (their video stream's clock),
// a box, a graphics world, a matrix, a display clip and tracks whose media handlers keep a graphics mode;
// a movie task draws the frame at the movie's time.
#include "platform/quicktime/engine/Components.h"
#include "platform/quicktime/engine/EngineCalls.h"
#include "platform/quicktime/engine/MovieReader.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

struct qt::TrackRec {
    MovieRec* movie = nullptr;
    bool video = false;
    InstanceRec handler;
};

struct qt::MovieRec {
    std::unique_ptr<engine::MovieReader> reader;
    int32_t timeScale = 600;
    int32_t duration = 0;
    int32_t time = 0;
    QDRect box;
    GWorld world = nullptr;
    std::optional<Matrix> matrix;
    std::optional<QDRect> clip;
    std::vector<std::unique_ptr<TrackRec>> tracks;
};

namespace qt::engine {

namespace {

// Open movie files by number (1-based); each holds its descriptor until closed.
std::mutex gMovieFileLock;
std::vector<int> gMovieFiles;

OSErr SetMoviesError(OSErr inError) {
    State().moviesError = inError;
    return inError;
}

OSErr MakeMovie(std::unique_ptr<MovieReader> inReader, Movie* outMovie) {
    auto theMovie = std::make_unique<MovieRec>();
    theMovie->timeScale = std::max(1, inReader->TimeScale());
    theMovie->duration = int32_t(std::min(std::round(inReader->Duration() * theMovie->timeScale), double(INT32_MAX)));
    theMovie->box = QDRect{0, 0, int16_t(inReader->Height()), int16_t(inReader->Width())};
    for (int32_t i = 0; i < inReader->StreamCount(); ++i) {
        auto theTrack = std::make_unique<TrackRec>();
        theTrack->movie = theMovie.get();
        theTrack->video = inReader->IsVideoStream(i);
        theTrack->handler.component = &VideoMediaHandler();
        theTrack->handler.kind = InstanceKind::MediaHandler;
        theMovie->tracks.push_back(std::move(theTrack));
    }
    theMovie->reader = std::move(inReader);
    *outMovie = theMovie.release();
    return SetMoviesError(kNoErr);
}

}  // namespace

OSErr OpenMovieFile(FileRef inFile, int16_t* outFileNumber) {
    if (inFile == nullptr || outFileNumber == nullptr) return SetMoviesError(kParamErr);
    *outFileNumber = 0;
    const int theFile = open(PathOf(inFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (theFile < 0) return SetMoviesError(errno == ENOENT ? kFileNotFound : kIOErr);
    std::lock_guard theLock(gMovieFileLock);
    for (size_t i = 0; i < gMovieFiles.size(); ++i)
        if (gMovieFiles[i] < 0) {
            gMovieFiles[i] = theFile;
            *outFileNumber = int16_t(i + 1);
            return SetMoviesError(kNoErr);
        }
    if (gMovieFiles.size() >= size_t(INT16_MAX)) {
        close(theFile);
        return SetMoviesError(kMemFull);
    }
    gMovieFiles.push_back(theFile);
    *outFileNumber = int16_t(gMovieFiles.size());
    return SetMoviesError(kNoErr);
}

OSErr CloseMovieFile(int16_t inFileNumber) {
    std::lock_guard theLock(gMovieFileLock);
    if (inFileNumber < 1 || size_t(inFileNumber) > gMovieFiles.size() || gMovieFiles[size_t(inFileNumber - 1)] < 0)
        return SetMoviesError(kParamErr);
    close(gMovieFiles[size_t(inFileNumber - 1)]);
    gMovieFiles[size_t(inFileNumber - 1)] = -1;
    return SetMoviesError(kNoErr);
}

OSErr NewMovieFromFile(Movie* outMovie, int16_t inFileNumber, int16_t) {
    if (outMovie == nullptr) return SetMoviesError(kParamErr);
    *outMovie = nullptr;
    int theFile = -1;
    {
        std::lock_guard theLock(gMovieFileLock);
        if (inFileNumber < 1 || size_t(inFileNumber) > gMovieFiles.size() || gMovieFiles[size_t(inFileNumber - 1)] < 0)
            return SetMoviesError(kParamErr);
        theFile = fcntl(gMovieFiles[size_t(inFileNumber - 1)], F_DUPFD_CLOEXEC, 0);
    }
    if (theFile < 0) return SetMoviesError(kIOErr);
    std::unique_ptr<MovieReader> theReader;
    const OSErr theError = MovieReader::OpenFile(theFile, theReader);  // takes the descriptor
    if (theError != kNoErr) return SetMoviesError(theError);
    return MakeMovie(std::move(theReader), outMovie);
}

OSErr NewMovieFromDataRef(Movie* outMovie, int16_t, Handle inReference, FourCC inKind) {
    if (outMovie == nullptr) return SetMoviesError(kParamErr);
    *outMovie = nullptr;
    if (inKind != kURLDataRef) return SetMoviesError(kCouldNotGetData);
    if (inReference == nullptr || inReference->bytes.empty()) return SetMoviesError(kParamErr);
    const auto& theBytes = inReference->bytes;
    const auto theEnd = std::find(theBytes.begin(), theBytes.end(), uint8_t(0));
    if (theEnd == theBytes.end()) return SetMoviesError(kParamErr);
    std::unique_ptr<MovieReader> theReader;
    const OSErr theError = MovieReader::OpenURL(std::string(theBytes.begin(), theEnd), theReader);
    if (theError != kNoErr) return SetMoviesError(theError);
    return MakeMovie(std::move(theReader), outMovie);
}

void DisposeMovie(Movie inMovie) { delete inMovie; }

int32_t MovieTimeScale(Movie inMovie) { return inMovie == nullptr ? 0 : inMovie->timeScale; }
int32_t MovieDuration(Movie inMovie) { return inMovie == nullptr ? 0 : inMovie->duration; }

void SetMovieTime(Movie inMovie, int32_t inTime) {
    if (inMovie == nullptr) {
        SetMoviesError(kParamErr);
        return;
    }
    inMovie->time = std::max(0, inTime);
    SetMoviesError(kNoErr);
}

OSErr UpdateMovie(Movie inMovie) { return SetMoviesError(inMovie == nullptr ? kParamErr : kNoErr); }

void MovieBox(Movie inMovie, QDRect* outBox) {
    if (outBox != nullptr) *outBox = inMovie == nullptr ? QDRect{} : inMovie->box;
    SetMoviesError(inMovie == nullptr ? kParamErr : kNoErr);
}

void SetMovieGWorld(Movie inMovie, GWorld inWorld, Device) {
    if (inMovie != nullptr) inMovie->world = inWorld;
    SetMoviesError(inMovie == nullptr ? kParamErr : kNoErr);
}

void SetMovieMatrix(Movie inMovie, const Matrix* inMatrix) {
    if (inMovie == nullptr) {
        SetMoviesError(kParamErr);
        return;
    }
    if (inMatrix == nullptr) inMovie->matrix.reset();
    else inMovie->matrix = *inMatrix;
    SetMoviesError(kNoErr);
}

void SetMovieDisplayClip(Movie inMovie, Region inClip) {
    if (inMovie == nullptr) {
        SetMoviesError(kParamErr);
        return;
    }
    if (inClip == nullptr) inMovie->clip.reset();
    else inMovie->clip = inClip->box;
    SetMoviesError(kNoErr);
}

int32_t MovieTrackCount(Movie inMovie) { return inMovie == nullptr ? 0 : int32_t(inMovie->tracks.size()); }

Track MovieTrack(Movie inMovie, int32_t inIndex) {
    if (inMovie == nullptr || inIndex < 1 || size_t(inIndex) > inMovie->tracks.size()) {
        SetMoviesError(kParamErr);
        return nullptr;
    }
    SetMoviesError(kNoErr);
    return inMovie->tracks[size_t(inIndex - 1)].get();
}

Instance TrackMediaHandler(Track inTrack) { return inTrack == nullptr ? nullptr : &inTrack->handler; }

ComponentResult MediaSetGraphicsMode(Instance inHandler, int32_t inMode, const RGB16* inColor) {
    if (inHandler == nullptr || inHandler->kind != InstanceKind::MediaHandler) return kSelectorNotSupported;
    inHandler->media.mode = inMode;
    if (inColor != nullptr) inHandler->media.modeColor = *inColor;
    return kNoErr;
}

void MoviesTask(Movie inMovie, int32_t) {
    if (inMovie == nullptr || inMovie->world == nullptr) {
        SetMoviesError(kParamErr);
        return;
    }
    MovieFrame theFrame;
    OSErr theError = inMovie->reader->FrameAt(double(inMovie->time) / inMovie->timeScale, theFrame);
    if (theError == kNoErr) {
        // The frame draws with the mode of the first video track.
        MediaHandlerState theMode;
        for (const auto& theTrack : inMovie->tracks)
            if (theTrack->video) {
                theMode = theTrack->handler.media;
                break;
            }
        const SourcePixels theSource{theFrame.bgra.data(), theFrame.width, theFrame.height,
                                     ptrdiff_t(theFrame.width) * 4, theFrame.hasAlpha};
        const QDRect theAll{0, 0, int16_t(theFrame.height), int16_t(theFrame.width)};
        theError = DrawPixels(theSource, theAll, inMovie->matrix ? &*inMovie->matrix : nullptr, theMode.mode,
                              theMode.modeColor, inMovie->world->pixMap, inMovie->clip ? &*inMovie->clip : nullptr);
    }
    SetMoviesError(theError);
}

OSErr MoviesError() { return State().moviesError; }

}  // namespace qt::engine
