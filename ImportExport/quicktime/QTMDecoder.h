// QTMDecoder: the QuickTime movie module of the decoder factory ("QTM"; its type answers QTI's, 9). It
// recognises and measures the movies the media engine opens: Load sets the movie's box at the "time"
// parameter and the format code MOVIE; it cannot draw (CanDraw 0), so the drawing operation draws the frame
// through the movie import module. Bytes are written to a temporary file first (named with the type's
// extension), deleted with the decoder. Ownership and threads as ImageDecoder says.
#pragma once

#include "ImportExport/ImageDecoder.h"
#include "ImportExport/quicktime/QTMovieLoader.h"

#include <memory>

class QTMDecoder;

// The movie behind a QTMDecoder.
class QTMovieSource final : public QTMovieLoader {
public:
    // The movie's work ends at the decoder's "timeout" parameter.
    explicit QTMovieSource(QTMDecoder& inDecoder);
    // Fills the decoder from the movie at the "time" parameter; false for inFlag 0, a movie that does not
    // open or has no time scale, or a failed duration.
    bool Load(int32_t inFlag);

private:
    QTMDecoder& mDecoder;
};

class QTMDecoder final : public ImageDecoder {
public:
    QTMDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~QTMDecoder() override;

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // A movie is opened by its path, not from bytes.
    DecodeStatus OpenFileBytes(const char*, int32_t, const char* inPath) override { return OpenFile(inPath); }
    // Once; later calls answer the first result.
    DecodeStatus Load(int32_t inArgument) override;
    DecoderType GetType() override { return DecoderType::kQTI; }

private:
    std::unique_ptr<QTMovieSource> mQTMovie;
};
