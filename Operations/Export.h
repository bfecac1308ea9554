// Export ("Save As:" and "Get As:"): writes the canvas in the format that the "type" parameter or the
// file's extension names, to a file or into a block of bytes for the caller: FlashPix, SWF, GIF, TIFF,
// JPEG (through the JPEG library directly, or the IJG writer for a resolution, a profile, lossless
// quality or CMYK), PNG and EPS; every other format through the QuickTime exporters (QTExport), then the
// ImageMagick writers (IMExport).
//
// A file is never left half written: the bytes are written to a temporary file beside the target and
// renamed over it, so a failed save leaves the target as it was. One call, one thread.
#pragma once

#include "Operations/Operation.h"

#include <cstdint>
#include <string>
#include <vector>

class Exporter;

class Export final : public Operation {
public:
    Export(const char* inName, std::unique_ptr<Params> inParams);

    // The output file: logged as "File"; an empty path adds "File path is blank". The run's timing
    // record learns the path (a line in the save log).
    void SetFile(const std::string& inPath);
    // The format of a Get As: the "type" parameter, logged as "Type". A type longer than the parameter
    // block's text fields (255 characters) adds "Type is too long".
    void SetType(const std::string& inType);
    // The written bytes of a Get As, handed over.
    std::vector<uint8_t> TakeData() { return std::move(mData); }
    const std::vector<uint8_t>& GetData() const { return mData; }

    // The JPEG library's quality for the parameter block's 0..1024 scale: quality x 100 / 1024, plus 20
    // above 30, at most 100.
    static int32_t GetJPEGQuality(int32_t inQuality);

protected:
    int32_t Do(Bitmap& inCanvas) override;

private:
    // Each writer answers true when it wrote; failures go to the list.
    bool WriteFlashPix(Bitmap& inCanvas);
    bool WriteFlash(Bitmap& inCanvas);
    bool WriteGIF(Bitmap& inCanvas);
    bool WriteTIFF(Bitmap& inCanvas);
    bool WriteJPEGIJL(Bitmap& inCanvas);
    // The IJG writer: RGB, or CMYK when the "colorspace" is CMYK.
    bool WriteJPEG(Bitmap& inCanvas, bool inCMYK);
    bool WritePNG(Bitmap& inCanvas);
    bool WritePS(Bitmap& inCanvas);
    // Every other format, through a graphics exporter of the media engine; its codes go to the list.
    bool WriteQuickTime(Bitmap& inCanvas);
    // Every other format, through the ImageMagick writers of the allow-list.
    bool WriteImageMagick(Bitmap& inCanvas);
    // Gives a general writer the parameters in the base's order and writes into memory: 0 when written.
    int32_t WriteWithWriter(Bitmap& inCanvas, Exporter& ioWriter);

    // The canvas as rows of width x 3 bytes blue, green, red; false with the list's Windows code.
    bool CopyBitmapRGB(Bitmap& inCanvas, std::vector<uint8_t>& outPixels);
    // Compresses such rows as JPEG (YCbCr, 2 x 2 chroma subsampling) with one comment segment: the
    // "comment" parameter, or "Morvellan JPEG Export" when it is empty, cut to 507 characters and
    // ended by a zero byte. The JPEG library's message on failure, else an empty text.
    std::string CompressIJL(std::vector<uint8_t>& outJPEG, int32_t inWidth, int32_t inHeight,
                            const std::vector<uint8_t>& inPixels, int32_t inQuality);
    // The canvas through CopyBitmapRGB and CompressIJL at the quality of GetJPEGQuality; a failure of
    // the JPEG library adds "JPEG Error Message - " and its text.
    bool CompressCanvas(Bitmap& inCanvas, std::vector<uint8_t>& outJPEG);
    // The written file: kept for a Get As, or written to the path (through a temporary file beside
    // it). When the file cannot be written, inFailure (when given) and the Windows code go to the list
    // and nothing is left behind.
    bool Deliver(std::vector<uint8_t> inBytes, const char* inFailure);

    bool mFileGiven = false;
    std::string mPath;
    std::vector<uint8_t> mData;
};
