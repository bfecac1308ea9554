// QTMovieLoader: the movie the QuickTime movie modules share: opened from a file, an http, ftp or rtsp
// address, or bytes written to a temporary file named with the type's extension (deleted with the loader),
// and set to a time. The engine finds the frame shown at that time as a player does (from the key frame
// at or before it). Errors as QTComponent. One thread.
#pragma once

#include "ImportExport/quicktime/QTComponent.h"
#include "Utilities/Files/TempFiles.h"
#include "Utilities/Geometry/IntRect.h"

#include <memory>
#include <string>

class QTMovieLoader : public QTComponent {
public:
    QTMovieLoader() = default;
    ~QTMovieLoader() override;

    void SetPath(const char* inPath) { mFilePath = inPath ? inPath : ""; }
    // The bytes must outlive the loader; the type's extension names the temporary file.
    void SetBytes(const void* inData, int32_t inLength, const char* inType);
    void SetType(const char* inType) { mType = inType ? inType : ""; }

    // Writes the bytes to a temporary file when there are bytes and no path yet.
    void WriteDataToTempFile();
    // Once: opens the movie, sets it to inSeconds (the "time" parameter, a float: to the movie's unit
    // within the float's precision) and reads its box; false on an error. A temporary file the engine
    // cannot find is reported to the event log.
    bool LoadMovie(float inSeconds);

    qt::Movie GetMovie() const { return mMovie; }
    const IntRect& GetMovieRect() const { return mMovieRect; }
    const std::string& GetPath() const { return mFilePath; }
    // Disposes the movie and deletes the temporary file; the loader may be given a new source.
    void Reset();

protected:
    // Keeps the engine's movie error when there is one; true when there is none.
    bool MovieStepTook();

private:
    std::string mFilePath;
    const void* mData = nullptr;
    int32_t mLength = 0;
    std::string mType;
    std::unique_ptr<TempFile> mTempFile;  // the file made from the bytes
    qt::Movie mMovie = nullptr;
    IntRect mMovieRect;
};
