// JPEGGraphicInfo: the information module for JPEG: the marker walk (JPEGParser) gives one record
// (size, 8 bits per component, colour space from the component count, ICC flag, and the resolution of
// the Photoshop resolution resource in APP13, else the JFIF one)
// and copies of the Photoshop resources (joined over the APP13 segments that carry them) and the Exif block. With the setting VetJPEGs on, data
// that is not JPEG or is damaged gives no record. One source per module; one thread.
#pragma once

#include "ImportExport/GraphicInfo.h"

#include <vector>

class ByteSource;

class JPEGGraphicInfo : public GraphicInfo {
public:
    void Clear() override;
    void SetFile(const char* inPath) override;
    void SetData(const void* inData, int32_t inLength, const char* inType) override;
    // "JPEG" when the data starts as JPEG, else empty.
    const char* GetFormatName() override { return mName; }
    const uint8_t* GetIPTCData() override { return mAPP13.empty() ? nullptr : mAPP13.data(); }
    uint32_t GetIPTCSize() override { return uint32_t(mAPP13.size()); }
    const uint8_t* GetExifData() override { return mExif.empty() ? nullptr : mExif.data(); }
    uint32_t GetExifSize() override { return uint32_t(mExif.size()); }

private:
    void Parse(ByteSource& inSource);

    std::vector<uint8_t> mAPP13;
    std::vector<uint8_t> mExif;
    double mResolution = 72.0;
    const char* mName = "";
};
