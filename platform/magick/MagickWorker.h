// MagickCore's reads run in worker processes (mvmagick, platform/magick/worker/, started as
// platform/kernel/WorkerProcess.h says): some coders (JPEG 2000 through openjpeg among them) decode in one
// long call that nothing can interrupt, so the read runs where the call ends it at its deadline, with an
// address space bounded from the call's pixel limit. A worker starts MagickCore once, under the security
// policy its environment gives (MORVELLAN_MAGICK_POLICY), and serves reads one after another, making no
// process or thread; one whose read failed or passed its deadline is ended. This is what the server and the
// worker say to each other: a request and the picture's bytes; a reply with the exception the read raised
// and its images, each described by a record, its profiles and (unless the read only pinged) its pixels, in
// shared memory sent with the reply: the picture's own samples at 16 bits, or only what a drawing takes of
// them (PixelForm).
#pragma once

#include <cstdint>

namespace platform::magick {

constexpr const char* kProgram = "mvmagick";
constexpr const char* kPolicyVariable = "MORVELLAN_MAGICK_POLICY";
constexpr uint32_t kRequestMagic = 0x4D564D52;  // "RMVM"
constexpr uint32_t kReplyMagic = 0x4D564D41;    // "AMVM"
constexpr int kTextBytes = 256;
constexpr int kNameBytes = 64;

// How an image's pixels travel. A drawing takes 8-bit rows of a picture whatever its depth: blue, green, red
// and alpha bytes as MagickCore exports them from an RGB or gray picture, or cyan, magenta, yellow and black
// bytes from a CMYK one, which the server's colour management converts. Those are the very bytes the server
// would export from the 16-bit samples, in half their size or less. A picture of another colour space
// (transformed to sRGB on the server) comes as its samples whatever is asked. An information search reads
// pictures whole for what it reports of them, and takes no pixels.
enum class PixelForm : uint32_t {
    kNone,         // pinged: no pixels
    kShortRGBA,    // 16-bit red, green, blue, alpha
    kShortCMYKA,   // 16-bit cyan, magenta, yellow, black, alpha
    kCharBGRA,     // a drawing's: 8-bit blue, green, red, alpha
    kCharCMYK,     // a drawing's: 8-bit cyan, magenta, yellow, black
};

// Bytes a pixel of that form takes.
constexpr uint64_t PixelBytes(PixelForm inForm) {
    switch (inForm) {
        case PixelForm::kShortRGBA: return 8;
        case PixelForm::kShortCMYKA: return 10;
        case PixelForm::kCharBGRA:
        case PixelForm::kCharCMYK: return 4;
        case PixelForm::kNone: break;
    }
    return 0;
}

// What a request wants of a whole read's pixels.
enum : uint32_t {
    kSamples,  // the pictures' own (kShortRGBA, kShortCMYKA)
    kDrawing,  // as a drawing takes them (kCharBGRA, kCharCMYK, else the samples)
    kNoPixels, // none (kNone)
};

struct Request {
    uint32_t magic = kRequestMagic;
    uint32_t ping = 0;
    uint32_t pixels = kSamples;  // the pixels wanted of a whole read
    // > 0: a whole read pings the pictures first (every one, as a ping request would) and reads them whole
    // only when the ping raised nothing and its first picture has at most this many pixels; else the reply
    // is the ping's (Reply::pinged).
    int64_t pingFirst = 0;
    uint64_t scene = 0, numberScenes = 0;  // the first image read and how many (0: every one)
    char format[kNameBytes] = {};  // the coder's name, found by the server from the bytes
    int64_t maxPixels = 0;         // MagickCore's width and height limits
    int64_t deadlineMs = 0;        // CLOCK_MONOTONIC milliseconds (0: none)
    uint64_t memoryLimit = 0;      // the read's address space
    uint64_t byteCount = 0;
};

struct Reply {
    uint32_t magic = kReplyMagic;
    int32_t severity = 0;  // the read's exception (ExceptionType), 0: none
    char reason[kTextBytes] = {};
    char description[kTextBytes] = {};
    uint32_t imageCount = 0;
    uint32_t pinged = 0;        // 1: the images and the exception are those of the ping (pingFirst)
    uint64_t payloadBytes = 0;  // the images' records, profiles and pixels
};

// One image of the payload; its profiles follow (each a ProfileRecord and its bytes), then its pixels:
// columns x rows pixels of its form (none when pinged). Its colour space is the picture's as read.
struct ImageRecord {
    uint64_t columns = 0, rows = 0;
    uint64_t depth = 8;
    uint64_t colors = 0;
    uint64_t quality = 0;
    int32_t colorspace = 0, matte = 0, units = 0, orientation = 0, interlace = 0, compression = 0;
    double xResolution = 0, yResolution = 0;
    uint64_t pageWidth = 0, pageHeight = 0;
    int64_t pageX = 0, pageY = 0;
    uint16_t background[4] = {};  // red, green, blue, opacity
    uint64_t delay = 0, iterations = 0;
    int32_t dispose = 0;
    uint32_t profileCount = 0;
    PixelForm pixelForm = PixelForm::kNone;
    uint64_t pixelBytes = 0;
    char magick[kNameBytes] = {};
};

struct ProfileRecord {
    char name[kNameBytes] = {};
    uint64_t bytes = 0;
};

}  // namespace platform::magick
