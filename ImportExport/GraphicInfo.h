// GraphicInfo: what an information module learns about a picture without drawing it: one ImageInfo
// record per image (page, frame), the format name (empty: not recognised) and the IPTC and Exif
// blocks. DecoderInfo is the module over a decoder that is already open: it loads the decoder and
// asks it for each record.
//
// A module serves one source; what it answers lives as long as the module. One thread.
#pragma once

#include "ImportExport/ImageInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Deadline;
class ImageDecoder;

class GraphicInfo {
public:
    GraphicInfo() = default;
    virtual ~GraphicInfo() = default;
    GraphicInfo(const GraphicInfo&) = delete;
    GraphicInfo& operator=(const GraphicInfo&) = delete;

    virtual void Clear() { mRecords.clear(); }
    // Before SetFile or SetData: the work ends at the deadline of the call the search serves. Modules
    // whose work is bounded otherwise ignore it.
    virtual void SetDeadline(const Deadline&) {}
    virtual void SetFile(const char* inPath) = 0;
    // The data must outlive the module; inType is the caller's type text (may be empty).
    virtual void SetData(const void* inData, int32_t inLength, const char* inType) = 0;
    // The bytes of the named file, read by the caller (they must outlive the module): as SetFile would
    // read them. The base reads them as data without a type.
    virtual void SetFileBytes(const void* inData, int32_t inLength, const char* inPath);
    virtual const char* GetFormatName() = 0;
    virtual const uint8_t* GetIPTCData() { return nullptr; }
    virtual uint32_t GetIPTCSize() { return 0; }
    virtual const uint8_t* GetExifData() { return nullptr; }
    virtual uint32_t GetExifSize() { return 0; }
    virtual int32_t GetCount() { return int32_t(mRecords.size()); }
    // Copies record inIndex (from 0); false, with outInfo untouched, outside the records.
    virtual bool GetImageInfo(ImageInfo* outInfo, int32_t inIndex);

protected:
    std::vector<ImageInfo> mRecords;
};

class DecoderInfo : public GraphicInfo {
public:
    // Takes the opened decoder over and loads it (argument 0xFFFF); the name is its format's when that
    // succeeds, else empty.
    explicit DecoderInfo(std::unique_ptr<ImageDecoder> inDecoder);
    ~DecoderInfo() override;

    void SetFile(const char*) override {}
    void SetData(const void*, int32_t, const char*) override {}
    const char* GetFormatName() override { return mName.c_str(); }
    const uint8_t* GetIPTCData() override;
    uint32_t GetIPTCSize() override;
    const uint8_t* GetExifData() override;
    uint32_t GetExifSize() override;
    // The decoder's page count.
    int32_t GetCount() override;
    // A record of resolution 72 and depth 32 that the decoder fills.
    bool GetImageInfo(ImageInfo* outInfo, int32_t inIndex) override;

private:
    std::string mName;
    std::unique_ptr<ImageDecoder> mCodec;
};
