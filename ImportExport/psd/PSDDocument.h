// PSDDocument: the structure of a Photoshop document ("8BPS", version 1) as the PSD decoder reads it:
// header, colour-mode data, image resources (resolution, IPTC, ICC profile), the layer records and
// where the composite's and the layers' channel data lie.
//
// Every length, count and offset from the file is checked against the data in 64 bits before it is
// used, so a record can never point outside the file; a layer record that does not fit drops the layer
// information (the document then has no layers). The bytes belong to the decoder's source and must
// outlive the document. One thread.
#pragma once

#include <cstdint>
#include <vector>

class PSDDocument {
public:
    static constexpr int kMaxChannels = 24;
    static constexpr int kMaxLayerChannels = 16;

    struct Channel {
        int16_t id = 0;        // 0.. colour, -1 transparency, -2 and below masks
        uint64_t length = 0;   // bytes of its data, compression code included
    };
    struct Layer {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        std::vector<Channel> channels;
        uint32_t blendMode = 0;
        uint8_t opacity = 255, clipping = 0, flags = 0;
    };
    enum class Result { kOK, kNotPSD, kRefused };

    PSDDocument(const uint8_t* inData, uint64_t inSize) : mData(inData), mSize(inSize) {}

    // Reads everything before the composite's data. kNotPSD without the signature, kRefused for a
    // document that cannot be read (wrong version, bad counts, short data). A resource block with an
    // unknown signature ends the resource walk and sets mBadResource; the reading goes on.
    Result Read();

    const uint8_t* mData;
    uint64_t mSize;
    int32_t mChannels = 0, mWidth = 0, mHeight = 0, mDepth = 0, mMode = 0;
    const uint8_t* mColorTable = nullptr;  // 256 red, 256 green, 256 blue bytes of an indexed document
    double mResX = 0, mResY = 0;            // from resource 1005 when present
    const uint8_t* mIPTC = nullptr;
    uint32_t mIPTCSize = 0;
    const uint8_t* mProfile = nullptr;
    uint32_t mProfileSize = 0;
    bool mBadResource = false;
    std::vector<Layer> mLayers;
    uint64_t mLayerDataStart = 0;  // the first layer's channel data
    uint64_t mImageDataStart = 0;  // the composite's compression code

private:
    void ReadResources(uint64_t inStart, uint64_t inEnd);
    bool ReadLayers(uint64_t inStart, uint64_t inEnd);
};
