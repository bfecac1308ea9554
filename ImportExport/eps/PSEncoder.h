// PSEncoder: writes a Bitmap as an Encapsulated PostScript file: the DSC header, a colour space, a
// transform that places the picture at its physical size in points, one image operator with a
// dictionary and the pixels inline as ASCII85 text. A ScanFilter sink: the bitmap pushes its rows
// into it. Output goes to memory; one thread.
#pragma once

#include "Utilities/Rows/ScanFilter.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class ASCII85Encoder;
class FilChan;
class MemBlockStore;

class PSEncoder final : public ScanFilter {
public:
    // inHRes and inVRes in dots per inch; 0 takes one pixel as one point.
    PSEncoder(int32_t inHRes, int32_t inVRes);
    ~PSEncoder() override;

    // What is written: a picture of inBits bits per pixel (1, 8, 24 or 32) and its colour table
    // (inEntries entries, none for a picture without one), whose rows inSource pushes.
    struct Picture {
        ScanFilter* source = nullptr;
        int32_t width = 0, height = 0, bits = 32;
        const platform::gdi::RGBQUAD* table = nullptr;
        int32_t entries = 0;
    };
    // Writes the whole file: 0, or 1 when there is no picture or no output.
    int32_t Write(const Picture& inPicture);
    // The file's bytes after Write.
    const std::vector<uint8_t>& GetData() const { return mData; }

    RowFlow PutRowClrBW(ScanAlClrBW* inRow) override;
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;

private:
    void WriteHeader(double inWidth, double inHeight);

    int32_t mHRes, mVRes;
    std::unique_ptr<MemBlockStore> mStore;
    std::unique_ptr<FilChan> mChannel;
    std::unique_ptr<ASCII85Encoder> mEncoder;
    std::vector<uint8_t> mRowBuffer;
    std::vector<uint8_t> mData;
};

// The creation date line's text for a local time: "%02d/%02d/%04d %02d:%02d %s" of month, day, year,
// hour (h up to 12, else h - 12), minute and "AM" before noon, else "PM"; "-" without a time.
std::string FormatCreationDate(const std::tm* inTime);
