// IMGraphicInfo: the ImageMagick information module: the format name, one record per picture (frames,
// pages, layers) and the IPTC and Exif profiles of pictures ImageMagick reads (PNG, GIF, BMP and the
// other allowed raster formats). With quick reading on (the default) only headers are read; with it off
// the whole pictures are read, once their headers show them within the pixel limit (the square of the
// setting MaxSize). The module serves one source; what it answers lives as long as it. One thread.
#pragma once

#include "ImportExport/GraphicInfo.h"

#include <functional>
#include <memory>
#include <string>

class IMReader;

class IMGraphicInfo : public GraphicInfo {
public:
    explicit IMGraphicInfo(bool inQuickRead = true);
    ~IMGraphicInfo() override;

    void Clear() override;
    // The reads end at the call's deadline (without one, at the default time-out from each read's start).
    void SetDeadline(const Deadline& inDeadline) override;
    void SetFile(const char* inPath) override;
    void SetData(const void* inData, int32_t inLength, const char* inType) override;
    // ImageMagick's errors name the file.
    void SetFileBytes(const void* inData, int32_t inLength, const char* inPath) override;
    const char* GetFormatName() override { return mFormat.c_str(); }
    // Whether the source was read whole rather than only its headers.
    bool ReadWhole() const;
    const uint8_t* GetIPTCData() override;
    uint32_t GetIPTCSize() override;
    const uint8_t* GetExifData() override;
    uint32_t GetExifSize() override;

private:
    void Fill();
    // The headers through inRead, then, without quick reading, the whole pictures when they may be had.
    void ReadPictures(const std::function<void()>& inRead);
    bool WithinPixelLimit() const;

    std::unique_ptr<IMReader> mReader;
    bool mQuickRead;
    std::string mFormat;
};
