// IMGraphicInfo: the ImageMagick information module: the format name, one record per picture (frames,
// pages, layers) and the IPTC and Exif profiles of pictures ImageMagick reads (PNG, GIF, BMP and the
// other allowed raster formats). With quick reading on (the default) only headers are read. The module
// serves one source; what it answers lives as long as it. One thread.
#pragma once

#include "ImportExport/GraphicInfo.h"

#include <memory>
#include <string>

class IMReader;

class IMGraphicInfo : public GraphicInfo {
public:
    explicit IMGraphicInfo(bool inQuickRead = true);
    ~IMGraphicInfo() override;

    void Clear() override;
    void SetFile(const char* inPath) override;
    void SetData(const void* inData, int32_t inLength, const char* inType) override;
    const char* GetFormatName() override { return mFormat.c_str(); }
    const uint8_t* GetIPTCData() override;
    uint32_t GetIPTCSize() override;
    const uint8_t* GetExifData() override;
    uint32_t GetExifSize() override;

private:
    void Fill();

    std::unique_ptr<IMReader> mReader;
    bool mQuickRead;
    std::string mFormat;
};
