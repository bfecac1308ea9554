// The frames of a movie, read in the codec library (codecs/MovieDecoder.cpp) with libavformat and
// libavcodec; the reader forwards to it through the codec table (CodecTable.h).
//
// A movie from a file is read through an I/O context of our own over that file's descriptor: the
// demuxer gets no protocol and cannot open another file (data references to other files or URLs inside
// the movie fail), only the container formats of the allow-list are taken, and only the video decoders
// of the decoder allow-list run, on one stream the reader chooses (the probe of the streams decodes
// nothing); a QuickTime or MPEG-4 movie's sample tables are checked against its file before the demuxer
// reads them (codecs/SampleTables.h). A movie from a URL (http, https, ftp) is the one road to the
// network: its bytes are fetched whole into memory (256 MB at most) under the calling thread's deadline,
// then read and checked as a file's are.
#pragma once

#include "platform/quicktime/QTTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace qt::engine {

struct MovieFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;  // rows of width x 4 bytes, top first
    bool hasAlpha = false;
};

class MovieReader {
public:
    // Takes the descriptor (closed with the reader).
    static OSErr OpenFile(int inFile, std::unique_ptr<MovieReader>& outReader);
    static OSErr OpenURL(const std::string& inURL, std::unique_ptr<MovieReader>& outReader);
    // A reader over bytes in memory that must outlive it (for fuzzing the demuxers and decoders).
    static OSErr OpenBytes(const uint8_t* inData, size_t inSize, std::unique_ptr<MovieReader>& outReader);
    ~MovieReader();

    int32_t Width() const;
    int32_t Height() const;
    // In seconds; 0 when the container does not say.
    double Duration() const;
    // Units a second in which the chosen stream's frame times are whole (see MovieDecoder::TimeScale).
    int32_t TimeScale() const;
    // The number of streams; Track i (0-based) is a video stream or not.
    int32_t StreamCount() const;
    bool IsVideoStream(int32_t inIndex) const;
    // The frame shown at the time (seconds): the last one starting at or before it.
    OSErr FrameAt(double inSeconds, MovieFrame& outFrame);

    struct Context;

private:
    explicit MovieReader(std::unique_ptr<Context> inContext);
    std::unique_ptr<Context> mContext;
};

}  // namespace qt::engine
