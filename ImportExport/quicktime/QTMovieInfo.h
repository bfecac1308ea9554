// QTMovieInfo: the QuickTime movie information module (setting QTInfoMovies, default 0): one record for a
// movie the media engine opens, with its box, its duration as the record's time (seconds), 72 dpi, RGB and
// 32 bits; the format name "Movie". Bytes are measured through a temporary file named with the type's
// extension, deleted with the module. One thread.
#pragma once

#include "ImportExport/GraphicInfo.h"
#include "ImportExport/quicktime/QTMovieLoader.h"

#include <string>

class QTMovieInfo final : public QTMovieLoader, public GraphicInfo {
public:
    QTMovieInfo();
    void SetDeadline(const Deadline& inDeadline) override;
    void SetFile(const char* inPath) override;
    void SetData(const void* inData, int32_t inLength, const char* inType) override;
    // A movie is measured from its file.
    void SetFileBytes(const void*, int32_t, const char* inPath) override { SetFile(inPath); }
    const char* GetFormatName() override { return mName.c_str(); }

private:
    bool Fill();

    std::string mName;
};
