#include "platform/quicktime/codecs/CodecHost.h"

#include "platform/quicktime/QTErrors.h"
#include "platform/quicktime/codecs/FFmpegFrames.h"
#include "platform/quicktime/codecs/SampleTables.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace qt::codecs {

// The bytes a movie is read from (a context member, so outside the unnamed namespace).
struct MovieBytes {
    int file = -1;            // read with pread, or
    const uint8_t* data = nullptr;  // bytes in memory
    int64_t size = 0;
    int64_t at = 0;
};

namespace {

// The containers a movie may be: QuickTime and MPEG-4 (with their kin), AVI and MPEG.
constexpr const char* kContainerAllowList = "mov,mp4,m4a,3gp,3g2,mj2,avi,mpeg,mpegts,mpegvideo,m4v";
// The demuxer of QuickTime and MPEG-4 movies, whose sample tables are checked before it reads them.
constexpr const char* kQuickTimeDemuxer = "mov,mp4,m4a,3gp,3g2,mj2";
// The decoders the stream probe may open: none (a name no decoder has). Streams the probe finds late
// would get decoders without our bounds, and the one stream the engine decodes gets its own.
constexpr const char* kProbeDecoders = "-";
// The video decoders a movie may run.
constexpr AVCodecID kDecoderAllowList[] = {
    AV_CODEC_ID_H264,     AV_CODEC_ID_HEVC,   AV_CODEC_ID_MPEG4,    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,
    AV_CODEC_ID_MJPEG,    AV_CODEC_ID_PNG,    AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_QTRLE,      AV_CODEC_ID_SVQ1,
    AV_CODEC_ID_SVQ3,     AV_CODEC_ID_CINEPAK, AV_CODEC_ID_H263,    AV_CODEC_ID_MSMPEG4V3,  AV_CODEC_ID_MSVIDEO1,
    AV_CODEC_ID_RPZA,     AV_CODEC_ID_SMC,    AV_CODEC_ID_PRORES,   AV_CODEC_ID_DVVIDEO,    AV_CODEC_ID_VP8,
    AV_CODEC_ID_VP9,      AV_CODEC_ID_AV1,    AV_CODEC_ID_GIF,      AV_CODEC_ID_TIFF,       AV_CODEC_ID_BMP};
// The network a URL movie may reach: its bytes are fetched whole, then read as a file's are.
constexpr const char* kURLProtocols = "http,https,tcp,tls,ftp";
// Seconds a URL movie may take to answer when the thread has no deadline of its own.
constexpr int kURLTimeoutSeconds = 30;
// Packets read for one frame at most (a stream of packets that never make a frame ends here).
constexpr int kMaxPacketsPerFrame = 20000;
constexpr int kIOBufferSize = 64 * 1024;
// The bytes a URL movie may have: it is fetched whole into memory and read as a file is.
constexpr int64_t kMaxURLMovieBytes = int64_t(256) << 20;

// What the stream probe may read before the streams are taken as found: bytes, and microseconds of
// the movie's time (frames for the frame rate included).
constexpr int64_t kProbeBytes = 2 * 1024 * 1024;
constexpr int64_t kProbeMicroseconds = 2 * 1000000;
constexpr int kProbeFrameRateFrames = 4;
// Packets of the chosen stream its parser reads for the size the stream states.
constexpr int kSizePackets = 64;

bool DecoderAllowed(AVCodecID inCodec) {
    return std::find(std::begin(kDecoderAllowList), std::end(kDecoderAllowList), inCodec) != std::end(kDecoderAllowList);
}

// The names of the decoders the allow-list runs, as the libraries' codec_whitelist option takes them.
const std::string& DecoderNames() {
    static const std::string theNames = [] {
        std::string theList;
        for (const AVCodecID theID : kDecoderAllowList)
            if (const AVCodec* theCodec = avcodec_find_decoder(theID)) {
                if (!theList.empty()) theList += ',';
                theList += theCodec->name;
            }
        return theList;
    }();
    return theNames;
}

// The options every decoder the engine opens gets, the stream probe's included: only the allowed
// decoders, one thread, no picture above the thread's pixel limit.
void SetDecoderBounds(AVDictionary** ioOptions) {
    av_dict_set(ioOptions, "codec_whitelist", DecoderNames().c_str(), 0);
    av_dict_set(ioOptions, "threads", "1", 0);
    if (const int64_t theMax = Limits().maxPixels; theMax > 0)
        av_dict_set_int(ioOptions, "max_pixels", std::min<int64_t>(theMax, INT_MAX), 0);
}

// The demuxer opens nothing of its own: no other file, no URL.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

int Interrupted(void*) { return PastDeadline() ? 1 : 0; }


// Up to inSize bytes at inOffset: the count read, 0 at the end, negative on an error.
int64_t ReadSource(const MovieBytes& inSource, int64_t inOffset, uint8_t* outData, int64_t inSize) {
    if (inOffset < 0 || inOffset >= inSource.size) return 0;
    const int64_t theCount = std::min(inSize, inSource.size - inOffset);
    if (inSource.data != nullptr) {
        std::memcpy(outData, inSource.data + inOffset, size_t(theCount));
        return theCount;
    }
    int64_t theDone = 0;
    while (theDone < theCount) {
        const ssize_t theRead = pread(inSource.file, outData + theDone, size_t(theCount - theDone), inOffset + theDone);
        if (theRead < 0 && errno == EINTR) continue;
        if (theRead <= 0) return theDone > 0 ? theDone : theRead;
        theDone += theRead;
    }
    return theDone;
}

int ReadBytes(void* inOpaque, uint8_t* outData, int inSize) {
    auto* theSource = static_cast<MovieBytes*>(inOpaque);
    if (PastDeadline()) return AVERROR_EXIT;
    const int64_t theRead = ReadSource(*theSource, theSource->at, outData, inSize);
    if (theRead <= 0) return theRead == 0 ? AVERROR_EOF : AVERROR(EIO);
    theSource->at += theRead;
    return int(theRead);
}

int64_t SeekBytes(void* inOpaque, int64_t inOffset, int inWhence) {
    auto* theSource = static_cast<MovieBytes*>(inOpaque);
    if (inWhence & AVSEEK_SIZE) return theSource->size;
    int64_t theBase = 0;
    switch (inWhence & ~AVSEEK_FORCE) {
        case SEEK_SET: theBase = 0; break;
        case SEEK_CUR: theBase = theSource->at; break;
        case SEEK_END: theBase = theSource->size; break;
        default: return AVERROR(EINVAL);
    }
    if ((inOffset > 0 && theBase > INT64_MAX - inOffset) || theBase + inOffset < 0) return AVERROR(EINVAL);
    theSource->at = theBase + inOffset;
    return theSource->at;
}

OSErr ErrorOf(int inResult) {
    if (inResult == AVERROR(ENOMEM)) return kMemFull;
    if (inResult == AVERROR_EXIT || PastDeadline()) return kTimedOut;
    return kNoMovieFound;
}

}  // namespace

struct MovieDecoder::Context {
    std::vector<uint8_t> fetched;  // a URL movie's bytes, which source reads
    MovieBytes source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    CodecContextPtr decoder;
    int stream = -1;
    double shownAt = -1;  // the time of the frame last given
    MovieFrame shown;

    ~Context() {
        if (format != nullptr) avformat_close_input(&format);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (source.file >= 0) close(source.file);
    }
};

namespace {

// The video stream the engine decodes: of the streams whose decoder is allowed (cover pictures aside),
// the largest the container states, the first among equals. Every other stream is discarded, so that the
// probe and the reads pass over it.
OSErr ChooseStream(MovieDecoder::Context& ioContext) {
    AVFormatContext* theFormat = ioContext.format;
    bool theVideo = false;
    int64_t theArea = -1;
    ioContext.stream = -1;
    for (unsigned i = 0; i < theFormat->nb_streams; ++i) {
        const AVStream* theStream = theFormat->streams[i];
        const AVCodecParameters* theParameters = theStream->codecpar;
        if (theParameters->codec_type != AVMEDIA_TYPE_VIDEO || (theStream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        theVideo = true;
        const int64_t thisArea = int64_t(std::max(0, theParameters->width)) * std::max(0, theParameters->height);
        if (DecoderAllowed(theParameters->codec_id) && thisArea > theArea) {
            theArea = thisArea;
            ioContext.stream = int(i);
        }
    }
    for (unsigned i = 0; i < theFormat->nb_streams; ++i)
        theFormat->streams[i]->discard = int(i) == ioContext.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (ioContext.stream < 0) return theVideo ? kCantFindHandler : kNoVideoTrack;
    return kNoErr;
}

struct ParserClose {
    void operator()(AVCodecParserContext* inParser) const { av_parser_close(inParser); }
};

// The picture size the chosen stream's own headers state (its sequence header, parameter sets), read by
// its parser from its first packets, before anything is decoded: a container may state another size,
// and a program or transport stream states none. 0 x 0 when the codec has no parser or none came.
OSErr StreamSize(MovieDecoder::Context& c, int& outWidth, int& outHeight) {
    outWidth = outHeight = 0;
    const AVCodecParameters* theParameters = c.format->streams[c.stream]->codecpar;
    const std::unique_ptr<AVCodecParserContext, ParserClose> theParser(av_parser_init(theParameters->codec_id));
    if (!theParser) return kNoErr;
    theParser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    CodecContextPtr theCodec(avcodec_alloc_context3(nullptr));
    PacketPtr thePacket(av_packet_alloc());
    if (!theCodec || !thePacket) return kMemFull;
    if (avcodec_parameters_to_context(theCodec.get(), theParameters) < 0) return kCodecErr;
    theCodec->width = theCodec->height = 0;
    for (int thePackets = 0, theReads = 0; thePackets < kSizePackets && theReads < kMaxPacketsPerFrame && outWidth <= 0;
         ++theReads) {
        if (PastDeadline()) return kTimedOut;
        const int theRead = av_read_frame(c.format, thePacket.get());
        if (theRead == AVERROR_EXIT) return kTimedOut;
        if (theRead < 0) break;
        if (thePacket->stream_index == c.stream) {
            ++thePackets;
            uint8_t* theOut = nullptr;
            int theOutSize = 0;
            av_parser_parse2(theParser.get(), theCodec.get(), &theOut, &theOutSize, thePacket->data, thePacket->size,
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            outWidth = theParser->width > 0 ? theParser->width : theCodec->width;
            outHeight = theParser->height > 0 ? theParser->height : theCodec->height;
        }
        av_packet_unref(thePacket.get());
    }
    if (outWidth <= 0 || outHeight <= 0) outWidth = outHeight = 0;
    return kNoErr;
}

// Opens the decoder of the chosen stream with the bounds, once its size is known and allowed.
OSErr OpenDecoder(MovieDecoder::Context& ioContext) {
    AVStream* theStream = ioContext.format->streams[ioContext.stream];
    int theWidth = 0, theHeight = 0;
    if (const OSErr theError = StreamSize(ioContext, theWidth, theHeight)) return theError;
    if (theWidth > 0 && !SizeAllowed(theWidth, theHeight)) return kMemFull;
    AVCodecParameters* theParameters = theStream->codecpar;
    if (theParameters->width <= 0 || theParameters->height <= 0) {
        theParameters->width = theWidth;
        theParameters->height = theHeight;
    }
    if (!SizeAllowed(theParameters->width, theParameters->height)) return kMemFull;
    const AVCodec* theCodec = avcodec_find_decoder(theParameters->codec_id);
    if (theCodec == nullptr) return kCantFindHandler;
    ioContext.decoder.reset(avcodec_alloc_context3(theCodec));
    if (!ioContext.decoder) return kMemFull;
    if (avcodec_parameters_to_context(ioContext.decoder.get(), theParameters) < 0) return kCodecErr;
    AVDictionary* theOptions = nullptr;
    SetDecoderBounds(&theOptions);
    const int theResult = avcodec_open2(ioContext.decoder.get(), theCodec, &theOptions);
    av_dict_free(&theOptions);
    if (theResult < 0) return kCodecErr;
    return kNoErr;
}

// Each stream a movie has, and the size the container states for each video stream, within the bounds.
OSErr StreamsAllowed(const AVFormatContext& inFormat) {
    if (inFormat.nb_streams > unsigned(kMaxMovieTracks)) {
        Refuse("The movie has more than 64 tracks.");
        return kMemFull;
    }
    for (unsigned i = 0; i < inFormat.nb_streams; ++i) {
        const AVCodecParameters* theParameters = inFormat.streams[i]->codecpar;
        if (theParameters->codec_type == AVMEDIA_TYPE_VIDEO && theParameters->width > 0 && theParameters->height > 0 &&
            !SizeAllowed(theParameters->width, theParameters->height))
            return kMemFull;
    }
    return kNoErr;
}

// Over our own bytes: the container found by its bytes, and a QuickTime or MPEG-4 movie's sample tables
// checked before its demuxer reads them.
OSErr FindContainer(MovieDecoder::Context& ioContext, const AVInputFormat*& outFormat) {
    const int theResult = av_probe_input_buffer2(ioContext.io, &outFormat, "", nullptr, 0, 0);
    if (theResult < 0 || outFormat == nullptr) return ErrorOf(theResult < 0 ? theResult : AVERROR_INVALIDDATA);
    if (std::strcmp(outFormat->name, kQuickTimeDemuxer) != 0) return kNoErr;
    const MovieBytes& theSource = ioContext.source;
    return CheckSampleTables(
        [&](int64_t inOffset, uint8_t* outData, int64_t inSize) { return ReadSource(theSource, inOffset, outData, inSize); },
        theSource.size);
}

OSErr OpenFormat(MovieDecoder::Context& ioContext) {
    const AVInputFormat* theContainer = nullptr;
    if (const OSErr theError = FindContainer(ioContext, theContainer)) return theError;
    ioContext.format = avformat_alloc_context();
    if (ioContext.format == nullptr) return kMemFull;
    AVFormatContext* theFormat = ioContext.format;
    theFormat->interrupt_callback = AVIOInterruptCB{Interrupted, nullptr};
    theFormat->format_whitelist = av_strdup(kContainerAllowList);
    theFormat->codec_whitelist = av_strdup(kProbeDecoders);
    theFormat->probesize = kProbeBytes;
    theFormat->max_analyze_duration = kProbeMicroseconds;
    theFormat->fps_probe_size = kProbeFrameRateFrames;
    AVDictionary* theOptions = nullptr;
    av_dict_set(&theOptions, "enable_drefs", "0", 0);
    av_dict_set(&theOptions, "use_absolute_path", "0", 0);
    theFormat->pb = ioContext.io;
    theFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    theFormat->io_open = RefuseOpen;
    theFormat->protocol_whitelist = av_strdup("none");
    int theResult = avformat_open_input(&ioContext.format, "", theContainer, &theOptions);
    av_dict_free(&theOptions);
    if (theResult < 0) return ErrorOf(theResult);  // the context was freed
    if (PastDeadline()) return kTimedOut;
    // The streams a header states are bounded and chosen from before the probe; in a container without
    // one (program and transport streams) they appear as the probe reads, and are bounded and chosen from
    // after it. The probe decodes nothing either way.
    if (const OSErr theError = StreamsAllowed(*ioContext.format)) return theError;
    if (!(ioContext.format->ctx_flags & AVFMTCTX_NOHEADER)) ChooseStream(ioContext);
    theResult = avformat_find_stream_info(ioContext.format, nullptr);
    if (theResult < 0) return ErrorOf(theResult);
    if (PastDeadline()) return kTimedOut;
    if (const OSErr theError = StreamsAllowed(*ioContext.format)) return theError;
    if (const OSErr theError = ChooseStream(ioContext)) return theError;
    return OpenDecoder(ioContext);
}

OSErr OpenOver(std::unique_ptr<MovieDecoder::Context> ioContext, std::unique_ptr<MovieDecoder::Context>& outContext) {
    auto* theBuffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (theBuffer == nullptr) return kMemFull;
    ioContext->io = avio_alloc_context(theBuffer, kIOBufferSize, 0, &ioContext->source, ReadBytes, nullptr, SeekBytes);
    if (ioContext->io == nullptr) {
        av_free(theBuffer);
        return kMemFull;
    }
    const OSErr theError = OpenFormat(*ioContext);
    if (theError != kNoErr) return theError;
    outContext = std::move(ioContext);
    return kNoErr;
}

}  // namespace

MovieDecoder::MovieDecoder(std::unique_ptr<Context> inContext) : mContext(std::move(inContext)) {}
MovieDecoder::~MovieDecoder() = default;

OSErr MovieDecoder::OpenFile(int inFile, std::unique_ptr<MovieDecoder>& outReader) {
    auto theContext = std::make_unique<Context>();
    theContext->source.file = inFile;
    const off_t theSize = lseek(inFile, 0, SEEK_END);
    if (theSize < 0) return kIOErr;
    theContext->source.size = theSize;
    std::unique_ptr<Context> theOpened;
    const OSErr theError = OpenOver(std::move(theContext), theOpened);
    if (theError != kNoErr) return theError;
    outReader.reset(new MovieDecoder(std::move(theOpened)));
    return kNoErr;
}

OSErr MovieDecoder::OpenBytes(const uint8_t* inData, size_t inSize, std::unique_ptr<MovieDecoder>& outReader) {
    auto theContext = std::make_unique<Context>();
    theContext->source.data = inData;
    theContext->source.size = int64_t(inSize);
    std::unique_ptr<Context> theOpened;
    const OSErr theError = OpenOver(std::move(theContext), theOpened);
    if (theError != kNoErr) return theError;
    outReader.reset(new MovieDecoder(std::move(theOpened)));
    return kNoErr;
}

namespace {

struct IOClose {
    void operator()(AVIOContext* inIO) const {
        AVIOContext* theIO = inIO;
        avio_closep(&theIO);
    }
};

// A URL movie's bytes, fetched whole (at most kMaxURLMovieBytes) under the thread's deadline, or 30 s
// without one.
OSErr FetchURL(const std::string& inURL, std::vector<uint8_t>& outBytes) {
    AVDictionary* theOptions = nullptr;
    av_dict_set(&theOptions, "protocol_whitelist", kURLProtocols, 0);
    av_dict_set_int(&theOptions, "rw_timeout", int64_t(kURLTimeoutSeconds) * 1000000, 0);
    av_dict_set_int(&theOptions, "timeout", int64_t(kURLTimeoutSeconds) * 1000000, 0);
    const AVIOInterruptCB theInterrupt{Interrupted, nullptr};
    AVIOContext* theOpened = nullptr;
    const int theResult = avio_open2(&theOpened, inURL.c_str(), AVIO_FLAG_READ, &theInterrupt, &theOptions);
    av_dict_free(&theOptions);
    if (theResult < 0) return theResult == AVERROR_EXIT || PastDeadline() ? kTimedOut : kCouldNotGetData;
    const std::unique_ptr<AVIOContext, IOClose> theIO(theOpened);
    outBytes.clear();
    for (;;) {
        if (PastDeadline()) return kTimedOut;
        const size_t theAt = outBytes.size();
        if (theAt > size_t(kMaxURLMovieBytes)) return kMemFull;
        outBytes.resize(theAt + kIOBufferSize);
        const int theRead = avio_read(theIO.get(), outBytes.data() + theAt, kIOBufferSize);
        outBytes.resize(theAt + size_t(std::max(theRead, 0)));
        if (theRead == AVERROR_EOF || theRead == 0) break;
        if (theRead < 0) return theRead == AVERROR_EXIT || PastDeadline() ? kTimedOut : kCouldNotGetData;
    }
    return outBytes.empty() ? kNoMovieFound : kNoErr;
}

}  // namespace

OSErr MovieDecoder::OpenURL(const std::string& inURL, std::unique_ptr<MovieDecoder>& outReader) {
    static constexpr const char* kSchemes[] = {"http://", "https://", "ftp://"};
    const bool theAllowed = std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](const char* inScheme) {
        return inURL.size() > std::strlen(inScheme) && strncasecmp(inURL.c_str(), inScheme, std::strlen(inScheme)) == 0;
    });
    if (!theAllowed) return kCouldNotGetData;
    auto theContext = std::make_unique<Context>();
    try {
        if (const OSErr theError = FetchURL(inURL, theContext->fetched)) return theError;
    } catch (const std::bad_alloc&) {
        return kMemFull;
    }
    theContext->source.data = theContext->fetched.data();
    theContext->source.size = int64_t(theContext->fetched.size());
    std::unique_ptr<Context> theOpened;
    const OSErr theError = OpenOver(std::move(theContext), theOpened);
    if (theError != kNoErr) return theError;
    outReader.reset(new MovieDecoder(std::move(theOpened)));
    return kNoErr;
}

int32_t MovieDecoder::Width() const { return mContext->decoder->width; }
int32_t MovieDecoder::Height() const { return mContext->decoder->height; }

double MovieDecoder::Duration() const {
    const AVFormatContext* theFormat = mContext->format;
    if (theFormat->duration > 0) return double(theFormat->duration) / AV_TIME_BASE;
    const AVStream* theStream = theFormat->streams[mContext->stream];
    if (theStream->duration > 0) return double(theStream->duration) * av_q2d(theStream->time_base);
    return 0;
}

// The movie's clock: the denominator of the chosen stream's time base, in whose units each of the
// stream's times is whole (30000 for 29.97 frames a second in MPEG-4, 90000 in program and transport
// streams), raised to a multiple of at least 600 units a second. Where the duration would not fit in
// 31 bits of such units, the frame rate's numerator (the frames' own grid), else as fine as fits.
int32_t MovieDecoder::TimeScale() const {
    constexpr int64_t kLeast = 600;
    const AVStream* theStream = mContext->format->streams[mContext->stream];
    const double theDuration = std::max(Duration(), 1.0);
    const auto Fits = [&](int64_t inScale) { return inScale > 0 && theDuration * double(inScale) <= double(INT32_MAX); };
    int64_t theScale = theStream->time_base.num > 0 ? theStream->time_base.den : 0;
    if (theScale > 0 && theScale < kLeast) theScale *= (kLeast + theScale - 1) / theScale;
    if (Fits(theScale)) return int32_t(theScale);
    const AVRational theRate = av_guess_frame_rate(mContext->format, mContext->format->streams[mContext->stream], nullptr);
    if (theRate.den > 0 && Fits(theRate.num)) return theRate.num;
    return int32_t(std::max(1.0, std::floor(double(INT32_MAX) / theDuration)));
}

int32_t MovieDecoder::StreamCount() const { return int32_t(mContext->format->nb_streams); }

bool MovieDecoder::IsVideoStream(int32_t inIndex) const {
    return inIndex >= 0 && inIndex < StreamCount() &&
           mContext->format->streams[inIndex]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

namespace {

// Seconds a late first frame sends the seek further back, doubled at each step, before the start is tried.
constexpr double kSeekStepsBack[] = {0, 1, 2, 4, 8, 16};

// Where a seek goes: the key frame at or before a time (seconds on the stream's clock), or the first byte.
struct SeekStep {
    double seconds = 0;
    bool firstByte = false;
    bool atStart = false;
};

bool SeekStreamTo(MovieDecoder::Context& c, const SeekStep& inStep) {
    if (inStep.firstByte) return av_seek_frame(c.format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    const double theBase = av_q2d(c.format->streams[c.stream]->time_base);
    const auto theTimestamp = int64_t(std::clamp(inStep.seconds / theBase, -9.0e18, 9.0e18));
    return av_seek_frame(c.format, c.stream, theTimestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

// Decodes from where the demuxer stands, keeping in ioKept the last frame that starts at or before
// inTarget (seconds on the stream's clock). A frame without a time follows the one before it by a frame's
// duration; the first one is taken to be at inFirstTime when that is given, else to lie after the target.
// outLate when the first frame already starts after the target or no frame came.
OSErr DecodeToTime(MovieDecoder::Context& c, double inTarget, std::optional<double> inFirstTime, AVFrame& ioKept,
                   bool& outLate) {
    AVStream* theStream = c.format->streams[c.stream];
    const double theBase = av_q2d(theStream->time_base);
    const AVRational theRate = av_guess_frame_rate(c.format, theStream, nullptr);
    const double theFrameTime = theRate.num > 0 && theRate.den > 0 ? av_q2d(av_inv_q(theRate)) : 0.0;
    // A stream whose frame period is no whole number of its ticks (59.94 frames a second on a clock of
    // 90 kHz) stores each frame's start rounded to a tick, and the time asked comes in whole ticks: a frame
    // stored up to a tick after it starts then.
    double theSlack = 0;
    if (theRate.num > 0 && theRate.den > 0 && theStream->time_base.num > 0) {
        const int64_t thePeriod = int64_t(theRate.den) * theStream->time_base.den;  // in ticks x theTick
        const int64_t theTick = int64_t(theRate.num) * theStream->time_base.num;
        if (thePeriod % theTick != 0 && thePeriod >= 8 * theTick) theSlack = theBase;
    }
    avcodec_flush_buffers(c.decoder.get());
    av_frame_unref(&ioKept);
    outLate = true;

    PacketPtr thePacket(av_packet_alloc());
    FramePtr theFrame(av_frame_alloc());
    if (!thePacket || !theFrame) return kMemFull;
    bool theHave = false, theDone = false, theDraining = false;
    double theLastTime = 0;
    for (int thePackets = 0; !theDone && thePackets < kMaxPacketsPerFrame; ++thePackets) {
        if (PastDeadline()) return kTimedOut;
        if (!theDraining) {
            const int theRead = av_read_frame(c.format, thePacket.get());
            if (theRead < 0) {
                if (theRead == AVERROR_EXIT) return kTimedOut;
                theDraining = true;
                avcodec_send_packet(c.decoder.get(), nullptr);
            } else {
                if (thePacket->stream_index == c.stream) avcodec_send_packet(c.decoder.get(), thePacket.get());
                av_packet_unref(thePacket.get());
            }
        }
        for (;;) {
            const int theResult = avcodec_receive_frame(c.decoder.get(), theFrame.get());
            if (theResult == AVERROR(EAGAIN)) break;
            if (theResult < 0) {
                theDone = true;  // end of stream, or a decoder that gives up
                break;
            }
            const int64_t thePTS = theFrame->best_effort_timestamp;
            double theTime = theHave ? theLastTime + theFrameTime : inFirstTime.value_or(inTarget + 1);
            if (thePTS != AV_NOPTS_VALUE) theTime = double(thePTS) * theBase;
            theLastTime = theTime;
            if (theTime > inTarget + theSlack + 1e-9) {
                theDone = true;
                if (theHave) break;  // the kept frame is the one shown at the time
            } else if (!theHave) {
                outLate = false;
            }
            // A late first frame is kept all the same: it may be the best the stream has.
            av_frame_unref(&ioKept);
            av_frame_move_ref(&ioKept, theFrame.get());
            theHave = true;
            if (theDone) break;
        }
    }
    return kNoErr;
}

}  // namespace

OSErr MovieDecoder::FrameAt(double inSeconds, MovieFrame& outFrame) {
    Context& c = *mContext;
    if (c.shownAt == inSeconds && !c.shown.bgra.empty()) {
        outFrame = c.shown;
        return kNoErr;
    }
    const AVStream* theStream = c.format->streams[c.stream];
    const double theBase = av_q2d(theStream->time_base);
    if (!(theBase > 0) || !std::isfinite(inSeconds) || inSeconds < 0) return kParamErr;
    const double theStart = theStream->start_time == AV_NOPTS_VALUE ? 0.0 : double(theStream->start_time) * theBase;
    const double theTarget = std::min(inSeconds + theStart, 9.0e18 * theBase);

    // Some demuxers (MPEG program and transport streams) land after the asked time when they seek back,
    // or on a frame the decoder cannot start from: then the seek goes back further, at last to the start.
    std::vector<SeekStep> theSteps;
    for (const double theBack : kSeekStepsBack)
        if (theTarget - theBack > theStart) theSteps.push_back({theTarget - theBack});
    theSteps.push_back({theStart, false, true});
    if (!(c.format->iformat->flags & AVFMT_NO_BYTE_SEEK)) theSteps.push_back({theStart, true, true});

    FramePtr theKept(av_frame_alloc());
    if (!theKept) return kMemFull;
    bool theSought = false, theLate = false;
    for (const SeekStep& theStep : theSteps) {
        if (!SeekStreamTo(c, theStep)) continue;
        theSought = true;
        const OSErr theError =
            DecodeToTime(c, theTarget, theStep.atStart ? std::optional(theStart) : std::nullopt, *theKept, theLate);
        if (theError != kNoErr) return theError;
        if (!theLate) break;
    }
    if (!theSought) {
        // A container that cannot seek is read from where it stands.
        const OSErr theError = DecodeToTime(c, theTarget, theTarget, *theKept, theLate);
        if (theError != kNoErr) return theError;
    }
    if (theKept->buf[0] == nullptr) return kCodecErr;
    if (!SizeAllowed(theKept->width, theKept->height)) return kMemFull;
    MovieFrame theResult;
    const OSErr theError = FrameToBGRA(*theKept, theResult.bgra, theResult.hasAlpha);
    if (theError != kNoErr) return theError;
    theResult.width = theKept->width;
    theResult.height = theKept->height;
    c.shown = theResult;
    c.shownAt = inSeconds;
    outFrame = std::move(theResult);
    return kNoErr;
}

}  // namespace qt::codecs
