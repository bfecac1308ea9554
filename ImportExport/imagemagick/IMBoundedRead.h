// One ImageMagick read held to a call's deadline. Some coders (JPEG 2000 through openjpeg among them)
// decode in one long call that nothing can interrupt, so the read runs in a MagickCore worker process
// (platform/magick/MagickWorker.h), pre-started, unprivileged and capped in memory from the pixel limit,
// which the call ends when its deadline passes: nothing is left running after its caller. The worker's
// images come back as records, profiles and pixels and are made into an image list here; every number in
// them is checked before it is used. A read for a drawing brings only the 8-bit rows the drawing takes of
// each picture (IMDrawingRows), which stay in the reply they came in, beside images made without pixels; a
// read for what is known of the pictures brings no pixels at all.
#pragma once

#include "Utilities/Threads/Deadline.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct _ExceptionInfo;
struct _Image;
struct _ImageInfo;

enum class IMReadEnd { kRead, kTimedOut };

// What a whole read brings of the pictures' pixels.
enum class IMReadPixels {
    kSamples,  // their own samples, in the images
    kDrawing,  // the rows a drawing takes (IMDrawingRows); the samples of a picture it cannot take straight
    kNone,     // none: images made without pixels
};

// The rows a drawing takes of each image of a read: 4 bytes a pixel (blue, green, red, alpha; cyan, magenta,
// yellow, black for a CMYK picture), the image's columns wide, its rows one after another, as
// IMExportBGRA takes them. An image of none (its colour space is neither RGB, gray nor CMYK) has its
// pixels.
struct IMDrawingRows {
    struct Rows {
        const _Image* image = nullptr;
        std::span<const uint8_t> bytes;
    };
    std::shared_ptr<const void> reply;  // what holds the bytes
    std::vector<Rows> images;

    // The image's rows, or null when it has none.
    const uint8_t* Of(const _Image* inImage) const;
    void Clear() { reply.reset(), images.clear(); }
};

// The image list read from the bytes with the record's format and ping, or null with the reason in
// ioException. The record is the caller's and stays so; the list is the caller's. The pixel limit (0: none)
// bounds MagickCore's width and height and the worker's memory. The drawing's rows (kDrawing) go to
// outDrawing (cleared first), which must then be given; they live as long as it holds them. A whole read
// with inPingFirst > 0 is measured first in the worker, as a ping read is: it goes on only when the ping
// raised nothing and the first picture has at most inPingFirst pixels, else the images and the exception
// are the ping's, and outPinged (when given) says so.
IMReadEnd IMReadBounded(const _ImageInfo* inInfo, std::span<const uint8_t> inBytes, int64_t inMaxPixels,
                        const Deadline& inDeadline, _ExceptionInfo* ioException, _Image*& outImages,
                        IMReadPixels inPixels = IMReadPixels::kSamples, IMDrawingRows* outDrawing = nullptr,
                        int64_t inPingFirst = 0, bool* outPinged = nullptr);
