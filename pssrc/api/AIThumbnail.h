// The thumbnail an Illustrator document carries in its "%AI7_Thumbnail:" comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TextLines;

// Found by the DSC header scan; read on request from the same document block.
class AIThumbnail {
public:
    // A "%AI" comment line and the position just after it: notes a thumbnail's size and place.
    void parseHeader(const std::string& inLine, size_t inNextPosition);
    // Width and height of an 8-bit thumbnail; false when there is none.
    bool getSize(int32_t& outWidth, int32_t& outHeight) const;
    // Decodes the thumbnail into width x height RGB pixels (3 bytes each) of outPixels, which holds
    // inCapacity bytes; false when there is none, the data is short or the buffer too small. Data without
    // the "RLE" marker leaves the buffer untouched (and counts as read).
    bool read(TextLines& ioLines, uint8_t* outPixels, size_t inCapacity) const;

private:
    int64_t mPosition = -1;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mBits = 0;
    bool mFound = false;
};
