// A bi-level bitmap of the JBIG2 decoder: rows of (width + 7) / 8 bytes, most significant bit first,
// 1 = black. Region procedures make them; symbols and patterns are shared through shared_ptr (a symbol
// lives while a dictionary, an export list or a region still holds it). One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

enum class JBIG2Op : int { Or = 0, And = 1, Xor = 2, Xnor = 3, Replace = 4 };

// Reference corners of text-region symbol placement.
enum class JBIG2Corner : int { BottomLeft = 0, TopLeft = 1, BottomRight = 2, TopRight = 3 };

class JBIG2Bitmap {
public:
    // The caller has checked the size against the decoder's limits; the pixels start 0.
    JBIG2Bitmap(uint32_t inWidth, uint32_t inHeight);

    uint32_t Width() const { return mWidth; }
    uint32_t Height() const { return mHeight; }
    uint32_t Stride() const { return mStride; }
    uint8_t* Row(uint32_t inY) { return mPixels.data() + static_cast<size_t>(inY) * mStride; }
    const uint8_t* Row(uint32_t inY) const { return mPixels.data() + static_cast<size_t>(inY) * mStride; }
    std::vector<uint8_t>& Pixels() { return mPixels; }
    const std::vector<uint8_t>& Pixels() const { return mPixels; }

    // 0 outside the bitmap.
    int Get(int64_t inX, int64_t inY) const {
        if (inX < 0 || inY < 0 || inX >= mWidth || inY >= mHeight) return 0;
        return (Row(static_cast<uint32_t>(inY))[inX >> 3] >> (7 - (inX & 7))) & 1;
    }
    void Set(uint32_t inX, uint32_t inY, int inValue) {
        uint8_t& byte = Row(inY)[inX >> 3];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (inX & 7));
        byte = inValue ? (byte | bit) : (byte & ~bit);
    }

    void Fill(int inValue);
    // Combines inSource into this bitmap with its top-left corner at (inX, inY), clipped to this bitmap.
    void Compose(const JBIG2Bitmap& inSource, int64_t inX, int64_t inY, JBIG2Op inOp);
    // Text-region placement: s and t are exchanged when transposed, then the corner moves the
    // reference point onto the symbol's top-left corner.
    void ComposeAt(const JBIG2Bitmap& inSource, int64_t inS, int64_t inT, bool inTransposed,
                   JBIG2Corner inCorner, JBIG2Op inOp);
    void CopyRow(uint32_t inTo, uint32_t inFrom);
    // Appends inRows rows filled with inValue; the caller has checked the new size.
    void Grow(uint32_t inRows, int inValue);
    // Keeps the first inHeight rows (no more than it has).
    void Truncate(uint32_t inHeight);
    // The columns [inFirst, inEnd) of every row, as a new bitmap.
    std::unique_ptr<JBIG2Bitmap> ExtractColumns(uint32_t inFirst, uint32_t inEnd) const;
    // Whether every pixel of the 3 x 3 neighbourhood of (inX, inY) equals inValue (outside pixels are 0).
    bool NeighbourhoodIs(int64_t inX, int64_t inY, int inValue) const;

private:
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mStride;
    std::vector<uint8_t> mPixels;
};

using JBIG2Symbol = std::shared_ptr<const JBIG2Bitmap>;
using JBIG2SymbolList = std::vector<JBIG2Symbol>;
