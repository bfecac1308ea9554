// QTMovieImporter: the QuickTime movie module ("QTM") of the drawing operation: draws the frame of a movie
// shown at the "time" parameter (seconds), through the media engine. Enabled by the setting QTImportMovies
// (default 0). A movie given as bytes is written to a temporary file first (deleted with the module).
// The frame is drawn at its natural size into a bitmap the drawer places (CanTransform 0), through the
// graphics mode of the parameters on every track; a source rectangle narrower than the movie clips it.
//
// Errors as QTComponent; the drawer moves them into its list. Life as Importer; one thread.
#pragma once

#include "ImportExport/Importer.h"
#include "ImportExport/quicktime/QTMovieLoader.h"

class QTMovieImporter final : public QTMovieLoader, public Importer {
public:
    QTMovieImporter() = default;

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const void* inData, int32_t inLength) override;
    // A file is opened by its path: the engine reads it itself.
    DecodeStatus OpenFileBytes(const void*, int32_t, const char* inPath) override { return OpenFile(inPath); }
    // Takes the type ("type", else the file's name), the time and the time-out from the draw, and bounds
    // the engine's decoding on this thread by the time-out; the drawer places the frame.
    Placement DrawOnto(ImportTarget& ioTarget) override;

    int32_t GetQTError() override { return osErr; }
    int32_t GetWinError() override { return winErr; }
    IntRect GetNaturalRect() override;
    int CanTransform() override { return 0; }
    const char* GetRefusalText() override { return EngineRefusal(); }
    // A target without pixels is first sized to the movie's box at 32 bits.
    void Draw(Bitmap* inTarget, Params* inParams) override;

    void SetTime(float inSeconds) { mTime = inSeconds; }

private:
    float mTime = 0.0f;
};
