// IMReader: reads pictures with ImageMagick from a file or a block of memory, for the ImageMagick
// decoder, import route and information module.
//
// Only bytes reach ImageMagick: a file is mapped and read as data, and the caller's type text is never
// handed on (it only names the data in error texts). The format is detected from the bytes and must be
// an allowed raster format that none of the library's own modules reads; anything else (SVG, MVG,
// MSL, text, "label:", URLs, page descriptions ...) is refused before a coder runs. With quick reading
// on, only the pictures' headers are read (sizes, no pixels).
//
// Every read is bounded (SetPixelLimit, SetDeadline): a JPEG 2000 picture whose header states more samples than four a
// pixel within the pixel limit, or samples deeper than 16 bits, is refused before a decoder sees it;
// MagickCore's own limits keep every picture's side within the pixel limit and its pixels off the disk;
// and the read ends at the deadline (IMBoundedRead.h).
//
// Errors are kept as ImageMagick exception records: GetErrorText gives the reason, or null when there
// is none (a delegate warning, 315, is no failure). The reader owns its image list until Clear or its
// end. One thread at a time.
#pragma once

#include "ImportExport/imagemagick/IMBoundedRead.h"
#include "Utilities/Threads/Deadline.h"

#include <algorithm>
#include <cstdint>
#include <string>

struct _ExceptionInfo;
struct _Image;
struct IntRect;

class IMReader {
public:
    IMReader();
    virtual ~IMReader();
    IMReader(const IMReader&) = delete;
    IMReader& operator=(const IMReader&) = delete;

    // Forgets the pictures and the error.
    void Clear();
    void SetQuickRead(int inQuick) { mQuickRead = inQuick; }
    // The bounds of the reads that follow: the pixel limit (MaxSize squared until set) and the call's
    // deadline (none until set).
    void SetPixelLimit(int64_t inMaxPixels) { mMaxPixels = inMaxPixels; }
    void SetDeadline(const Deadline& inDeadline) { mDeadline = inDeadline; }
    // The picture (from 1) a whole read is for: the coder reads the pictures up to it and none after,
    // and the areas of those it reads together are held to twice the pixel limit before it starts
    // (StatedImages.h). 0 (until set): every picture.
    void SetWantedImage(int32_t inNumber) { mWanted = std::max(inNumber, int32_t(0)); }
    // What whole reads bring of the pictures' pixels (IMBoundedRead.h): their samples (until set); only
    // what a drawing takes of each picture, its 8-bit rows (DrawingRows) beside an image made without
    // pixels, where its colour space lets the drawing take them straight (RGB, gray, CMYK); or none.
    void SetPixels(IMReadPixels inPixels) { mPixels = inPixels; }
    // The drawing rows of a picture of the last read (as IMExportBGRA takes them), or null: it has its pixels.
    const uint8_t* DrawingRows(const _Image* inImage) const { return mDrawing.Of(inImage); }
    // Whole reads are measured first (0 until set: not): the worker pings the pictures as a quick read does
    // and reads them whole only when that raised nothing and the first has at most inMostPixels pixels;
    // else the read is the ping's (Pinged). A read the stated images would refuse is only pinged, so that
    // a caller that goes on as after a quick read meets the refusal in a whole read of its own.
    void SetPingFirst(int64_t inMostPixels) { mPingFirst = inMostPixels; }
    // The last read brought only the pictures' headers: a quick read, or one measured first that went no
    // further.
    bool Pinged() const { return mPinged; }
    // The last read was cut at its deadline (its error says so).
    bool TimedOut() const { return mTimedOut; }
    int GetQuickRead() const { return mQuickRead; }
    // The file's bytes through ReadData; an unreadable file gives "No image data provided".
    void ReadFile(const char* inPath, const char* inType);
    void ReadData(const void* inData, int64_t inLength, const char* inType);

    int32_t GetImageCount() const;
    // Picture n, counted from 1; null past the end.
    _Image* GetImage(int32_t inNumber) const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int64_t GetPixelCount() const;  // of the first picture; 0 without one
    // The reason of the recorded exception, or null.
    const char* GetErrorText() const;
    // The reason when a limit refused the read (its samples, its images, MagickCore's resource limits),
    // or null.
    const char* GetRefusalText() const;
    // The detected format of the last read ("PNG"), empty when none was found.
    const std::string& GetFormat() const { return mFormat; }

    // The exception record, for the conversions that report into it.
    _ExceptionInfo* Exception() const { return mException; }
    // Records an error of the reader's own.
    void Raise(int inSeverity, const char* inReason, const char* inDescription);

private:
    _ExceptionInfo* mException;
    _Image* mImages = nullptr;
    int mQuickRead = 0;
    std::string mFormat;
    int64_t mMaxPixels;
    int32_t mWanted = 0;
    Deadline mDeadline;
    bool mTimedOut = false;
    int64_t mPingFirst = 0;
    bool mPinged = false;
    IMReadPixels mPixels = IMReadPixels::kSamples;
    IMDrawingRows mDrawing;
};

// (0, 0, columns, rows); empty without a picture.
IntRect IMImageRect(const _Image* inImage);
// The displayed rectangle: the page rectangle when the picture has one (for a GIF frame the whole of its
// logical screen, which is its page), the width stretched when the horizontal and vertical resolutions
// differ.
IntRect IMImageBounds(const _Image* inImage);
// A GIF frame that does not cover its logical screen exactly: it shows at its offset on the screen.
bool IMIsPartOfScreen(const _Image* inImage);
// A rectangle in the displayed coordinates of IMImageBounds as the picture's pixels: moved by the page
// offset, and its left and right divided by the width's stretch; unchanged without a picture.
IntRect IMMapRect(const _Image* inImage, const IntRect& inRect);
